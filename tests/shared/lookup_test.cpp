// Index lookup: entry count, the prefix search's halving, entries, headers, search forms.
#include "shared/lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/file.h"
#include "tests/support/test_files.h"
#include "tests/support/test_index.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;

std::string entry_bytes(std::string_view word, std::uint32_t block_offset,
                        std::uint32_t word_offset) {
  return test::entry_bytes(test::make_entry(word, block_offset, word_offset));
}

std::string index_of(const std::vector<std::string>& words) {
  std::string bytes;
  for (std::size_t i = 0; i < words.size(); ++i)
    bytes += entry_bytes(words[i], 0, static_cast<std::uint32_t>(34 + i));
  return bytes;
}

TEST(CountEntries, WholeEntriesOnly) {
  struct Case {
    std::size_t size;
    std::int32_t count;
  } cases[] = {{0, 0}, {25, 0}, {26, 1}, {53, 2}, {26 * 1000, 1000}};
  for (const Case& c : cases) {
    const File index = test::file_with("count.ydb", std::string(c.size, 'A'));
    const EntryCount counted = count_entries(index.get());
    EXPECT_EQ(counted.count, c.count) << c.size << " bytes";
    EXPECT_EQ(counted.last_position, c.count - 1) << c.size << " bytes";
  }
}

#ifndef _WIN32
// A word index far beyond anything a build writes (a sparse file of 64 GiB) counts at most
// kMaxEntryCount entries, so that a browser stepping a page past the last position stays within
// an int32.
TEST(CountEntries, AHugeFileCountsAtMostTheLimit) {
  {
    const File index = test::file_with("huge.ydb", "");
    fs::resize_file("huge.ydb", std::uintmax_t{64} << 30);
    const EntryCount counted = count_entries(index.get());
    EXPECT_EQ(counted.count, kMaxEntryCount);
    EXPECT_EQ(counted.last_position, kMaxEntryCount - 1);
    EXPECT_LT(std::int64_t{counted.last_position} + 1000, std::int64_t{INT32_MAX});
  }
  fs::remove("huge.ydb");
}
#endif

const std::vector<std::string> kFruit = {"APPLE", "APPLY", "BANANA", "CHERRY",
                                         "DATE",  "FIG",   "ZEBRA"};

