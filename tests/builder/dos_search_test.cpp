/*
 * Checks the search for files by DOS patterns in two stages. Tables of cases first drive the
 * string functions that split a pattern, match a name, take its extension and order two names. The
 * fixture then lays out real files in a scratch directory and runs find_dos_files over them, with
 * options_ giving the working directory and the drive map. A test creates its files, and where
 * needed its drive entries, before it searches.
 */
#include "builder/dos_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capture_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace palmdex {
namespace {

namespace fs = std::filesystem;

// In every row, drive, directory and name joined together give the pattern back. The directory
// keeps its closing separator, so an empty one means the pattern had none, as in "C:*.gdb", and
// both slashes count as separators.
TEST(SplitDosPath, DriveDirectoryAndName) {
  struct Case {
    const char* pattern;
    const char* drive;
    const char* directory;
    const char* name;
  };
  const Case cases[] = {
      {"c:\\_dat\\*.adb", "c:", "\\_dat\\", "*.adb"},
      {"C:*.gdb", "C:", "", "*.gdb"},
      {"*.gdb", "", "", "*.gdb"},
      {"data\\sub\\x?.ndb", "", "data\\sub\\", "x?.ndb"},
      {"d:/home/me/*.*", "d:", "/home/me/", "*.*"},
      {"a:\\mixed/dirs\\f.pdb", "a:", "\\mixed/dirs\\", "f.pdb"},
      {"c:\\_dat\\", "c:", "\\_dat\\", ""},
      {"1:\\x", "", "1:\\", "x"},  // only a letter makes a drive
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    const DosPath split = split_dos_path(c.pattern);
    EXPECT_EQ(split.drive, c.drive) << c.pattern;
    EXPECT_EQ(split.directory, c.directory) << c.pattern;
    EXPECT_EQ(split.name, c.name) << c.pattern;
  }
}

// Name and extension are matched as separate parts. In "a?c.gdb" on "AC.GDB" the '?' takes the C
// and nothing is left for the 'c', so it fails; in "a?.gdb" on "A.GDB" the '?' stands at the end
// of its part and may stay empty.
TEST(DosNameMatches, WildcardRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.adb", "APPT.ADB", true},  // case does not matter
      {"*.ADB", "appt.adb", true},
      {"*.adb", "APPT.ADBX", false},  // the extension must end where the pattern's does
      {"*.adb", "APPT", false},
      {"*.*", "APPT.ADB", true},
      {"*.*", "README", true},  // "*.*" also finds names without a dot
      {"*", "README", true},
      {"*", "APPT.ADB", false},  // no extension in the pattern: only names without one
      {"*.", "README", true},
      {"*.", "APPT.ADB", false},
      {"a?pt.adb", "APPT.ADB", true},
      {"a?.gdb", "A.GDB", true},  // '?' also takes no character, as in 8.3 matching
      {"a??.gdb", "AB.GDB", true},
      {"a?c.gdb", "AC.GDB", false},  // but a character behind it must still be there
      {"a?.gdb", "ABC.GDB", false},
      {"*.?db", "X.ADB", true},
      {"*.?db", "X.DB", false},
      {"*.a*", "X.ADB", true},
      {"*.a*", "X.A", true},
      {"ab*", "ABCDEFGH", true},
      {"ab*x.gdb", "ABC.GDB", true},  // anything behind '*' in its part is ignored
      {"*b.gdb", "XYZ.GDB", true},
      {"appt.adb", "APPT.ADB", true},
      {"appt.adb", "APPT2.ADB", false},
      {"*.gdb", "archive.tar.gdb", true},      // the last dot separates the extension
      {"m\x81ller.*", "M\x81LLER.GDB", true},  // bytes above 127 compare as they are
      {"", "A.GDB", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.matches)
        << '"' << c.pattern << "\" on \"" << c.name << '"';
  }
}

// The dot is not part of the result and the case is kept. A name without a dot and one that ends
// in a dot both give an empty extension.
TEST(NameExtension, AfterTheLastDot) {
  EXPECT_EQ(name_extension("APPT.ADB"), "ADB");
  EXPECT_EQ(name_extension("a.b.gdb"), "gdb");
  EXPECT_EQ(name_extension("README"), "");
  EXPECT_EQ(name_extension("TRAIL."), "");
}

TEST(DosNameLess, IgnoresCaseThenBytes) {
  std::vector<std::string> names = {"b.gdb", "A.GDB", "a.gdb", "C.gdb", "ab.gdb", "_x.gdb"};
  // "A.GDB" and "a.gdb" are equal in upper case, so the byte comparison must decide, with 'A'
  // (41h) before 'a' (61h). Without that tie-break their order would be open, since std::sort is
  // not stable.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return dos_name_less(a, b); });
  // '.' (2Eh) sorts before letters, '_' (5Fh) after capitals: the comparison is of upper case.
  EXPECT_EQ(names,
            (std::vector<std::string>{"A.GDB", "a.gdb", "ab.gdb", "b.gdb", "C.gdb", "_x.gdb"}));
}

// A scratch directory per test with a few files and folders.
class FindDosFilesTest : public ::testing::Test {
 protected:
  // Only the working directory is made here; deeper folders such as "data" come into being when a
  // test touches a file in them.
  void SetUp() override {
    fs::create_directories(root_ / "work");
    options_.working_dir = root_ / "work";
  }

