// Word extraction: folding, word classes, minimum length, dates, pieces, the bucket cache.
#include "builder/extract_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builder/bucket_files.h"
#include "shared/index_entry.h"
#include "tests/support/capture_log.h"
#include "tests/support/scratch_dir.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
using test::fresh_dir;

using test::CaptureLog;

// One block: the header laid out as "%20s%c%13s", the text, the end mark.
std::string block(std::string_view title, char code, std::string_view file, std::string_view text) {
  // Titles may be at most 20 characters and file names at most 13: a longer one would make the
  // unsigned subtraction wrap to a huge count. The header is thus 20 + 1 + 13 = 34 bytes, which is
  // why the tests expect a block's text at its offset plus 34.
  std::string out(20 - title.size(), ' ');
  out += title;
  out += code;
  out += std::string(13 - file.size(), ' ');
  out += file;
  out += text;
  out += "&@";
  return out;
}

// Gives a word the form it has in an entry, cut to kWordSize and filled up with spaces, because
// all_words() returns the padding too and the comparisons are exact.
std::string word_field(std::string_view word) {
  std::string field(word.substr(0, kWordSize));
  field.resize(kWordSize, ' ');
  return field;
}

// A missing bucket file reads as no entries. A tail shorter than one entry ends the loop silently,
// so a test that cares about stray bytes has to look at the file size as well.
std::vector<IndexEntry> read_entries(const fs::path& path) {
  std::vector<IndexEntry> entries;
  File file = open_file(path, "rb");
  if (!file) return entries;
  std::array<unsigned char, kEntrySize> bytes{};
  while (std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size())
    entries.push_back(decode_entry(bytes));
  return entries;
}

// Holds one record text file and the folder that receives its buckets. A test writes blocks, calls
// extract() and reads the buckets back.
class ExtractTest : public ::testing::Test {
 protected:
  // Some tests call this again halfway to start over with an empty record text file. The log is
  // not cleared, so text from the earlier round would still be in it.
  void SetUp() override {
    // On a second call the file from the first round is still open in the folder about to be
    // renewed, so it is closed first.
    record_text_.reset();
    text_.clear();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("extract_") + info->name();
    // Names of parameterized tests contain a slash, as in "CutsTextIntoWords/Zurich", which would
    // otherwise turn into a nested path.
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fresh_dir(name);
    // Opened for reading too, since the scan reads back through this same handle, and in binary so
    // that file offsets equal positions in text_.
    record_text_ = open_file(dir_ / "palmdex.xd~", "w+b");
    ASSERT_TRUE(record_text_);
  }

  // Appends to the record text file and leaves it positioned at its end, unflushed, as the
  // exporters do.
  void write(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), record_text_.get());
    text_ += bytes;
  }

  void extract(int min_word_length = 3, bool date_option = false) {
    extract_words(log_, record_text_.get(), dir_, WordOptions{min_word_length, date_option});
  }

  std::vector<IndexEntry> bucket(char letter) const {
    return read_entries(dir_ / bucket_file_name(letter));
  }

  // Every entry of every bucket, in text order, each checked to lie in the bucket of its letter.
  std::vector<IndexEntry> all_entries() const {
    std::vector<IndexEntry> all;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      for (const IndexEntry& entry : bucket(letter)) {
        EXPECT_EQ(entry.word[0], letter);
        all.push_back(entry);
      }
    }
    // The buckets were read letter by letter, so sorting by offset is what restores text order and
    // lets tests list words as they were written.
    std::sort(all.begin(), all.end(), [](const IndexEntry& a, const IndexEntry& b) {
      return a.word_offset < b.word_offset;
    });
    return all;
  }

  std::vector<std::string> all_words() const {
    std::vector<std::string> words;
    for (const IndexEntry& entry : all_entries()) words.emplace_back(entry.word_view());
    return words;
  }

  // Looks for the files themselves, so a bucket that was created but left empty counts as well.
  bool any_bucket_file() const {
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      if (fs::exists(dir_ / bucket_file_name(letter))) return true;
    return false;
  }

  fs::path dir_;
  CaptureLog log_;
  File record_text_;
  std::string text_;  // what was written, to check offsets against
};