TEST(PrefixSearch, FindsTheFirstMatchingMidpointOrTheLastOneExamined) {
  const File index = test::file_with("fruit.ydb", index_of(kFruit));
  const std::int32_t last = 6;
  struct Case {
    const char* text;
    std::int32_t position;
    const char* why;
  } cases[] = {
      {"ZEB", 6, "prefix of the last entry's word"},
      {"ZEBRA", 6, "the whole last word"},
      {"AAA", 0, "sorts before every word"},
      {"ZZZ", 6, "sorts after every word"},
      {"APPL", 1, "the halving meets APPLY (mid 3, 1) before APPLE"},
      {"appl", 1, "a..z compare as A..Z"},
      {"aPpL", 1, "mixed case"},
      {"BANANAS", 2, "no match: the last midpoint (3, 1, 2)"},
      {"CA", 2, "no match between BANANA and CHERRY: the last midpoint is 2"},
      {"E", 4, "no match between DATE and FIG: midpoints 3, 5, 4"},
      {"\x81", 6, "a byte above 127 matches nothing and sorts after the capitals"},
      {"ZEBRA ", 6, "a trailing blank matches the word's padding"},
      {"CHERRY  X", 4, "no match past the padding: midpoints 3, 5, 4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(prefix_search(index.get(), c.text, last), c.position) << c.text << ": " << c.why;
}

TEST(PrefixSearch, TenEqualPrefixesGiveTheHalvingsFirstHit) {
  // 30 entries; positions 20..29 begin with KEY. The first midpoint, 14, sorts before; the next,
  // 22, matches and ends the search although 20 is the first match in file order.
  std::vector<std::string> words;
  for (int i = 0; i < 20; ++i) words.push_back(std::string("A") + static_cast<char>('A' + i));
  for (int i = 0; i < 10; ++i) words.push_back(std::string("KEY") + static_cast<char>('A' + i));
  const File index = test::file_with("ten.ydb", index_of(words));
  EXPECT_EQ(prefix_search(index.get(), "key", 29), 22);
  EXPECT_EQ(prefix_search(index.get(), "KEYA", 29), 20);
}

TEST(PrefixSearch, EveryWordOfALargeIndexIsFound) {
  // 3000 distinct words in order: the halving must reach each one when it is searched in full,
  // and a text between two words must end next to where it would sort.
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string word = "W";
    for (int n = i, digit = 0; digit < 3; ++digit, n /= 26)
      word.insert(1, 1, static_cast<char>('A' + n % 26));
    words.push_back(word);
  }
  const File index = test::file_with("large.ydb", index_of(words));
  const std::int32_t last = static_cast<std::int32_t>(words.size()) - 1;
  for (std::int32_t i = 0; i <= last; ++i) {
    ASSERT_EQ(prefix_search(index.get(), words[static_cast<std::size_t>(i)], last), i)
        << words[static_cast<std::size_t>(i)];
    const std::int32_t between =
        prefix_search(index.get(), words[static_cast<std::size_t>(i)] + "A", last);
    ASSERT_TRUE(between == i || between == i + 1)
        << words[static_cast<std::size_t>(i)] << "A gave " << between;
  }
}

TEST(PrefixSearch, OneEntryAndEmptyIndexYieldZero) {
  const File one = test::file_with("one.ydb", index_of({"MIDDLE"}));
  for (const char* text : {"AAAAA", "MID", "ZZZ"})
    EXPECT_EQ(prefix_search(one.get(), text, 0), 0) << text;
  const File empty = test::file_with("empty.ydb", "");
  EXPECT_EQ(prefix_search(empty.get(), "AAAAA", -1), 0);
}

TEST(FirstPositionWithPrefix, TheFirstMatchInFileOrderOrNone) {
  // 30 entries; positions 20..29 begin with KEY, where the halving alone stops at 22.
  std::vector<std::string> words;
  for (int i = 0; i < 20; ++i) words.push_back(std::string("A") + static_cast<char>('A' + i));
  for (int i = 0; i < 10; ++i) words.push_back(std::string("KEY") + static_cast<char>('A' + i));
  const File index = test::file_with("first.ydb", index_of(words));
  struct Case {
    const char* text;
    std::int32_t first;
  } cases[] = {
      {"key", 20}, {"KEYC", 22}, {"KEYJ", 29}, {"A", 0},     {"AT", 19},
      {"AAA", -1}, {"B", -1},    {"ZZZ", -1},  {"KEYK", -1}, {"\x81", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_position_with_prefix(index.get(), c.text, 29), c.first) << c.text;
  const File one = test::file_with("first-one.ydb", index_of({"MIDDLE"}));
  EXPECT_EQ(first_position_with_prefix(one.get(), "MID", 0), 0);
  EXPECT_EQ(first_position_with_prefix(one.get(), "MIX", 0), -1);
  const File empty = test::file_with("first-empty.ydb", "");
  EXPECT_EQ(first_position_with_prefix(empty.get(), "A", -1), -1);
}

TEST(ReadEntry, ReadsTheEntryAtAPositionAndNothingOutsideTheFile) {
  const File index = test::file_with(
      "entries.ydb", entry_bytes("APPLE", 1000, 1040) + entry_bytes("PEAR", 70000, 70100) + "xyz");
  const auto second = read_entry(index.get(), 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->word_view(), "PEAR              ");
  EXPECT_EQ(second->block_offset, 70000u);
  EXPECT_EQ(second->word_offset, 70100u);
  EXPECT_EQ(read_word(index.get(), 0), "APPLE             ");
  // Past the whole entries, or before the first: nothing.
  EXPECT_FALSE(read_entry(index.get(), 2));
  EXPECT_FALSE(read_entry(index.get(), -1));
  EXPECT_EQ(read_word(index.get(), 2), "");
  EXPECT_EQ(read_word(index.get(), 1000000), "");
}

TEST(SearchForm, CutAtSeventeenAndAtTheFirstBlank) {
  const File index = test::file_with(
      "forms.ydb", index_of({"ABCDEFGHIJKLMNOPQR", "APPLE", "LUNCH       940312", ""}));
  EXPECT_EQ(search_form(index.get(), 0), "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(search_form(index.get(), 1), "APPLE");
  EXPECT_EQ(search_form(index.get(), 2), "LUNCH");
  EXPECT_EQ(search_form(index.get(), 3), "");
  EXPECT_EQ(search_form(index.get(), 4), "");  // outside the index
}

TEST(ReadBlockHeader, FieldsWithoutLeadingBlanks) {
  const std::string headers =
      std::string(20, ' ') + "1" + "   ADDRS.PDB" + " " +  // title of 20 blanks
      "Exactly twenty chars" + "9" + "LONGNAME1.NDB" +     // no blanks to remove
      "  Dentist     950305"
      "0"
      "     APPT.ADB";
  ASSERT_EQ(headers.size(), 3 * kBlockHeaderSize);
  const File text = test::file_with("headers.xdb", headers);
  const auto first = read_block_header(text.get(), 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->title, "");
  EXPECT_EQ(first->application_code, '1');
  EXPECT_EQ(first->file_name, "ADDRS.PDB ");
  const auto second = read_block_header(text.get(), 34);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->title, "Exactly twenty chars");
  EXPECT_EQ(second->application_code, '9');
  EXPECT_EQ(second->file_name, "LONGNAME1.NDB");
  // Headers that end past the end of the file are not read at all.
  EXPECT_FALSE(read_block_header(text.get(), 69));
  EXPECT_FALSE(read_block_header(text.get(), 1u << 31));
}

TEST(ExcerptStart, NeverBeforeTheTextStart) {
  struct Case {
    std::uint32_t block_offset, word_offset, back, start;
  } cases[] = {
      {0, 34, 200, 34},   // the word opens the text
      {0, 233, 200, 34},  // less than 200 past the text start
      {0, 234, 200, 34},  // exactly 200 past it
      {0, 235, 200, 35},  // one more
      {1000, 5000, 200, 4800},
      {1000, 5000, 50, 4950},
      {100, 20, 200, 134},  // a damaged entry: the word before its block
      // Offsets at the top of the 32 bits: the text start stops at 0xFFFFFFFF.
      {0xFFFFFFF0u, 0xFFFFFFFFu, 50, 0xFFFFFFFFu},
      {0, 0xFFFFFFFFu, 200, 0xFFFFFF37u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(excerpt_start(c.block_offset, c.word_offset, c.back), c.start)
        << c.block_offset << " " << c.word_offset << " " << c.back;
}

TEST(TakeExcerpt, EndMarkMarkerAndLimits) {
  // Offsets:    0123456789012345678
  const File text = test::file_with("excerpt.xdb", "one two & three&@next block");
  struct Case {
    std::uint32_t start, word;
    std::uint64_t end;
    const char* excerpt;
  } cases[] = {
      {0, 4, 100, "one ==>two & three"},  // ends at the end mark, neither character shown
      {4, 4, 100, "two & three"},         // starts at the word: no marker
      {0, 4, 6, "one ==>tw"},             // the limit ends it
      {10, 4, 100, "three"},              // the word lies before the start: no marker
      {17, 17, 1000, "next block"},       // the end of the file ends it
      {40, 40, 100, ""},                  // past the end of the file
      {5, 4, 5, ""},                      // nothing to take
  };
  for (const Case& c : cases)
    EXPECT_EQ(take_excerpt(text.get(), c.start, c.word, c.end, "==>"), c.excerpt)
        << c.start << " " << c.end;
}

TEST(ReadAt, WholeAndShortReadsNeverPassTheEndOfTheFile) {
  const File file = test::file_with("read_at.bin", "0123456789");
  struct Case {
    std::int64_t offset;
    std::size_t size;
    std::string some;  // what read_some_at gives; read_at succeeds only when it is `size` bytes
  } cases[] = {
      {0, 4, "0123"}, {6, 4, "6789"}, {8, 4, "89"}, {10, 4, ""},
      {50, 4, ""},    {-1, 4, ""},    {3, 0, ""},
  };
  for (const Case& c : cases) {
    std::string buffer(c.size + 1, '#');
    const std::size_t got = read_some_at(file.get(), c.offset, buffer.data(), c.size);
    EXPECT_EQ(buffer.substr(0, got), c.some) << c.offset << " " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "written past the buffer at " << c.offset;
    EXPECT_EQ(read_at(file.get(), c.offset, buffer.data(), c.size),
              c.some.size() == c.size && c.offset >= 0)
        << c.offset << " " << c.size;
  }
  EXPECT_EQ(read_some_at(nullptr, 0, nullptr, 0), 0u);
}

}  // namespace
}  // namespace palmdex
