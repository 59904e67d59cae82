#include "shared/lookup.h"

#include <algorithm>
#include <array>
#include <limits>

#include "shared/ascii.h"
#include "shared/file.h"

namespace palmdex {

namespace {

// Once the halving has narrowed to this many entries, they are read at once and the halving goes
// on over them: the same midpoints, one read instead of up to eight.
constexpr std::int32_t kWindowEntries = 128;

std::int64_t entry_offset(std::int32_t position) {
  return static_cast<std::int64_t>(position) * static_cast<std::int64_t>(kEntrySize);
}

// The text of a fixed-width header field as a C string would hold it (up to its first zero byte,
// a sound header has none) without its leading blanks.
std::string header_field(const unsigned char* bytes, std::size_t width) {
  std::size_t end = 0;
  while (end < width && bytes[end] != 0) ++end;
  std::size_t begin = 0;
  while (begin < end && bytes[begin] == ' ') ++begin;
  return std::string(reinterpret_cast<const char*>(bytes) + begin, end - begin);
}

unsigned char fold_search_byte(unsigned char c) { return ascii_upper(c); }

// How `search_text` sorts against the beginning of an 18-byte word: -1 smaller, 0 the word
// begins with it, 1 greater. Past the 18 word bytes stands the reader's terminating zero.
int compare_prefix(std::string_view search_text, const unsigned char* word) {
  for (std::size_t i = 0; i < search_text.size(); ++i) {
    const unsigned char typed = fold_search_byte(static_cast<unsigned char>(search_text[i]));
    const unsigned char stored = i < kWordSize ? fold_search_byte(word[i]) : 0;
    if (typed != stored) return typed < stored ? -1 : 1;
  }
  return 0;
}

}  // namespace

EntryCount count_entries(std::FILE* word_index) {
  EntryCount result;
  if (word_index == nullptr) return result;
  const std::int64_t size = file_size(word_index);
  if (size <= 0) return result;
  const std::int64_t count = size / static_cast<std::int64_t>(kEntrySize);
  result.count = count > kMaxEntryCount ? kMaxEntryCount : static_cast<std::int32_t>(count);
  result.last_position = result.count - 1;
  return result;
}

// The same halving as the palmtop core's pdx_prefix_search (palmtop/core/lookup.c), which the
// agreement test holds it to, kept apart for the speed of the Windows and console lookups: once
// the range is small it reads its last entries in one 3328-byte window instead of one read per
// step, a buffer the palmtop's stack cannot spare, and it works on the std::FILE the browsers
// hold rather than the core's files.
std::int32_t prefix_search(std::FILE* word_index, std::string_view search_text,
                           std::int32_t last_position) {
  std::int32_t low = 0;
  std::int32_t high = last_position;
  std::int32_t mid = 0;
  std::array<unsigned char, kWindowEntries * kEntrySize> window;
  std::int32_t window_first = -1;  // position of the window's first entry; -1 while none is read
  while (low <= high) {
    mid = static_cast<std::int32_t>((static_cast<std::int64_t>(low) + high) / 2);
    if (window_first < 0 && high - low < kWindowEntries) {
      const auto entries = static_cast<std::size_t>(high - low + 1);
      if (read_at(word_index, entry_offset(low), window.data(), entries * kEntrySize))
        window_first = low;
    }
    // A word that cannot be read compares as zero bytes, so the halving still ends.
    std::array<unsigned char, kWordSize> word{};
    if (window_first >= 0) {
      const auto from = static_cast<std::size_t>(mid - window_first) * kEntrySize;
      std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(from), kWordSize, word.begin());
    } else {
      read_at(word_index, entry_offset(mid), word.data(), word.size());
    }
    const int order = compare_prefix(search_text, word.data());
    if (order < 0) {
      high = mid - 1;
    } else if (order > 0) {
      low = mid + 1;
    } else {
      break;
    }
  }
  return mid;
}

