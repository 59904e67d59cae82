#include "shared/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/support/deadline.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace palmdex {
namespace {

namespace fs = std::filesystem;

// A fresh, empty directory per test, removed afterwards.
class SettingsTest : public ::testing::Test {
 protected:
  void write_file(const std::string& bytes) { test::write_all(dir_ / kSettingsFileName, bytes); }
  std::string file_bytes() const { return test::read_all(dir_ / kSettingsFileName); }
  // Line `number` (0..9) of the file as read_settings gives it.
  std::string line(int number) const {
    // The file is read again on every call, so a test can change it between two checks. A number
    // above 8 gives the date option; a negative one would index outside the array.
    const Settings settings = read_settings(dir_);
    if (number < kPatternCount) return settings.patterns[static_cast<std::size_t>(number)];
    return number == kPatternCount ? settings.min_word_length : settings.date_option;
  }

  // dir_ is initialised from scratch_, and members are built in declaration order, so scratch_ has
  // to stay first.
  test::ScratchDir scratch_{"settings_"};
  fs::path dir_ = scratch_.path();
};

TEST_F(SettingsTest, NoFileGivesTheBuiltInDefaults) {
  const char* expected[] = {"c:\\_dat\\*.adb",
                            "c:\\_dat\\*.pdb",
                            "c:\\_dat\\*.ndb",
                            "c:\\_dat\\*.gdb",
                            "",
                            "",
                            "",
                            "",
                            "3",
                            "1"};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(line(n), expected[n]) << "line " << n;
}

TEST_F(SettingsTest, ADirectoryNamedLikeTheFileIsNoFile) {
  fs::create_directory(dir_ / kSettingsFileName);
  EXPECT_EQ(line(0), "c:\\_dat\\*.adb");
  EXPECT_EQ(line(9), "1");
}

// The settings are found as a DOS search finds plain files: a hidden or a system file is not.
TEST_F(SettingsTest, AHiddenOrSystemFileIsNoFile) {
#ifdef _WIN32
  const std::wstring path = (dir_ / kSettingsFileName).wstring();
  for (const DWORD attribute : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}}) {
    write_file("x\r\n");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute));
    EXPECT_EQ(line(0), "c:\\_dat\\*.adb") << "attributes " << attribute;
    EXPECT_EQ(line(9), "1") << "attributes " << attribute;
    // With the attribute gone the same bytes count again, so the attribute alone brought the
    // defaults.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(line(0), "x") << "the same file, plain again";
  }
#else
  GTEST_SKIP() << "hidden and system attributes are Windows file attributes";
#endif
}

TEST_F(SettingsTest, AnExistingFileTakesNoDefaults) {
  // Nine lines: line 9 is missing and reads as empty, so a build runs with the date option off.
  write_file("a\r\n\r\nc\r\n\r\n\r\n\r\n\r\n\r\n 3\r\n");
  EXPECT_EQ(line(0), "a");
  EXPECT_EQ(line(1), "") << "an empty line, not its default";
  EXPECT_EQ(line(8), " 3") << "with its blank";
  EXPECT_EQ(line(9), "");
  EXPECT_EQ(leading_number(line(8)), 3);
}

TEST_F(SettingsTest, LineBytesAndLineEnds) {
  struct Case {
    const char* what;
    std::string file;
    int line;
    std::string expected;
  };
  // A line ends at a line feed, together with a CR directly before it; a CR elsewhere is content.
  // Byte 255 matters because, held in a signed char, it equals EOF. Its literal is split since
  // \xFFb would be read as one longer hex escape. A line over 40 characters is cut but still
  // consumed to its end, so after 45 x's comes "next" and not the 5 left over.
  const Case cases[] = {
      {"last line without line end", "x\r\nlast", 1, "last"},
      {"byte 255 inside a line",
       std::string("a\xFF"
                   "b\r\nnext\r\n"),
       0,
       "a\xFF"
       "b"},
      {"byte 255 does not end the file", std::string("\xFF\r\nsecond\r\n"), 1, "second"},
      {"line feeds alone", "one\ntwo\nthree", 2, "three"},
      {"mixed line ends", "one\r\ntwo\nthree\r\n", 1, "two"},
      {"a lone CR belongs to the line", "a\rb\r\nc\r\n", 0, "a\rb"},
      {"a CR at the end of the file", "a\r\nb\r", 1, "b\r"},
      {"a zero byte belongs to the line", std::string("a\0b\r\n", 5), 0, std::string("a\0b", 3)},
      {"beyond the last line", "a\r\nb\r\n", 2, ""},
      {"cut to 40 characters", std::string(45, 'x') + "\r\nnext", 0, std::string(40, 'x')},
      {"exactly 40 characters", std::string(40, 'y') + "\r\n", 0, std::string(40, 'y')},
      {"the line after a long one", std::string(45, 'x') + "\r\nnext", 1, "next"},
  };
  for (const Case& c : cases) {
    write_file(c.file);
    EXPECT_EQ(line(c.line), c.expected) << c.what;
  }
}