TEST(FoldCharacter, AccentedLettersBecomeCapitalsOthersStay) {
  // The two strings pair up by position: \x80 becomes C, \x81 becomes U, and the last one, \xE1,
  // becomes S.
  const std::string from =
      "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91"
      "\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\xA0\xA1\xA2\xA3\xA4\xA5\xE1";
  const std::string to = "CUEAAAACEEEIIIAAEAAOOOUUYOUOAIOUNNS";
  ASSERT_EQ(from.size(), to.size());
  for (std::size_t i = 0; i < from.size(); ++i)
    EXPECT_EQ(fold_character(static_cast<unsigned char>(from[i])),
              static_cast<unsigned char>(to[i]))
        << "code " << int(static_cast<unsigned char>(from[i]));
  // The 35 codes above all lie beyond ASCII and turn into ASCII capitals, so none of them counts
  // as unchanged. Exactly 256 - 35 = 221 unchanged codes therefore proves that no further code is
  // folded.
  int unchanged = 0;
  for (int code = 0; code < 256; ++code)
    if (fold_character(static_cast<unsigned char>(code)) == code) ++unchanged;
  EXPECT_EQ(unchanged, 256 - 35);
  EXPECT_EQ(fold_character('a'), 'a');  // case is changed when a word is stored, not by folding
  EXPECT_EQ(fold_character(157), 157);
}

struct WordCase {
  const char* name;
  int min_word_length;
  std::string text;
  std::vector<std::string> words;  // expected, in text order, without padding
  // Failure messages show just the case name; otherwise the text would be printed too, which in
  // one case is over 100,000 characters.
  friend void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }
};

class ExtractWords : public ExtractTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(ExtractWords, CutsTextIntoWords) {
  const WordCase& c = GetParam();
  // The title holds words long enough to be indexed, so a scan that read the header as text would
  // add entries the cases do not expect.
  write(block("Title words here", '3', "DATA.GDB", c.text));
  extract(c.min_word_length);

  const std::vector<IndexEntry> entries = all_entries();
  std::vector<std::string> expected;
  for (const auto& word : c.words) expected.push_back(word_field(word));
  EXPECT_EQ(all_words(), expected);
  for (const IndexEntry& entry : entries) {
    EXPECT_EQ(entry.block_offset, 0u);
    // The word offset points at the word as the record has it: its folded, upper-cased first
    // characters are the stored ones.
    ASSERT_LT(entry.word_offset, text_.size());
    // Stops at the padding, which has no counterpart in the text. For "Go to Z\x81rich" the offset
    // is 34 + 6 = 40, and the byte at 41, \x81, folds to the U stored in second place.
    for (std::size_t i = 0; i < kWordSize && entry.word[i] != ' '; ++i) {
      const auto folded = fold_character(static_cast<unsigned char>(text_[entry.word_offset + i]));
      EXPECT_EQ(static_cast<char>(std::toupper(folded)), entry.word[i]);
    }
  }
}

const std::string kLetters25 = "Supercalifragilisticexpia";  // 25 letters

