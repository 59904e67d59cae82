// What the Windows browser and the console search show: word list, record fields, excerpt.
#include "shared/browser_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/file.h"
#include "shared/record_text.h"
#include "tests/support/test_files.h"
#include "tests/support/test_index.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;

// Blanks fill the word up to kWordSize, since the view shows index words at their full stored
// width. resize would also cut a longer word.
std::string padded(std::string_view word) {
  std::string field(word);
  field.resize(kWordSize, ' ');
  return field;
}

// A small pair of files: five blocks (the last one cut off before its end mark) and an
// index of their words, with one entry pointing past the end of the record text file.
class BrowserViewTest : public ::testing::Test {
 protected:
  // Builds the index in memory, writes it out as files and opens them. Each test gets fresh files,
  // and the tests rely on the sorted order produced here.
  void SetUp() override {
    test::IndexBytes index;
    auto add_block =
        [&](std::string_view title, char code, std::string_view file, std::string_view body,
            std::vector<std::pair<std::string, std::string_view>> found, bool end_mark = true) {
          // The block's offset in the record text goes into each of its entries and is the base
          // for the word offsets.
          const std::uint32_t block = index.add_block(title, code, file, body, end_mark);
          for (const auto& [word, as_written] : found) {
            // Word offsets count from the block's start, so the header size is added: "noon" is at
            // 11 in its body, giving 34 + 11 = 45 past the block. find is case-sensitive, hence
            // the separate spelling as_written, which must occur in the body.
            const auto at = static_cast<std::uint32_t>(kBlockHeaderSize + body.find(as_written));
            index.entries.push_back(test::make_entry(word, block, block + at));
          }
        };
    add_block("Dentist     950305", '0', "APPT.ADB", "Dentist at noon",
              {{"DENTIST", "Dentist"}, {"NOON", "noon"}});
    // Both runs are longer than the excerpt reaches, so the cuts on either side of the word become
    // visible.
    long_body_ = std::string(250, '.') + "Target" + std::string(300, '-');
    add_block("", '7', "ODD.GDB", long_body_, {{"TARGET", "Target"}});
    add_block("Short", '1', "ADDR.PDB", "Short end", {{"END", "end"}});
    // The explicit length 13 keeps the zero byte and the text behind it. A plain literal would
    // stop at "A note".
    add_block("Note", '2', "MEMO.NDB", std::string("A note\0hidden", 13), {{"NOTE", "note"}});
    // This block must come last: it has no end mark, so only the end of the file can end its text.
    add_block("Cut", '3', "CUT.GDB", "Cut off trailing", {{"TRAILING", "trailing"}}, false);
    index.entries.push_back(test::make_entry("ZZPAST", 1000000, 1000100));
    // Entries were added block by block. The halving search and the position constants below both
    // need them in word order.
    index.sort_entries();

    record_text_ = test::file_with("view.xdb", index.record_text);
    word_index_ = test::file_with("view.ydb", index.word_index());
    empty_index_ = test::file_with("empty.ydb", "");
    // These are bare pointers into the File members, which must stay open as long as files_ is
    // used.
    files_ = {word_index_.get(), record_text_.get()};
    last_ = count_entries(word_index_.get()).last_position;
    // Seven entries make 6 the last position. A failure here keeps the test body from running with
    // wrong positions.
    ASSERT_EQ(last_, 6);
  }

  // Positions in the index above.
  static constexpr std::int32_t kDentist = 0, kEnd = 1, kNoon = 2, kNote = 3, kTarget = 4,
                                kTrailing = 5, kPastTheEnd = 6;

  File record_text_, word_index_, empty_index_;
  IndexFiles files_;
  std::int32_t last_ = -1;
  std::string long_body_;
};

// The window runs from four positions before the chosen one to four behind it. Rows outside the
// index stay empty but keep their line break, so the chosen word is always the fifth row.
TEST_F(BrowserViewTest, WordListShowsNineRowsAroundThePosition) {
  EXPECT_EQ(word_list_text(files_.word_index, kDentist, last_),
            "\n\n\n\n=> " + padded("DENTIST") + "\n" + padded("END") + "\n" + padded("NOON") +
                "\n" + padded("NOTE") + "\n" + padded("TARGET") + "\n");
  EXPECT_EQ(word_list_text(files_.word_index, kPastTheEnd, last_),
            padded("NOON") + "\n" + padded("NOTE") + "\n" + padded("TARGET") + "\n" +
                padded("TRAILING") + "\n=> " + padded("ZZPAST") + "\n\n\n\n\n");
  // Position 3 spans -1 to 7, so one row is empty at each end. The array form carries no "=> "
  // marker.
  const auto words = word_list_words(files_.word_index, kNote, last_);
  EXPECT_EQ(words, (std::array<std::string, 9>{"", padded("DENTIST"), padded("END"), padded("NOON"),
                                               padded("NOTE"), padded("TARGET"), padded("TRAILING"),
                                               padded("ZZPAST"), ""}));
  EXPECT_EQ(word_list_text(empty_index_.get(), 0, -1), std::string(9, '\n'));
}