// The build takes lines 8 and 9 by their leading number, the forms as they stand.
TEST(Settings, TheBuildAndTheFormsReadTheNumbersTheirOwnWay) {
  struct Case {
    const char* min_word_length;
    int build_length;
    const char* date_option;
    bool build_dates;
    bool box_checked;
  };
  // The build replaces lengths 0 and 1, and text without a number, by 3, but takes 25 as it is and
  // caps a huge number at INT_MAX. Dates are on for the build when the leading number is not zero,
  // so 2, -1 and a 1 after a blank all count; the form's box wants exactly the text 1.
  const Case cases[] = {
      {" 3", 3, "1", true, true},
      {" 1", 3, "0", false, false},
      {"0", 3, "", false, false},
      {" 9", 9, "2", true, false},
      {"25", 25, " 1", true, false},
      {"abc", 3, "x", false, false},
      {"99999999999", INT_MAX, "-1", true, false},
  };
  for (const Case& c : cases) {
    const Settings settings{{}, c.min_word_length, c.date_option};
    EXPECT_EQ(min_word_length(settings), c.build_length) << '"' << c.min_word_length << '"';
    EXPECT_EQ(date_option_on(settings), c.build_dates) << '"' << c.date_option << '"';
    EXPECT_EQ(date_box_checked(settings), c.box_checked) << '"' << c.date_option << '"';
  }
}

