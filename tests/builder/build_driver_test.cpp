#include "builder/build.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/dos_search.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/record_text.h"
#include "shared/settings.h"
#include "tests/support/capture_log.h"
#include "tests/support/sample_databases.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/test_index.h"
#include "tools/dbwriter/db_writer.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
namespace db = palmdex::dbwriter;

using test::CaptureLog;
using test::read_all;
using test::write_all;

struct Block {
  char code;
  std::string file_name;  // without its leading blanks
  std::string text;
};

// The blocks of a record text file, read as the word extraction reads them.
std::vector<Block> read_blocks(const fs::path& path) {
  const std::string bytes = read_all(path);
  std::vector<Block> blocks;
  std::size_t at = 0;
  while (at + kBlockHeaderSize <= bytes.size()) {
    const std::size_t end = bytes.find(kEndMark, at + kBlockHeaderSize);
    if (end == std::string::npos) break;
    std::string name = bytes.substr(at + kFileNameOffset, kFileNameWidth);
    name.erase(0, name.find_first_not_of(' '));
    blocks.push_back({bytes[at + kApplicationCodeOffset], name,
                      bytes.substr(at + kBlockHeaderSize, end - at - kBlockHeaderSize)});
    at = end + kEndMark.size();
  }
  return blocks;
}

// The words of a word index, without their padding blanks.
std::set<std::string> index_words(const fs::path& path) {
  const std::string bytes = read_all(path);
  std::set<std::string> words;
  for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    std::string word = bytes.substr(at, kWordSize);
    word.erase(word.find_last_not_of(' ') + 1);
    words.insert(word);
  }
  return words;
}

// The "Scan <name> " lines of a log, with their progress dots taken off.
std::vector<std::string> scanned_names(const std::string& log) {
  std::vector<std::string> names;
  const std::regex scan_line("\nScan ([^\n]*?) (\\. )*(?=\n|$)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), scan_line);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

class BuildDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "work");
    options_.working_dir = root_ / "work";
  }

  fs::path work(std::string_view name) const { return root_ / "work" / name; }

  // Patterns relative to the working directory, so that they hold on every host.
  void write_patterns(std::array<std::string, kPatternCount> patterns,
                      std::string_view min_word_length = "3") {
    write_settings(root_ / "work", Settings{patterns, std::string(min_word_length), "1"});
  }

  // Runs a build and returns the build error's number, or -1 when it completed.
  int build() {
    log_ = CaptureLog();
    try {
      run_build(log_, options_);
    } catch (const BuildError& e) {
      return e.number();
    }
    return -1;
  }

  // What a failed build must not leave in the working directory.
  void expect_no_leftovers() const {
    for (const char* name : {kTemporaryRecordTextName, kTemporaryWordIndexName,
                             kPreviousWordIndexName, kEarlierPreviousWordIndexName}) {
      EXPECT_FALSE(fs::exists(work(name))) << name;
    }
    // (A directory of a bucket's name is the user's, not a leftover.)
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      EXPECT_FALSE(fs::is_regular_file(work(std::string(1, letter) + ".ydb"))) << letter;
    }
  }

  test::ScratchDir scratch_{"build_driver_"};
  fs::path root_ = scratch_.path();
  BuildOptions options_;
  CaptureLog log_;
};

TEST_F(BuildDriverTest, LogOfACompleteBuild) {
  test::write_one_record_database(work("data/b.gdb"), db::DbKind::general, "Bravo");
  test::write_one_record_database(work("data/A.GDB"), db::DbKind::general, "Alpha");
  write_patterns({"data\\*.gdb"});
  options_.clock = [] { return ClockTime{9, 5, 7, 3}; };

  ASSERT_EQ(build(), -1) << log_.text;
  const std::regex shape(
      "\nStarttime:  9:05:07\\.03"
      "\nScan A\\.GDB (\\. )*"
      "\nScan b\\.gdb (\\. )*"
      "\nGenerate index (\\. )*"
      "\nSort index ABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "\nEndtime:  9:05:07\\.03"
      "\nReady ");
  EXPECT_TRUE(std::regex_match(log_.text, shape)) << log_.text;

  const std::vector<Block> blocks = read_blocks(work(kRecordTextFileName));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].file_name, "A.GDB");
  EXPECT_EQ(blocks[1].file_name, "b.gdb");
  EXPECT_TRUE(index_words(work(kWordIndexFileName)).count("ALPHA"));
  expect_no_leftovers();
}