TEST_F(BrowserViewTest, RecordFieldsOfThePosition) {
  struct Case {
    std::int32_t position;
    RecordFields fields;
  } cases[] = {
      {kDentist, {"Dentist     950305", "Appointment", "APPT.ADB"}},
      {kEnd, {"Short", "Phone book", "ADDR.PDB"}},
      {kNote, {"Note", "Notetaker", "MEMO.NDB"}},
      {kTrailing, {"Cut", "Database", "CUT.GDB"}},
      {kTarget, {"", "", "ODD.GDB"}},  // an empty title, an unknown application code
      {kPastTheEnd, {"", "", ""}},     // the entry points past the end of the record text
  };
  for (const Case& c : cases) {
    // The application name follows from the header's code character, '0' giving "Appointment". An
    // unknown code blanks that field alone, while an unreadable header blanks all three.
    const RecordFields fields = record_fields(files_, c.position);
    EXPECT_EQ(fields.title, c.fields.title) << c.position;
    EXPECT_EQ(fields.application, c.fields.application) << c.position;
    EXPECT_EQ(fields.file_name, c.fields.file_name) << c.position;
  }
}

TEST_F(BrowserViewTest, ExcerptAroundTheWord) {
  struct Case {
    std::int32_t position;
    std::string excerpt;
    const char* why;
  } cases[] = {
      {kDentist, "Dentist at noon", "the word opens the text: no marker"},
      {kNoon, "Dentist at ***noon", "starts at the text start, ends at the end mark"},
      {kEnd, "Short ***end", "nothing of the next record"},
      {kNote, "A ***note", "a zero byte ends it"},
      {kTrailing, "Cut off ***trailing", "the end of the file ends it"},
      {kPastTheEnd, "", "nothing to read"},
      // 200 characters before the word, then the word's character and the 200 behind it.
      {kTarget, std::string(200, '.') + "***Target" + std::string(195, '-'), "both distances"},
  };
  // For TARGET, 250 dots precede the word and 200 are kept. From the word on, 201 characters
  // follow: the 6 of "Target" and 195 dashes. The marker appears only when some text stands before
  // the word.
  for (const Case& c : cases) EXPECT_EQ(excerpt_text(files_, c.position), c.excerpt) << c.why;
}

TEST_F(BrowserViewTest, AnswerSearchAsAfterTyping) {
  // With last position 6 the halving looks at 3 (NOTE), 5 (TRAILING) and 4 (TARGET), where the
  // lower-case prefix matches.
  const BrowserView typed = answer_search(files_, "tar", last_);
  EXPECT_EQ(typed.position, kTarget);
  EXPECT_EQ(typed.last_position, last_);
  // Index 4 is the middle of the nine rows, the found word itself.
  EXPECT_EQ(typed.words[4], padded("TARGET"));
  EXPECT_EQ(typed.fields.file_name, "ODD.GDB");
  EXPECT_EQ(typed.excerpt, excerpt_text(files_, kTarget));

  // An empty text searches "AAAAA", which sorts before every word here.
  EXPECT_EQ(effective_search_text(""), "AAAAA");
  // Nothing matches, so the search ends at its last midpoint: 3, 1, then 0.
  EXPECT_EQ(answer_search(files_, "", last_).position, kDentist);
}

TEST_F(BrowserViewTest, EmptyIndexShowsNothing) {
  // The record text here is the full one, so the blank fields and excerpt come from the missing
  // index entry alone.
  const IndexFiles empty{empty_index_.get(), record_text_.get()};
  const BrowserView view = answer_search(empty, "dentist", -1);
  // The position is 0 even though the last position is -1, so it does not prove that an entry
  // exists.
  EXPECT_EQ(view.position, 0);
  EXPECT_EQ(view.last_position, -1);
  for (const auto& word : view.words) EXPECT_EQ(word, "");
  EXPECT_EQ(view.fields.title, "");
  EXPECT_EQ(view.fields.application, "");
  EXPECT_EQ(view.fields.file_name, "");
  EXPECT_EQ(view.excerpt, "");
}

}  // namespace
}  // namespace palmdex
