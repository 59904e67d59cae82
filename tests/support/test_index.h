// Index pairs written straight by a test, without a build: blocks laid out by the shared
// block writer and the index entries of their words, sorted as the builder leaves them. Every
// test that needs a palmdex.xdb / palmdex.ydb pair of known content makes it here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shared/ascii.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "tests/support/test_files.h"

namespace palmdex::test {

// One record of a test index.
struct FixtureRecord {
  std::string title;
  char application_code;
  std::string file_name;
  std::string text;  // must not hold "&@" (the block's own end mark follows it)
};

// An entry for `word` (blank-padded or cut to 18).
inline IndexEntry make_entry(std::string_view word, std::uint32_t block_offset,
                             std::uint32_t word_offset) {
  IndexEntry entry;
  entry.word.fill(' ');
  std::copy_n(word.begin(), std::min(word.size(), kWordSize), entry.word.begin());
  entry.block_offset = block_offset;
  entry.word_offset = word_offset;
  return entry;
}

// The 26 bytes of `entry` as palmdex.ydb holds them.
inline std::string entry_bytes(const IndexEntry& entry) {
  const auto encoded = encode_entry(entry);
  return std::string(reinterpret_cast<const char*>(encoded.data()), encoded.size());
}

// The bytes of the two index files.
struct IndexBytes {
  std::string record_text;            // palmdex.xdb
  std::vector<IndexEntry> entries;    // palmdex.ydb, in file order
  std::vector<std::uint32_t> blocks;  // block offset of each block added, in order

  // Appends a block (header, text, and the end mark unless `end_mark` is false) and
  // returns its block offset; the text begins kBlockHeaderSize bytes behind it.
  std::uint32_t add_block(std::string_view title, char application_code, std::string_view file_name,
                          std::string_view text, bool end_mark = true) {
    const auto block = static_cast<std::uint32_t>(record_text.size());
    blocks.push_back(block);
    record_text += format_block_header(title, application_code, file_name);
    record_text += text;
    if (end_mark) record_text += kEndMark;
    return block;
  }

  // Puts the entries in the builder's order: by their 18 word bytes (unsigned), entries of one
  // word by word offset.
  void sort_entries() {
    std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
      const auto wa = a.word_view();
      const auto wb = b.word_view();
      if (wa != wb) {
        return std::lexicographical_compare(
            wa.begin(), wa.end(), wb.begin(), wb.end(), [](char x, char y) {
              return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
      }
      return a.word_offset < b.word_offset;
    });
  }

  // The bytes of palmdex.ydb.
  std::string word_index() const {
    std::string bytes;
    for (const IndexEntry& entry : entries) bytes += entry_bytes(entry);
    return bytes;
  }
};

// Blocks for `records` and an entry for every word of at least 3 characters (an ASCII
// letter, then letters and digits, upper-cased, cut to 18), sorted with sort_entries.
inline IndexBytes make_index(const std::vector<FixtureRecord>& records) {
  const auto is_letter_or_digit = [](char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9');
  };
  IndexBytes index;
  for (const FixtureRecord& record : records) {
    const std::uint32_t block =
        index.add_block(record.title, record.application_code, record.file_name, record.text);
    const std::uint32_t text_start = block + static_cast<std::uint32_t>(kBlockHeaderSize);
    const std::string& t = record.text;
    for (std::size_t i = 0; i < t.size();) {
      if (!is_ascii_letter(t[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < t.size() && is_letter_or_digit(t[end])) ++end;
      if (end - i >= 3) {
        std::string word = t.substr(i, end - i);
        for (char& c : word) c = ascii_upper(c);
        index.entries.push_back(
            make_entry(word, block, text_start + static_cast<std::uint32_t>(i)));
      }
      i = end;
    }
  }
  index.sort_entries();
  return index;
}

// Writes palmdex.xdb and palmdex.ydb into `dir`. Throws std::runtime_error when either cannot be
// written.
inline void write_index(const std::filesystem::path& dir, const IndexBytes& index) {
  write_all(dir / kRecordTextFileName, index.record_text);
  write_all(dir / kWordIndexFileName, index.word_index());
}

}  // namespace palmdex::test
