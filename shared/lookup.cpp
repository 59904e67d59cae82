/*
 * Adapts the C lookup routines to C++ types and reads excerpts out of the record text. The calls
 * chain: count_entries gives the last position that bounds both searches, the position found goes
 * to read_entry, and the offsets in that entry lead to read_block_header, excerpt_start and
 * take_excerpt. No state is kept between calls, so the caller carries positions and offsets along
 * and keeps both streams open.
 */
#include "shared/lookup.h"

#include <algorithm>
#include <array>

#include "shared/file.h"
#include "shared/index_lookup.h"

namespace palmdex {

namespace {

// Once the halving has narrowed to this many entries, they are read at once and the halving goes
// on over them: the same midpoints, one read instead of up to eight.
constexpr std::size_t kWindowEntries = 128;

// The lookup's reads of a browser's stream: one positioned read each (read_some_at).
unsigned read_stream_at(void* file, unsigned long offset, char* out, unsigned size) {
  return static_cast<unsigned>(
      read_some_at(static_cast<std::FILE*>(file), static_cast<std::int64_t>(offset), out, size));
}

// The reader borrows the stream and is built anew for each call, so it must not outlive the
// stream.
pdx_reader reader_of(std::FILE* file) { return pdx_reader{read_stream_at, file}; }

}  // namespace

EntryCount count_entries(std::FILE* word_index) {
  EntryCount result;
  if (word_index == nullptr) return result;
  const std::int64_t size = file_size(word_index);
  if (size <= 0) return result;
  // A length beyond what a 32-bit unsigned long holds (Windows) has more entries than are
  // counted anyway.
  constexpr std::int64_t kLongest = 0xFFFFFFFF;
  // Without the cut to kLongest, a size of 4294967322 bytes would wrap to 26 where unsigned long
  // has 32 bits, and count as a single entry.
  result.count = static_cast<std::int32_t>(
      pdx_entry_count(static_cast<unsigned long>(std::min(size, kLongest))));
  result.last_position = result.count - 1;
  return result;
}

std::int32_t prefix_search(std::FILE* word_index, std::string_view search_text,
                           std::int32_t last_position) {
  const pdx_reader reader = reader_of(word_index);
  // A string_view need not end in a zero byte, which the C routine's text needs; the copy supplies
  // it.
  const std::string text(search_text);
  std::array<char, kWindowEntries * kEntrySize> window;
  return static_cast<std::int32_t>(
      pdx_prefix_search(&reader, text.c_str(), last_position, window.data(), window.size()));
}

std::int32_t first_position_with_prefix(std::FILE* word_index, std::string_view search_text,
                                        std::int32_t last_position) {
  const pdx_reader reader = reader_of(word_index);
  const std::string text(search_text);
  return static_cast<std::int32_t>(
      pdx_first_position_with_prefix(&reader, text.c_str(), last_position));
}

std::string read_word(std::FILE* word_index, std::int32_t position) {
  const pdx_reader reader = reader_of(word_index);
  std::array<char, kWordSize + 1> word{};
  if (pdx_read_word(&reader, position, word.data()) == 0) return {};
  // Built by length, not up to a zero byte, so the word keeps its full width.
  return std::string(word.data(), kWordSize);
}

std::optional<IndexEntry> read_entry(std::FILE* word_index, std::int32_t position) {
  const pdx_reader reader = reader_of(word_index);
  index_entry read{};
  if (pdx_read_entry(&reader, position, &read) == 0) return std::nullopt;
  IndexEntry entry;
  std::copy_n(read.word, kWordSize, entry.word.begin());
  entry.block_offset = static_cast<std::uint32_t>(read.block_offset);
  entry.word_offset = static_cast<std::uint32_t>(read.word_offset);
  return entry;
}

std::optional<BlockHeader> read_block_header(std::FILE* record_text, std::uint32_t block_offset) {
  const pdx_reader reader = reader_of(record_text);
  block_header read{};
  if (pdx_read_block_header(&reader, block_offset, &read) == 0) return std::nullopt;
  BlockHeader header;
  header.title = read.title;
  header.application_code = read.application_code;
  header.file_name = read.file_name;
  return header;
}

std::string search_form(std::FILE* word_index, std::int32_t position) {
  const pdx_reader reader = reader_of(word_index);
  // Zero-filled, so the result is empty if nothing is written; 17 characters still leave room for
  // the closing zero.
  std::array<char, kWordSize> form{};
  pdx_search_form(&reader, position, form.data());
  return std::string(form.data());
}

// With a block at 100, a word at 150 and a distance of 40, the plain difference 110 lies inside
// the header, so the excerpt starts at 134.
std::uint32_t excerpt_start(std::uint32_t block_offset, std::uint32_t word_offset,
                            std::uint32_t back_distance) {
  return static_cast<std::uint32_t>(pdx_excerpt_start(block_offset, word_offset, back_distance));
}

std::string take_excerpt(std::FILE* record_text, std::uint32_t start, std::uint32_t word_offset,
                         std::uint64_t end, std::string_view marker) {
  std::string excerpt;
  // Tested before the subtraction below, which is unsigned and would wrap to a huge length.
  if (record_text == nullptr || end <= start) return excerpt;
  std::string bytes(static_cast<std::size_t>(end - start), '\0');
  // A short read at the end of the file shrinks the buffer, so the filler zeros never reach the
  // excerpt.
  bytes.resize(read_some_at(record_text, start, bytes.data(), bytes.size()));
  excerpt.reserve(bytes.size() + marker.size());
  std::size_t before_ampersand = 0;  // the excerpt's length before the last '&' was taken
  char previous = '\0';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char current = bytes[i];
    // Tested before the marker is inserted: for "ab&@" the length noted at '&' is 2, and cutting
    // back to it leaves "ab".
    if (i > 0 && previous == '&' && current == '@') {
      excerpt.resize(before_ampersand);
      break;
    }
    // The sum is taken in 64 bits so that it cannot wrap near the 4 GiB limit and match a wrong
    // byte.
    if (std::uint64_t{start} + i == word_offset && i > 0) excerpt += marker;
    // Noted after the marker went in, so a marker standing right before the end mark survives the
    // cut.
    if (current == '&') before_ampersand = excerpt.size();
    excerpt += current;
    previous = current;
  }
  return excerpt;
}

}  // namespace palmdex