TEST_F(BuildDriverTest, TheHostClockIsLoggedInTheSameShape) {
  write_patterns({});
  ASSERT_EQ(build(), -1) << log_.text;
  const std::regex time_line("\n(Start|End)time: [ 12]\\d:[0-5]\\d:[0-5]\\d\\.\\d\\d");
  EXPECT_EQ(std::distance(std::sregex_iterator(log_.text.begin(), log_.text.end(), time_line),
                          std::sregex_iterator()),
            2)
      << log_.text;
  // No file scanned: both files exist and are empty.
  EXPECT_EQ(fs::file_size(work(kRecordTextFileName)), 0u);
  EXPECT_EQ(fs::file_size(work(kWordIndexFileName)), 0u);
}

TEST_F(BuildDriverTest, PatternsAreScannedInLineOrderAndFilesInNameOrder) {
  // Line n finds only the files of directory p<n>; names run against the line order.
  std::array<std::string, kPatternCount> patterns;
  for (int n = 0; n < kPatternCount; ++n) {
    const std::string dir = "p" + std::to_string(n);
    patterns[static_cast<std::size_t>(n)] = dir + "\\*.gdb";
    test::write_one_record_database(work(dir + "/" + char('h' - n) + ".gdb"), db::DbKind::general,
                                    "x");
  }
  test::write_one_record_database(work("p3/A3.gdb"), db::DbKind::general, "x");
  patterns[7] = "p0\\*.gdb";  // a file found twice is scanned twice
  write_patterns(patterns);

  ASSERT_EQ(build(), -1) << log_.text;
  EXPECT_EQ(scanned_names(log_.text),
            (std::vector<std::string>{"h.gdb", "g.gdb", "f.gdb", "A3.gdb", "e.gdb", "d.gdb",
                                      "c.gdb", "b.gdb", "h.gdb"}));
  EXPECT_EQ(read_blocks(work(kRecordTextFileName)).size(), 9u);
}

TEST_F(BuildDriverTest, TheExtensionChoosesCodeAndExport) {
  test::write_one_record_database(work("d/appt.adb"), db::DbKind::appointment_book, "Dentist");
  test::write_one_record_database(work("d/PHONE.PDB"), db::DbKind::phone_book, "Smith");
  test::write_one_record_database(work("d/memo.ndb"), db::DbKind::note_taker, "Memo");
  test::write_one_record_database(work("d/data.gdb"), db::DbKind::general, "General");
  test::write_one_record_database(work("d/other.dat"), db::DbKind::general, "Other");
  test::write_one_record_database(work("d/NOEXT"), db::DbKind::general, "Bare");
  // The builder's own kinds are never opened: these would fail as databases.
  write_all(work("d/old.xdb"), "not a database");
  write_all(work("d/OLD.YDB"), "not a database");
  write_all(work("d/x.Ydb"), "not a database");
  write_patterns({"d\\*.*"});

  ASSERT_EQ(build(), -1) << log_.text;
  EXPECT_EQ(scanned_names(log_.text),
            (std::vector<std::string>{"appt.adb", "data.gdb", "memo.ndb", "NOEXT", "other.dat",
                                      "PHONE.PDB"}));
  std::vector<std::pair<char, std::string>> codes;
  for (const Block& b : read_blocks(work(kRecordTextFileName)))
    codes.emplace_back(b.code, b.file_name);
  EXPECT_EQ(codes, (std::vector<std::pair<char, std::string>>{{'0', "appt.adb"},
                                                              {'3', "data.gdb"},
                                                              {'2', "memo.ndb"},
                                                              {'3', "NOEXT"},
                                                              {'3', "other.dat"},
                                                              {'1', "PHONE.PDB"}}));
}

TEST_F(BuildDriverTest, WithoutSettingsTheDefaultPatternsAreScanned) {
  if (host_has_drive_letters()) GTEST_SKIP() << "drive c: is the host's own here";
  options_.drives['C'] = root_ / "c";
  test::write_one_record_database(root_ / "c/_dat/x.gdb", db::DbKind::general, "ab abc");
  test::write_one_record_database(root_ / "c/_dat/x.ndb", db::DbKind::note_taker, "n");
  test::write_one_record_database(root_ / "c/_dat/x.pdb", db::DbKind::phone_book, "p");
  test::write_one_record_database(root_ / "c/_dat/x.adb", db::DbKind::appointment_book, "a");

  ASSERT_EQ(build(), -1) << log_.text;
  EXPECT_EQ(scanned_names(log_.text),
            (std::vector<std::string>{"x.adb", "x.pdb", "x.ndb", "x.gdb"}));
  const std::set<std::string> words = index_words(work(kWordIndexFileName));
  EXPECT_TRUE(words.count("ABC")) << "minimum word length 3";
  EXPECT_FALSE(words.count("AB"));
}