  void touch(const fs::path& path) { test::write_all(path, "x"); }
  // Keeps the order in which the search returned the files, so comparing with a list also checks
  // the sorting.
  std::vector<std::string> names(std::string_view pattern) {
    std::vector<std::string> found;
    for (const FoundFile& f : find_dos_files(log_, pattern, options_)) found.push_back(f.name);
    return found;
  }

  // Must be declared before root_, whose initializer asks it for the path.
  test::ScratchDir scratch_{"dos_search_"};
  fs::path root_ = scratch_.path();
  BuildOptions options_;
  test::CaptureLog log_;
};

TEST_F(FindDosFilesTest, PlainFilesInNameOrder) {
  for (const char* name : {"zeta.gdb", "Alpha.GDB", "beta.gdb", "MEMO.NDB", "notes.txt"}) {
    touch(root_ / "work" / "data" / name);
  }
  fs::create_directories(root_ / "work" / "data" / "folder.gdb");  // a directory is not found
  EXPECT_EQ(names("data\\*.gdb"), (std::vector<std::string>{"Alpha.GDB", "beta.gdb", "zeta.gdb"}));
  // The folder matches "*.*" as well, so a count of 5 shows that it was left out.
  EXPECT_EQ(names("data/*.*").size(), 5u);
  // The name comes back as the directory spells it, not as the pattern does.
  EXPECT_EQ(names("data\\memo.ndb"), (std::vector<std::string>{"MEMO.NDB"}));

  const std::vector<FoundFile> found = find_dos_files(log_, "data\\b*.gdb", options_);
  ASSERT_EQ(found.size(), 1u);
  // Compares which file the paths lead to, since the search may spell the path differently.
  EXPECT_TRUE(fs::equivalent(found[0].path, root_ / "work" / "data" / "beta.gdb"));
}

TEST_F(FindDosFilesTest, HiddenAndSystemFilesAreNotFound) {
#ifdef _WIN32
  for (const char* name : {"hidden.gdb", "system.gdb", "plain.gdb"}) touch(root_ / "work" / name);
  ASSERT_TRUE(SetFileAttributesW((root_ / "work" / "hidden.gdb").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW((root_ / "work" / "system.gdb").c_str(), FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(names("*.gdb"), (std::vector<std::string>{"plain.gdb"}));
  for (const char* name : {"hidden.gdb", "system.gdb"}) {
    SetFileAttributesW((root_ / "work" / name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
#else
  GTEST_SKIP() << "hidden and system attributes are Windows file attributes (dot files: below)";
#endif
}

// The last check finds a.gdb in the same directory, which shows that the empty results before it
// come from the patterns and not from a missing file.
TEST_F(FindDosFilesTest, NothingFoundIsNoError) {
  touch(root_ / "work" / "a.gdb");
  EXPECT_TRUE(names("").empty());
  EXPECT_TRUE(names("*.adb").empty());
  EXPECT_TRUE(names("missing\\*.gdb").empty());
  EXPECT_TRUE(names("a.gdb\\*.*").empty()) << "a file taken as a directory";
  EXPECT_EQ(names("*.gdb"), (std::vector<std::string>{"a.gdb"})) << "bare names: working dir";
}

TEST_F(FindDosFilesTest, AbsoluteHostDirectory) {
  touch(root_ / "elsewhere" / "x.gdb");
  const std::u8string dir = (root_ / "elsewhere").u8string();
  // In C++20 u8string() returns char8_t characters, which do not convert to std::string, so the
  // bytes are copied one by one. The pattern is thus the directory in UTF-8. The folder lies
  // beside "work", so a search that stayed in the working directory would miss the file.
  const std::string pattern = std::string(dir.begin(), dir.end()) + "/*.gdb";
  const std::vector<FoundFile> found = find_dos_files(log_, pattern, options_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "x.gdb");
  EXPECT_TRUE(fs::equivalent(found[0].path, root_ / "elsewhere" / "x.gdb"));
}

TEST_F(FindDosFilesTest, DriveLettersGoThroughTheDriveMap) {
  if (host_has_drive_letters()) GTEST_SKIP() << "this host resolves drive letters itself";
  touch(root_ / "c" / "_dat" / "APPT.ADB");
  touch(root_ / "c" / "top.adb");
  touch(root_ / "c" / "_dat" / ".hidden.adb");  // dot files count as hidden
  // The one entry under the capital letter must serve "c:" and "C:" alike. The pattern
  // "c:_dat\\*.adb", without a separator behind the drive, also starts at the mapped directory.
  options_.drives['C'] = root_ / "c";
  std::vector<std::string> unmapped;
  options_.unmapped_drive = [&](std::string_view pattern) { unmapped.emplace_back(pattern); };

  EXPECT_EQ(names("c:\\_dat\\*.adb"), (std::vector<std::string>{"APPT.ADB"}));
  EXPECT_EQ(names("C:/_dat/*.adb"), (std::vector<std::string>{"APPT.ADB"}));
  EXPECT_EQ(names("c:_dat\\*.adb"), (std::vector<std::string>{"APPT.ADB"}));
  EXPECT_EQ(names("c:*.adb"), (std::vector<std::string>{"top.adb"}));
  EXPECT_TRUE(unmapped.empty());

  // A drive without an entry gives an empty result and one call with the whole pattern, not an
  // exception.
  EXPECT_TRUE(names("d:\\_dat\\*.adb").empty());
  EXPECT_EQ(unmapped, (std::vector<std::string>{"d:\\_dat\\*.adb"}));
}

}  // namespace
}  // namespace palmdex