// Some literals are split after a hex escape because the escape would swallow following letters
// that are hex digits, such as the "cd" after \x9D. The text with a zero byte needs its explicit
// length of 5, or the string would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractWords,
    ::testing::Values(
        WordCase{"Zurich", 3, "Go to Z\x81rich at 10:30", {"ZURICH"}},
        WordCase{"DigitCannotBeginAWord", 2, "4WD", {"WD"}},
        WordCase{"DigitContinuesAWord", 2, "A4", {"A4"}},
        WordCase{"ApostropheSeparates", 1, "O'Neil", {"O", "NEIL"}},
        WordCase{"UnfoldedHighCodeSeparates",
                 2,
                 "ab\x9D"
                 "cd",
                 {"AB", "CD"}},
        WordCase{"ZeroByteSeparates", 2, std::string("ab\0cd", 5), {"AB", "CD"}},
        WordCase{"FoldedFirstLetter",
                 3,
                 "\x81"
                 "ber alles",
                 {"UBER", "ALLES"}},
        WordCase{"SharpSInsideWord",
                 3,
                 "Stra\xE1"
                 "e",
                 {"STRASE"}},
        WordCase{"EighteenLetters", 3, "Abcdefghijklmnopqr!", {"ABCDEFGHIJKLMNOPQR"}},
        WordCase{"TwentyFiveLettersKeepEighteen", 3, kLetters25 + " x", {"SUPERCALIFRAGILIST"}},
        // The full length counts against the minimum, not the 18 characters kept.
        WordCase{"MinimumCountsFullLength",
                 20,
                 "Abcdefghijklmnopqr " + kLetters25,
                 {"SUPERCALIFRAGILIST"}},
        WordCase{"WordOfAHundredThousandLetters",
                 3,
                 std::string(100000, 'w') + " end",
                 {std::string(18, 'W'), "END"}},
        WordCase{"WordEndsAtEndMark", 3, "last", {"LAST"}}, WordCase{"EmptyText", 3, "", {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ExtractTest, HeadersAreSkippedAndBlocksKeepTheirOffsets) {
  write(block("Headerword", '1', "PHONE.PDB", "alpha beta"));
  // The first block takes 34 + 10 + 2 = 46 bytes, so the second starts at 46 and its text at 80.
  const auto second = static_cast<std::uint32_t>(text_.size());
  write(block("Headerword", '2', "MEMO.NDB", "gamma"));
  write(block("", '3', "EMPTY.GDB", ""));
  const auto fourth = static_cast<std::uint32_t>(text_.size());
  // After the stray mark only the block's own two-byte end mark is left, too little for a header,
  // so DELTA is the last word.
  write(block("Headerword", '3', "X.GDB", "delta&@"));  // a stray end mark starts a new block
  extract();

  const auto entries = all_entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(all_words(), (std::vector<std::string>{word_field("ALPHA"), word_field("BETA"),
                                                   word_field("GAMMA"), word_field("DELTA")}));
  EXPECT_EQ(entries[0].block_offset, 0u);
  EXPECT_EQ(entries[0].word_offset, 34u);
  EXPECT_EQ(entries[1].word_offset, 40u);
  EXPECT_EQ(entries[2].block_offset, second);
  EXPECT_EQ(entries[2].word_offset, second + 34);
  EXPECT_EQ(entries[3].block_offset, fourth);
  // "Headerword" stands in three titles and nowhere in a text.
  EXPECT_TRUE(bucket('H').empty());
}

TEST_F(ExtractTest, DateOptionStampsAppointmentWords) {
  // Title "Lunch" filled to 12, then the date: header bytes 14..19 hold 940312.
  const std::string appointment =
      block("Lunch       940312", '0', "APPT.ADB", "Lunch with Internationalization");
  // Carries the same date digits as the appointment but code '1', so its LUNCH must stay unstamped
  // even with the option on.
  const std::string phone = block("Lunch       940312", '1', "ADDR.PDB", "Lunch");
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option ? "option on" : "option off");
    SetUp();
    write(appointment);  // the file's first block gets its date too
    write(phone);
    extract(3, option);
    // A stamped word keeps 12 characters and gives the last 6 to the date, so INTERNATIONALIZATION
    // shortens to INTERNATIONA; unstamped it keeps 18.
    const std::vector<std::string> expected =
        option ? std::vector<std::string>{"LUNCH       940312", "WITH        940312",
                                          "INTERNATIONA940312", word_field("LUNCH")}
               : std::vector<std::string>{word_field("LUNCH"), word_field("WITH"),
                                          word_field("INTERNATIONALIZATI"), word_field("LUNCH")};
    EXPECT_EQ(all_words(), expected);
  }
}

// The file is read in pieces of 10,000 bytes; the scan must not notice where they end.
struct BoundaryCase {
  const char* name;
  std::size_t second_block_at;  // offset of the second block's header
  friend void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }
};