TEST_F(BuildDriverTest, MinimumWordLengthFromSettings) {
  struct Case {
    const char* line8;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {" 1", {"ABC", "ABCDEFGH", "ABCDEFGHI"}},  // below 2 gives 3
      {"0", {"ABC", "ABCDEFGH", "ABCDEFGHI"}},
      {" 2", {"AB", "ABC", "ABCDEFGH", "ABCDEFGHI"}},
      {" 9", {"ABCDEFGHI"}},
      {"25", {}},  // no upper bound: another editor may have written it
  };
  test::write_one_record_database(work("w.gdb"), db::DbKind::general, "ab abc abcdefgh abcdefghi");
  for (const Case& c : cases) {
    write_patterns({"w.gdb"});
    std::string settings = read_all(work(kSettingsFileName));
    settings.replace(settings.find(" 3\r\n"), 2, c.line8);
    write_all(work(kSettingsFileName), settings);

    ASSERT_EQ(build(), -1) << log_.text;
    std::set<std::string> words;
    for (const std::string& w : index_words(work(kWordIndexFileName))) {
      if (w.rfind("AB", 0) == 0) words.insert(w);
    }
    EXPECT_EQ(words, c.expected) << "line 8 \"" << c.line8 << '"';
  }
}

TEST_F(BuildDriverTest, ALargeMinimumWordLengthIsUsedAsItStands) {
  // A word far longer than any word list shows; only a limit above its length keeps it out.
  const std::string long_word = "long" + std::string(1496, 'w');
  test::write_one_record_database(work("w.gdb"), db::DbKind::general, long_word + " short");
  for (const auto& [line8, indexed] : {std::pair{"1400", true}, std::pair{"2000", false}}) {
    write_patterns({"w.gdb"});
    std::string settings = read_all(work(kSettingsFileName));
    settings.replace(settings.find(" 3\r\n"), 2, line8);
    write_all(work(kSettingsFileName), settings);

    ASSERT_EQ(build(), -1) << log_.text;
    const std::set<std::string> words = index_words(work(kWordIndexFileName));
    EXPECT_EQ(words.count("LONGWWWWWWWWWWWWWW"), indexed ? 1u : 0u)  // cut to 18 letters
        << "line 8 \"" << line8 << '"';
    EXPECT_FALSE(words.count("SHORT")) << "line 8 \"" << line8 << '"';
  }
}

TEST_F(BuildDriverTest, ASecondBuildReplacesThePair) {
  test::write_one_record_database(work("one.gdb"), db::DbKind::general, "First");
  write_patterns({"one.gdb"});
  ASSERT_EQ(build(), -1) << log_.text;
  test::write_one_record_database(work("one.gdb"), db::DbKind::general, "Second");
  ASSERT_EQ(build(), -1) << log_.text;
  EXPECT_EQ(index_words(work(kWordIndexFileName)).count("FIRST"), 0u);
  EXPECT_EQ(index_words(work(kWordIndexFileName)).count("SECOND"), 1u);
  EXPECT_NE(read_all(work(kRecordTextFileName)).find("Second"), std::string::npos);
  expect_no_leftovers();
}

// A failed build leaves the previous pair as it was and cleans up after itself.
class FailedBuildTest : public BuildDriverTest {
 protected:
  void SetUp() override {
    BuildDriverTest::SetUp();
    test::write_one_record_database(work("good.gdb"), db::DbKind::general, "Previous");
    write_patterns({"good.gdb"});
    ASSERT_EQ(build(), -1) << log_.text;
    previous_record_text_ = read_all(work(kRecordTextFileName));
    previous_word_index_ = read_all(work(kWordIndexFileName));
    ASSERT_FALSE(previous_word_index_.empty());
    test::write_one_record_database(work("good.gdb"), db::DbKind::general, "Replacement words");
  }
  void expect_previous_pair() const {
    EXPECT_EQ(read_all(work(kRecordTextFileName)), previous_record_text_);
    EXPECT_EQ(read_all(work(kWordIndexFileName)), previous_word_index_);
    expect_no_leftovers();
  }

