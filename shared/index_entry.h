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

namespace palmdex {

inline constexpr char kWordIndexFileName[] = "palmdex.ydb";
// Where each field of an entry stands, and its size.
inline constexpr std::size_t kWordSize = 18;
inline constexpr std::size_t kBlockOffsetAt = kWordSize;
inline constexpr std::size_t kWordOffsetAt = kBlockOffsetAt + 4;
inline constexpr std::size_t kOffsetsSize = 8;  // the block offset and the word offset
inline constexpr std::size_t kEntrySize = kWordSize + kOffsetsSize;
static_assert(kEntrySize == 26 && kWordOffsetAt + 4 == kEntrySize);

// The letters A..Z: a bucket file for each, and the word index in their order.
inline constexpr std::size_t kLetterCount = 26;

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