class ExtractAcrossPieces : public ExtractTest,
                            public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(ExtractAcrossPieces, WordsMarksAndHeadersCrossPieceBoundaries) {
  const std::size_t at = GetParam().second_block_at;
  // First block: filler, then a word that ends right before the end mark.
  const std::string tail = " Boundaryword";
  // Takes off the 34-byte header, the 13-byte tail and the 2-byte end mark, so that the block ends
  // exactly at `at`. For 10000 that leaves 9951 dots, which form no words. An offset below 49
  // would wrap around.
  const std::size_t filler = at - 34 - tail.size() - 2;
  write(block("First", '3', "A.GDB", std::string(filler, '.') + tail));
  ASSERT_EQ(text_.size(), at);
  write(block("Meeting     950305", '0', "APPT.ADB", "Meeting room"));
  // The date option is on so that a header misread across a boundary shows up as a wrong stamp,
  // not just as a wrong offset.
  extract(3, true);

  const auto entries = all_entries();
  ASSERT_EQ(all_words(), (std::vector<std::string>{word_field("BOUNDARYWORD"), "MEETING     950305",
                                                   "ROOM        950305"}));
  EXPECT_EQ(entries[0].word_offset, at - 2 - 12);
  EXPECT_EQ(entries[1].block_offset, at);
  EXPECT_EQ(entries[1].word_offset, at + 34);
}

// With 10008 the word covers bytes 9994 to 10005, so it is cut by the piece end at 10000. With
// 9966 the header fills the first piece to its last byte, as 9966 + 34 = 10000.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ExtractAcrossPieces,
    ::testing::Values(BoundaryCase{"WordCrossesBoundary", 10008},
                      BoundaryCase{"EndMarkSplit", 10001},  // '&' ends piece one, '@' begins two
                      BoundaryCase{"HeaderStartsPieceTwo", 10000},
                      BoundaryCase{"HeaderCrossesBoundary", 9990},  // its date lies in piece two
                      BoundaryCase{"TextStartsPieceTwo", 9966}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ExtractTest, ProgressMarkEveryThirtyBlocks) {
  // 89 blocks are one short of a third mark. Marks at the start of each group, at blocks 1, 31 and
  // 61, would already give three.
  for (int i = 0; i < 89; ++i) write(block("", '3', "A.GDB", "x"));
  extract();
  EXPECT_EQ(log_.text, "\nGenerate index . . ");
}

TEST_F(ExtractTest, EmptyOrCutShortFileEndsTheScan) {
  extract();
  EXPECT_FALSE(any_bucket_file());

  SetUp();
  write(block("", '3', "A.GDB", "kept"));
  // Only the 20 title bytes of the 34-byte header remain; the scan must end there without an error
  // and keep what it found before.
  write(block("", '3', "A.GDB", "lost").substr(0, 20));  // ends inside the next header
  extract();
  EXPECT_EQ(all_words(), std::vector<std::string>{word_field("KEPT")});
}

TEST_F(ExtractTest, StaleBucketFilesAreRemovedFirst) {
  // A gets a word in this build and Q does not, which covers both a bucket that is written anew
  // and one that is merely removed.
  for (const char letter : {'A', 'Q'}) {
    File stale = open_file(dir_ / bucket_file_name(letter), "wb");
    std::fwrite("stale entry bytes from an earlier build", 1, 39, stale.get());
  }
  write(block("", '3', "A.GDB", "apple"));
  extract();
  EXPECT_EQ(bucket('A').size(), 1u);
  // The size shows that the entry was not appended to the 39 stale bytes, and that no partial
  // entry follows it, which bucket() would not report.
  EXPECT_EQ(fs::file_size(dir_ / "A.ydb"), kEntrySize);
  EXPECT_FALSE(fs::exists(dir_ / "Q.ydb"));
}

TEST_F(ExtractTest, BucketThatCannotBeCreatedIsBuildError1) {
  write(block("", '3', "A.GDB", "apple"));
  try {
    // The record text file itself lies in an existing folder, so reading works and the failure
    // comes from creating the bucket for "apple".
    extract_words(log_, record_text_.get(), dir_ / "missing-dir", WordOptions{});
    // FAIL() returns from the test instead of throwing a BuildError, so the handler below cannot
    // swallow it.
    FAIL() << "no build error";
  } catch (const BuildError& error) {
    EXPECT_EQ(error.code(), BuildErrorCode::kCreateFileFailed);
  }
  // The error text follows the heading directly, as a single block is too few for a progress mark.
  EXPECT_EQ(log_.text, "\nGenerate index \nError: Create file failed");
}

}  // namespace
}  // namespace palmdex