std::int32_t first_position_with_prefix(std::FILE* word_index, std::string_view search_text,
                                        std::int32_t last_position) {
  // The smallest position whose word does not sort before the search text.
  std::int32_t low = 0;
  std::int32_t high = last_position + 1;
  while (low < high) {
    const auto mid = static_cast<std::int32_t>(low + (static_cast<std::int64_t>(high) - low) / 2);
    std::array<unsigned char, kWordSize> word{};
    read_at(word_index, entry_offset(mid), word.data(), word.size());
    if (compare_prefix(search_text, word.data()) > 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low > last_position) return -1;
  std::array<unsigned char, kWordSize> word{};
  if (!read_at(word_index, entry_offset(low), word.data(), word.size())) return -1;
  return compare_prefix(search_text, word.data()) == 0 ? low : -1;
}

std::string read_word(std::FILE* word_index, std::int32_t position) {
  std::array<unsigned char, kWordSize> word{};
  if (position < 0 || !read_at(word_index, entry_offset(position), word.data(), word.size()))
    return {};
  return std::string(reinterpret_cast<const char*>(word.data()), word.size());
}

std::optional<IndexEntry> read_entry(std::FILE* word_index, std::int32_t position) {
  std::array<unsigned char, kEntrySize> bytes{};
  if (position < 0 || !read_at(word_index, entry_offset(position), bytes.data(), bytes.size()))
    return std::nullopt;
  return decode_entry(bytes);
}

std::optional<BlockHeader> read_block_header(std::FILE* record_text, std::uint32_t block_offset) {
  std::array<unsigned char, kBlockHeaderSize> bytes{};
  if (!read_at(record_text, block_offset, bytes.data(), bytes.size())) return std::nullopt;
  BlockHeader header;
  header.title = header_field(bytes.data() + kTitleOffset, kTitleWidth);
  header.application_code = static_cast<char>(bytes[kApplicationCodeOffset]);
  header.file_name = header_field(bytes.data() + kFileNameOffset, kFileNameWidth);
  return header;
}

std::string search_form(std::FILE* word_index, std::int32_t position) {
  std::string word = read_word(word_index, position);
  if (word.size() > kWordSize - 1) word.resize(kWordSize - 1);
  const std::size_t blank = word.find(' ');
  if (blank != std::string::npos) word.resize(blank);
  // The reader's copy ends at a zero byte too.
  const std::size_t zero = word.find('\0');
  if (zero != std::string::npos) word.resize(zero);
  return word;
}

std::uint32_t excerpt_start(std::uint32_t block_offset, std::uint32_t word_offset,
                            std::uint32_t back_distance) {
  const std::int64_t text_start =
      std::int64_t{block_offset} + static_cast<std::int64_t>(kBlockHeaderSize);
  const std::int64_t back = std::int64_t{word_offset} - std::int64_t{back_distance};
  const std::int64_t start = back > text_start ? back : text_start;
  return start > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(start);
}

std::string take_excerpt(std::FILE* record_text, std::uint32_t start, std::uint32_t word_offset,
                         std::uint64_t end, std::string_view marker) {
  std::string excerpt;
  if (record_text == nullptr || end <= start) return excerpt;
  std::string bytes(static_cast<std::size_t>(end - start), '\0');
  bytes.resize(read_some_at(record_text, start, bytes.data(), bytes.size()));
  excerpt.reserve(bytes.size() + marker.size());
  std::size_t before_ampersand = 0;  // the excerpt's length before the last '&' was taken
  char previous = '\0';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char current = bytes[i];
    if (i > 0 && previous == '&' && current == '@') {
      excerpt.resize(before_ampersand);
      break;
    }
    if (std::uint64_t{start} + i == word_offset && i > 0) excerpt += marker;
    if (current == '&') before_ampersand = excerpt.size();
    excerpt += current;
    previous = current;
  }
  return excerpt;
}

}  // namespace palmdex