  std::string previous_record_text_;
  std::string previous_word_index_;
};

TEST_F(FailedBuildTest, ADamagedDatabaseEndsTheBuild) {
  write_all(work("bad.gdb"), std::string("hcD\x01 and then some bytes", 24));
  write_patterns({"good.gdb", "bad.gdb"});
  EXPECT_EQ(build(), 4);
  EXPECT_TRUE(log_.text.ends_with("\nScan bad.gdb \nError: Database signature mismatch"))
      << log_.text;
  expect_previous_pair();
}

// A directory in the way of a new file: the build never removes a directory, so it fails there,
// and leaves the directory as it was.
TEST_F(FailedBuildTest, TheRecordTextFileCannotBeCreated) {
  write_all(work(kTemporaryRecordTextName) / "kept.txt", "mine");
  EXPECT_EQ(build(), 1);
  EXPECT_TRUE(log_.text.ends_with("\nError: Create file failed")) << log_.text;
  EXPECT_EQ(log_.text.find("\nScan"), std::string::npos);
  EXPECT_EQ(read_all(work(kTemporaryRecordTextName) / "kept.txt"), "mine");
  fs::remove_all(work(kTemporaryRecordTextName));
  expect_previous_pair();
}

TEST_F(FailedBuildTest, TheWordIndexCannotBeCreated) {
  write_all(work(kTemporaryWordIndexName) / "kept.txt", "mine");
  EXPECT_EQ(build(), 1);
  EXPECT_TRUE(log_.text.ends_with("\nError: Create file failed")) << log_.text;
  EXPECT_EQ(read_all(work(kTemporaryWordIndexName) / "kept.txt"), "mine");
  fs::remove_all(work(kTemporaryWordIndexName));
  expect_previous_pair();
}

TEST_F(FailedBuildTest, AnyExceptionCleansUpToo) {
  CaptureLog log;
  log.fail_at = "\nSort index ";  // the buckets have been written by now
  EXPECT_THROW(run_build(log, options_), std::runtime_error);
  expect_previous_pair();
}

TEST_F(BuildDriverTest, BucketsOfAnEarlierBuildDoNotJoinTheIndex) {
  write_all(work("S.ydb"), test::entry_bytes(test::make_entry("STALEWORD", 0, 0)));
  test::write_one_record_database(work("fresh.gdb"), db::DbKind::general, "Sunny");
  write_patterns({"fresh.gdb"});

  ASSERT_EQ(build(), -1) << log_.text;
  const std::set<std::string> words = index_words(work(kWordIndexFileName));
  EXPECT_TRUE(words.count("SUNNY"));
  EXPECT_FALSE(words.count("STALEWORD"));
}

// Databases of many records whose words begin with every letter: enough blocks for progress
// marks in the exports and the extraction, and buckets of every letter to sort.
void write_many_record_databases(const fs::path& dir, int files, int records_per_file,
                                 const std::string& name = "many") {
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int f = 0; f < files; ++f) {
    db::DatabaseDescription description;
    description.kind = db::DbKind::general;
    db::FieldDescription field;
    field.type = db::kString;
    field.name = "Name";
    description.fields.push_back(field);
    for (int r = 0; r < records_per_file; ++r) {
      std::string text;
      for (int w = 0; w < 12; ++w) {
        std::string word(1, static_cast<char>('a' + next() % 26));
        for (unsigned length = 2 + next() % 8; length > 0; --length)
          word += static_cast<char>('a' + next() % 5);
        text += word + (w % 5 == 4 ? ", " : " ");
      }
      db::Record record;
      record.values.push_back(db::text(text));
      description.records.push_back(record);
    }
    test::write_all(dir / (name + std::to_string(f) + ".gdb"), db::write_database(description));
  }
}

// What a build leaves: its log and its two files.
struct BuildOutcome {
  int error = -1;
  std::string log;
  std::string record_text;
  std::string word_index;
};

