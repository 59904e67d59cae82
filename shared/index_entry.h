// The word index file palmdex.ydb and the bucket files A.ydb..Z.ydb: 26-byte index entries.
//
//   offset  size  field
//   0       18    word: capitals, digits and blanks, left-aligned, blank-padded, no zero byte
//   18      4     block offset (u32 LE): the header of the word's block in palmdex.xdb
//   22      4     word offset (u32 LE): the word's first character in palmdex.xdb
//
// The word index holds the entries in ascending order of their 18 word bytes (unsigned).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "shared/byte_order.h"
#include "shared/file_layouts.h"

namespace palmdex {

inline constexpr char kWordIndexFileName[] = PALMDEX_WORD_INDEX_FILE_NAME;
// Where each field of an entry stands, and its size (shared/file_layouts.h).
inline constexpr std::size_t kWordSize = PALMDEX_WORD_SIZE;
inline constexpr std::size_t kBlockOffsetAt = PALMDEX_BLOCK_OFFSET_AT;
inline constexpr std::size_t kWordOffsetAt = PALMDEX_WORD_OFFSET_AT;
inline constexpr std::size_t kEntrySize = PALMDEX_ENTRY_SIZE;
inline constexpr std::size_t kOffsetsSize = kEntrySize - kWordSize;  // the two offsets
static_assert(kBlockOffsetAt == kWordSize && kWordOffsetAt == kBlockOffsetAt + 4 &&
              kEntrySize == kWordOffsetAt + 4);

// The letters A..Z: a bucket file for each, and the word index in their order.
inline constexpr std::size_t kLetterCount = PALMDEX_LETTER_COUNT;
static_assert(kLetterCount == 'Z' - 'A' + 1);

// A dated word (an appointment's, built with the date option on): its own first characters,
// then the date in the word's last bytes.
inline constexpr std::size_t kDatedWordSize = PALMDEX_DATED_WORD_SIZE;
inline constexpr std::size_t kDateSize = PALMDEX_DATE_SIZE;
static_assert(kDatedWordSize + kDateSize == kWordSize);

struct IndexEntry {
  std::array<char, kWordSize> word{};  // blank-padded, no terminator
  std::uint32_t block_offset = 0;
  std::uint32_t word_offset = 0;

  std::string_view word_view() const { return {word.data(), word.size()}; }
};

inline std::array<unsigned char, kEntrySize> encode_entry(const IndexEntry& entry) {
  std::array<unsigned char, kEntrySize> bytes{};
  for (std::size_t i = 0; i < kWordSize; ++i) bytes[i] = static_cast<unsigned char>(entry.word[i]);
  write_u32le(bytes.data() + kBlockOffsetAt, entry.block_offset);
  write_u32le(bytes.data() + kWordOffsetAt, entry.word_offset);
  return bytes;
}

inline IndexEntry decode_entry(std::span<const unsigned char, kEntrySize> bytes) {
  IndexEntry entry;
  for (std::size_t i = 0; i < kWordSize; ++i) entry.word[i] = static_cast<char>(bytes[i]);
  entry.block_offset = read_u32le(bytes.data() + kBlockOffsetAt);
  entry.word_offset = read_u32le(bytes.data() + kWordOffsetAt);
  return entry;
}

}  // namespace palmdex