TEST(LeadingNumber, TakesBlanksSignAndDigits) {
  struct Case {
    const char* text;
    long expected;
  };
  // A sign counts only with a digit right behind it, so "- 4" gives 0. The last number exceeds a
  // 32-bit and a 64-bit long alike, so it ends at LONG_MAX with either size.
  const Case cases[] = {{" 3", 3},
                        {"10", 10},
                        {"\t 7x", 7},
                        {"-4", -4},
                        {"+5", 5},
                        {"abc", 0},
                        {"", 0},
                        {"- 4", 0},
                        {"0", 0},
                        {" 25", 25},
                        {"99999999999999999999999", LONG_MAX}};
  for (const Case& c : cases) EXPECT_EQ(leading_number(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(SettingsTest, WritesTenLinesWithCrLf) {
  const std::array<std::string, kPatternCount> patterns = {
      "c:\\_dat\\*.adb", "", "d:\\x\\?.gdb", "", "", "", "", "a:*.*"};
  write_settings(dir_, Settings{patterns, "5", "1"});
  EXPECT_EQ(file_bytes(),
            "c:\\_dat\\*.adb\r\n\r\nd:\\x\\?.gdb\r\n\r\n\r\n\r\n\r\na:*.*\r\n 5\r\n1\r\n");

  write_settings(dir_, Settings{patterns, "10", "0"});
  EXPECT_EQ(line(7), "a:*.*");
  EXPECT_EQ(line(8), "10");
  EXPECT_EQ(line(9), "0");
  EXPECT_EQ(line(1), "") << "an empty pattern reads back empty";

  write_settings(dir_, Settings{patterns, "4", "2"});
  EXPECT_EQ(line(9), "0") << "only \"1\" checks the forms' box, and so writes it on";
}

TEST_F(SettingsTest, MinimumWordLengthIsWrittenInTwoPlaces) {
  struct Case {
    const char* field;
    const char* line;
  };
  // The cases put the range a save keeps at 2 to 10; anything else is written as 3,
  // right-justified in two places. So 11 becomes 3 here, although the build accepts a 25 that
  // already stands in the file.
  const Case cases[] = {{"1", " 3"},  {"11", " 3"}, {"abc", " 3"}, {"", " 3"},  {"10", "10"},
                        {" 7", " 7"}, {"2", " 2"},  {"-5", " 3"},  {"4x", " 4"}};
  for (const Case& c : cases) {
    write_settings(dir_, Settings{{}, c.field, "1"});
    EXPECT_EQ(line(8), c.line) << "field \"" << c.field << '"';
  }
}

TEST_F(SettingsTest, PatternsStayOnTheirLines) {
  // A pattern cannot push the lines behind it down or past the length a reader takes.
  std::array<std::string, kPatternCount> patterns{};
  patterns[0] = "c:\\a\r\nc:\\b";
  patterns[1] = std::string(50, 'p');
  write_settings(dir_, Settings{patterns, "3", "1"});
  EXPECT_EQ(line(0), "c:\\a");
  EXPECT_EQ(line(1), std::string(40, 'p'));
  EXPECT_EQ(line(9), "1");
}

TEST_F(SettingsTest, ASaveThatCannotBeMadeSaysSoAndKeepsThePreviousFile) {
  const std::string previous = "a:\\*.adb\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n 7\r\n0\r\n";
  const fs::path temporary = dir_ / "palmdex~.cfg";
  struct Case {
    const char* what;
    void (*block)(const fs::path& temporary);
  };
  // A null block marks the missing folder, where nothing is prepared and there is no previous file
  // to compare. The directory at the temporary name holds another one, so a plain remove cannot
  // clear it out of the way.
  const Case cases[] = {
      // The temporary name cannot be created: the save stops before palmdex.cfg is touched.
      {"a directory at the temporary name",
       [](const fs::path& t) { fs::create_directories(t / "inside"); }},
      {"a missing folder", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = c.block == nullptr ? dir_ / "missing" : dir_;
    if (c.block != nullptr) {
      write_file(previous);
      c.block(temporary);
    }
    EXPECT_EQ(write_settings(dir, Settings{{"new"}, "3", "1"}), FileSave::failed);
    if (c.block != nullptr) {
      EXPECT_EQ(file_bytes(), previous);
    }
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    fs::remove_all(temporary);
  }
  // A file without write permission is protected, whoever saves (the owner, or root).
  write_file(previous);
  // On POSIX systems, renaming another file over this one would need write permission for the
  // folder only, and root passes permission checks altogether, so a refusal has to come from the
  // file's own permission bits.
  fs::permissions(dir_ / kSettingsFileName, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(write_settings(dir_, Settings{{"new"}, "3", "1"}), FileSave::failed);
  fs::permissions(dir_ / kSettingsFileName, fs::perms::owner_all);
  EXPECT_EQ(file_bytes(), previous);
}

TEST_F(SettingsTest, ASaveReplacesTheFileWholeAndLeavesNothingBeside) {
  write_file("old\r\n");
  // What a save that was stopped half way left at the temporary name is not kept.
  test::write_all(dir_ / "palmdex~.cfg", "half a");
  EXPECT_EQ(write_settings(dir_, Settings{{"new"}, "4", "1"}), FileSave::saved);
  EXPECT_EQ(file_bytes(), "new\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n 4\r\n1\r\n");
  // The whole listing is compared, so a leftover under any name would show, not only palmdex~.cfg.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{kSettingsFileName});
}

#ifndef _WIN32
TEST_F(SettingsTest, ALinkFifoOrDirectoryAtTheNameIsRefusedAndNothingIsWritten) {
  const fs::path settings = dir_ / kSettingsFileName;
  const fs::path users_file = dir_ / "letter.txt";
  struct Case {
    const char* what;
    void (*make)(const fs::path& settings, const fs::path& users_file);
  };
  const Case cases[] = {
      {"a link to a user's file",
       [](const fs::path& s, const fs::path& u) { fs::create_symlink(u, s); }},
      {"a dangling link",
       [](const fs::path& s, const fs::path& u) { fs::create_symlink(u.string() + ".gone", s); }},
      {"a FIFO",
       [](const fs::path& s, const fs::path&) { ASSERT_EQ(::mkfifo(s.c_str(), 0666), 0); }},
      {"a directory", [](const fs::path& s, const fs::path&) { fs::create_directory(s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_all(users_file, "Dear palmtop,\n");
    c.make(settings, users_file);
    // Opening a FIFO for writing normally blocks until a reader opens it, so a save that opened
    // the name unchecked would hang here; the deadline then ends the test program.
    const FileSave outcome = test::within_seconds(10, c.what, [&] {
      return write_settings(dir_, Settings{{"x"}, "3", "1"});
    });
    EXPECT_EQ(outcome, FileSave::not_a_file);
    EXPECT_EQ(test::read_all(users_file), "Dear palmtop,\n");
    EXPECT_FALSE(fs::exists(users_file.string() + ".gone"));
    // symlink_status looks at the link itself, whereas a check that followed it would report on
    // the target and miss a dangling link.
    EXPECT_NE(fs::symlink_status(settings).type(), fs::file_type::regular) << "left in place";
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "palmdex~.cfg")));
    fs::remove_all(settings);
  }
}

TEST_F(SettingsTest, ReadsNoFurtherThanTenLongLines) {
  // Past the limit the file counts as ended: line 1 here begins beyond it.
  write_file(std::string(kSettingsReadLimit + 10, 'a') + "\r\nsecond\r\n");
  EXPECT_EQ(line(0), std::string(kSettingMaxLength, 'a'));
  EXPECT_EQ(line(1), "");
  // A name that leads to a file without end (the process's page map reads as hundreds of
  // gigabytes) is read as far as the limit, at once.
  if (!fs::exists("/proc/self/pagemap")) GTEST_SKIP() << "no /proc/self/pagemap here";
  fs::remove(dir_ / kSettingsFileName);
  fs::create_symlink("/proc/self/pagemap", dir_ / kSettingsFileName);
  test::within_seconds(20, "reading a settings file that links into /proc",
                       [&] { return read_settings(dir_); });
}
#endif

}  // namespace
}  // namespace palmdex