// The same database files built on one thread and on several write the same two files, byte
// for byte, with the same log, progress marks included; so does a build that fails in the
// middle, and it leaves nothing behind either way. On several threads the files are exported
// ahead within a memory budget, or (too large for it) by the driving thread: every mix of the two
// gives the same.
class ThreadCountTest : public BuildDriverTest {
 protected:
  BuildOutcome build_with(unsigned threads, std::size_t export_ahead_memory) {
    options_.threads = threads;
    options_.export_ahead_memory = export_ahead_memory;
    options_.clock = [] { return ClockTime{10, 0, 0, 0}; };
    BuildOutcome outcome;
    outcome.error = build();
    outcome.log = log_.text;
    if (outcome.error == -1) {
      outcome.record_text = read_all(work(kRecordTextFileName));
      outcome.word_index = read_all(work(kWordIndexFileName));
    } else {
      expect_no_leftovers();
    }
    return outcome;
  }

  // `sizes`: the database files' sizes, to choose budgets that take some files ahead and leave
  // the largest to the driving thread.
  void expect_same_for_every_thread_count(const std::vector<std::uintmax_t>& sizes = {}) {
    const BuildOutcome one = build_with(1, BuildOptions{}.export_ahead_memory);
    std::vector<std::size_t> budgets = {BuildOptions{}.export_ahead_memory, 1};
    if (!sizes.empty()) {
      // Files are expected to need about four times their size: this budget takes the smaller
      // ones ahead one or two at a time and leaves the largest to the driving thread.
      const std::uintmax_t largest = *std::max_element(sizes.begin(), sizes.end());
      budgets.push_back(static_cast<std::size_t>(largest * 6));
    }
    for (const std::size_t budget : budgets) {
      for (const unsigned threads : {2u, 3u, 8u}) {
        const BuildOutcome many = build_with(threads, budget);
        const std::string what =
            std::to_string(threads) + " threads, budget " + std::to_string(budget);
        EXPECT_EQ(many.error, one.error) << what;
        EXPECT_EQ(many.log, one.log) << what;
        EXPECT_TRUE(many.record_text == one.record_text) << what << ": palmdex.xdb differs";
        EXPECT_TRUE(many.word_index == one.word_index) << what << ": palmdex.ydb differs";
      }
    }
  }

  std::vector<std::uintmax_t> sizes_of(const fs::path& dir) {
    std::vector<std::uintmax_t> sizes;
    for (const auto& entry : fs::directory_iterator(dir)) sizes.push_back(entry.file_size());
    return sizes;
  }
};

TEST_F(ThreadCountTest, ACompleteBuild) {
  write_many_record_databases(work("data"), 4, 400);
  write_many_record_databases(work("data"), 1, 1600, "zlarge");
  write_patterns({"data\\*.gdb", "data\\many1.gdb"});
  expect_same_for_every_thread_count(sizes_of(work("data")));
  const BuildOutcome one = build_with(1, BuildOptions{}.export_ahead_memory);
  EXPECT_NE(one.log.find("\nGenerate index . . "), std::string::npos) << one.log;
  EXPECT_GT(index_words(work(kWordIndexFileName)).size(), 1000u);
}

TEST_F(ThreadCountTest, ADamagedDatabaseDuringTheExtraction) {
  write_many_record_databases(work("data"), 3, 300);
  write_all(work("data/zz.gdb"), std::string("hcD\x01 and then some bytes", 24));
  write_patterns({"data\\*.gdb"});
  expect_same_for_every_thread_count(sizes_of(work("data")));
  EXPECT_TRUE(log_.text.ends_with("\nScan zz.gdb \nError: Database signature mismatch"))
      << log_.text;
}

// The record text file's size limit met in the middle of the second file: the failing write
// stands behind the same progress marks of that file whichever thread exported it.
TEST_F(ThreadCountTest, TheSizeLimitMetInTheMiddleOfAFile) {
  write_many_record_databases(work("data"), 3, 300);
  write_patterns({"data\\*.gdb"});
  ASSERT_EQ(build_with(1, BuildOptions{}.export_ahead_memory).error, -1);
  const std::uint64_t whole = fs::file_size(work(kRecordTextFileName));
  options_.record_text_size_before = kMaxRecordTextSize - whole / 2;
  expect_same_for_every_thread_count(sizes_of(work("data")));
  EXPECT_TRUE(log_.text.ends_with(". \nError: Create file failed")) << log_.text;
  EXPECT_NE(log_.text.find("\nScan many1.gdb . "), std::string::npos) << log_.text;
  EXPECT_EQ(log_.text.find("\nScan many2.gdb"), std::string::npos) << log_.text;
}

// A small database whose record names one large note in many fields: its export is hundreds
// of times its size (about 240 MB here, a terabyte in files met in the field). A worker stops
// its export at the file's share of memory and leaves the file to the driving thread, which
// writes it straight into the record text file, where the size limit stops it as it stops a
// build in one thread: the same log and error for every thread count, the previous pair kept.
TEST_F(ThreadCountTest, AFileWhoseExportOutgrowsItsShare) {
  write_many_record_databases(work("data"), 2, 300);
  db::DatabaseDescription description;
  description.kind = db::DbKind::general;
  description.fields.push_back(db::field(db::kString, "Name"));
  constexpr int kNoteFields = 200;
  for (int i = 0; i < kNoteFields; ++i) description.fields.push_back(db::field(db::kNote, "Note"));
  const std::string note_text = "a large note of many words " + std::string(60000, 'n');
  for (int r = 0; r < 20; ++r) {
    db::Record record;
    record.values.push_back(db::text("record " + std::to_string(r)));
    for (int i = 0; i < kNoteFields; ++i)
      record.values.push_back(r == 0 && i == 0 ? db::note(note_text) : db::note_number(0));
    description.records.push_back(record);
  }
  const db::Bytes image = db::write_database(description);
  ASSERT_LT(image.size(), std::size_t{100} << 10);
  test::write_all(work("data/many1x.gdb"), image);
  write_patterns({"data\\*.gdb"});
  // 8 MB of room before the size limit: far less than the export.
  options_.record_text_size_before = kMaxRecordTextSize - (std::uint64_t{8} << 20);
  expect_same_for_every_thread_count(sizes_of(work("data")));
  EXPECT_TRUE(log_.text.ends_with(". \nError: Create file failed")) << log_.text.substr(0, 400);
  EXPECT_NE(log_.text.find("\nScan many1x.gdb . "), std::string::npos);
}

TEST_F(ThreadCountTest, ABucketThatCannotBeCreated) {
  write_many_record_databases(work("data"), 3, 300);
  // A directory that is not empty stands where the bucket of M would be created.
  write_all(work("M.ydb/keep"), "x");
  write_patterns({"data\\*.gdb"});
  expect_same_for_every_thread_count(sizes_of(work("data")));
  EXPECT_TRUE(log_.text.ends_with(". \nError: Create file failed")) << log_.text;
  EXPECT_NE(log_.text.find("\nGenerate index . "), std::string::npos) << log_.text;
}

TEST(BuildError, MessagesAndReport) {
  struct Case {
    BuildErrorCode code;
    int number;
    const char* message;
  };
  // Every error with its number and its message, to the letter (typos included).
  using enum BuildErrorCode;
  const Case cases[] = {
      {kOpenFileFailed, 0, "Open file failed"},
      {kCreateFileFailed, 1, "Create file failed"},
      {kOutOfMemory, 2, "Out of memory"},
      {kReadSignatureFailed, 3, "Database read signature failed"},
      {kSignatureMismatch, 4, "Database signature mismatch"},
      {kReadRecordHeaderFailed, 5, "Read record header failed"},
      {kReadRecordFailed, 6, "Read record failed"},
      {kMissingLookupTable, 7, "Missing loopkup table. Database not closed ?"},
      {kSeekToLookupFailed, 8, "Seek to lookup failed"},
      {kReadTypeFirstFailed, 9, "Read typefirst failed"},
      {kNoFieldDefinitions, 10, "No field definitions found"},
      {kOutOfMemoryForFieldDefinitions, 11, "Out of memory for fielddef table"},
      {kOutOfMemoryForLinkDefinitions, 12, "Out of memory for linkdef table"},
      {kOutOfMemoryForSort, 13, "Out of memory for sort"},
  };
  static_assert(std::size(cases) == kBuildErrorCount);
  for (const Case& c : cases) {
    EXPECT_EQ(build_error_message(c.code), c.message);
    EXPECT_EQ(build_error_message(c.number), c.message);
    CaptureLog log;
    log.text = "\nScan X.GDB ";
    try {
      report_build_error(log, c.code);
      ADD_FAILURE() << "report_build_error returned";
    } catch (const BuildError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.number(), c.number);
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(log.text, std::string("\nScan X.GDB \nError: ") + c.message);
  }
  EXPECT_EQ(build_error_message(14), "Unknown build error");
  EXPECT_EQ(build_error_message(-1), "Unknown build error");
}

}  // namespace
}  // namespace palmdex
