// The exporters and a whole build over database files that this project did not write (the
// folder beside the clone; absent on most clones, and then these tests are skipped).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "builder/build.h"
#include "shared/ascii.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "shared/settings.h"
#include "tests/builder/db_fixture_helpers.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
using test::block;
using test::Export;

const fs::path kRealData = PALMDEX_REALDATA_DIR;

#define REQUIRE_REALDATA()                                                               \
  if (!fs::exists(kRealData / "test.gdb")) {                                             \
    GTEST_SKIP() << "the real database files are not present in " << kRealData.string(); \
  }

const char* const kRadio[] = {
    "Alpha",  "Bravo", "Charlie", "Delta",  "Echo",    "Foxtrot", "Gecko",  "Hotel",  "Indigo",
    "Juliet", "Kilo",  "Lima",    "Mexico", "Nancy",   "Opera",   "Papa",   "Quebec", "Romeo",
    "Sierra", "Tango", "United",  "Victor", "Whiskey", "X-Ray",   "Yankee", "Zebra"};

// One text field "name"; 26 records stored out of order, exported in slot (record number)
// order; the two field-definition slots behind the first are deleted and so not counted.
std::string radio_blocks() {
  std::string out;
  for (const char* name : kRadio) out += block(name, '3', "RADIO.GDB", std::string(name) + "\n");
  return out;
}

// Text, category, number, then radio buttons, check boxes, group and label (no value), the
// date bytes 98,5,27, the time 1311 minutes and note 0.
std::string test_gdb_blocks() {
  return block("Text", '3', "test.gdb",
               "Text\nC1\n4711\n28.06.1998\n21:51\nThis note contains no information\n");
}

// Three appointments (flags 87h, 87h, 81h) and three to-dos (14h, 14h, 10h: the first date),
// of July 1993; "Call Dentist" links note 0, which stands in front of the data records.
std::string appt_blocks() {
  return block("Hello there 930702", '0', "APPT.ADB", "Hello there ") +
         block("Call Dentist930702", '0', "APPT.ADB", "Call Dentist 113 Jolly lane") +
         block("See somebody930704", '0', "APPT.ADB", "See somebody about something Fredville") +
         block("Get Horse bo930705", '0', "APPT.ADB", "Get Horse book ") +
         block("Upload Chord930705", '0', "APPT.ADB", "Upload Chord Magic ") +
         block("No carry ove930707", '0', "APPT.ADB", "No carry over ");
}

TEST(RealData, EachFileExportsTheBlocksItsBytesPrescribe) {
  REQUIRE_REALDATA();
  struct Case {
    const char* file;
    Export which;
    char code;
    std::string output;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"test.gdb", Export::database, '3', test_gdb_blocks(), ". "},
      {"RADIO.GDB", Export::database, '3', radio_blocks(), ". "},
      {"leer.ndb", Export::database, '2', "", ""},                 // type-first 11 and 12 are equal
      {"APPT.ADB", Export::appointments, '0', appt_blocks(), ""},  // no entry is a 30th record
  };
  for (const Case& c : cases) {
    const auto result = test::run_export_file(kRealData / c.file, c.which, c.code, c.file);
    EXPECT_EQ(result.error, std::nullopt) << c.file << result.log;
    EXPECT_EQ(result.output, c.output) << c.file;
    EXPECT_EQ(result.log, c.log) << c.file;
    EXPECT_TRUE(result.diagnostics.empty()) << c.file << ": " << result.diagnostics.front();
  }
}

// Debian's lx-gdb reads the same files independently: every text value it prints for a general
// database must stand as a line of that record's block.
TEST(RealData, TextValuesAgreeWithAnIndependentReader) {
  REQUIRE_REALDATA();
  if (!fs::exists("/usr/bin/gdbdump")) GTEST_SKIP() << "gdbdump (Debian package lx-gdb) is absent";
  for (const char* file : {"test.gdb", "RADIO.GDB"}) {
    const std::string command = "/usr/bin/gdbdump '" + (kRealData / file).string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> rows;
    std::string row;
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
      if (c == '\n') {
        rows.push_back(row);
        row.clear();
      } else if (c != '\r') {
        row.push_back(static_cast<char>(c));
      }
    }
    pclose(pipe);
    // A Windows build under Wine sees the file but cannot start a host program.
    if (rows.empty()) GTEST_SKIP() << "gdbdump could not be run on this host";
    ASSERT_GE(rows.size(), 2u) << file;
    const auto result = test::run_export_file(kRealData / file, Export::database, '3', file);
    std::size_t checked = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {  // row 0 names the fields
      // Quoted values, as gdbdump prints texts; numbers are printed bare.
      std::size_t at = 0;
      while ((at = rows[r].find('"', at)) != std::string::npos) {
        const std::size_t end = rows[r].find('"', at + 1);
        ASSERT_NE(end, std::string::npos);
        const std::string value = rows[r].substr(at + 1, end - at - 1);
        if (!value.empty()) {
          EXPECT_NE(result.output.find(value + "\n"), std::string::npos) << file << ": " << value;
          ++checked;
        }
        at = end + 1;
      }
    }
    EXPECT_GT(checked, 0u) << file;
  }
}

// A whole build over the four files: the record text file is their blocks in scan order, and
// every word the index holds for them points at that word in the record text file.
TEST(RealData, BuildIndexesTheirWords) {
  REQUIRE_REALDATA();
  const fs::path dir = fs::absolute("realdata_build");
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* file : {"test.gdb", "leer.ndb", "RADIO.GDB", "APPT.ADB"}) {
    fs::copy_file(kRealData / file, dir / file);
    // The originals are read-only; so would be the copies, and Windows refuses to remove a
    // read-only file, so that the next run could not clear the folder.
    fs::permissions(dir / file, fs::perms::owner_write, fs::perm_options::add);
  }
  write_settings(dir, Settings{{"*.adb", "*.pdb", "*.ndb", "RADIO.GDB", "test.gdb"}, "3", "1"});

  test::CaptureLog log;
  BuildOptions options;
  options.working_dir = dir;
  ASSERT_NO_THROW(run_build(log, options)) << log.text;
  EXPECT_NE(log.text.find("\nScan APPT.ADB \nScan leer.ndb \nScan RADIO.GDB . \nScan test.gdb . "),
            std::string::npos)
      << log.text;
  EXPECT_TRUE(log.text.ends_with("\nReady ")) << log.text;

  const test::Bytes text_bytes = test::read_bytes(dir / kRecordTextFileName);
  const std::string text(text_bytes.begin(), text_bytes.end());
  EXPECT_EQ(text, appt_blocks() + radio_blocks() + test_gdb_blocks());

  const test::Bytes index = test::read_bytes(dir / kWordIndexFileName);
  ASSERT_EQ(index.size() % kEntrySize, 0u);
  std::map<std::string, std::string> title_of;  // word -> title of its first block
  std::map<std::string, std::string> found_as;  // word -> the text at its first word offset
  for (std::size_t at = 0; at < index.size(); at += kEntrySize) {
    const IndexEntry entry =
        decode_entry(std::span<const unsigned char, kEntrySize>(index.data() + at, kEntrySize));
    std::string word(entry.word_view());
    // Words of appointments carry their date behind a blank (the date option is on).
    word.erase(std::min(word.find(' '), word.size()));
    ASSERT_LT(entry.word_offset, text.size()) << word;
    ASSERT_LE(entry.block_offset + kBlockHeaderSize, entry.word_offset) << word;
    std::string title = text.substr(entry.block_offset, kTitleWidth);
    title.erase(0, title.find_first_not_of(' '));
    title_of.emplace(word, title);
    std::string there = text.substr(entry.word_offset, word.size());
    for (char& c : there) c = ascii_upper(c);
    found_as.emplace(word, there);
  }
  const std::map<std::string, std::string> expected = {
      {"JOLLY", "Call Dentist930702"},
      {"FREDVILLE", "See somebody930704"},
      {"HORSE", "Get Horse bo930705"},
      {"ALPHA", "Alpha"},
      {"ZEBRA", "Zebra"},
      {"INFORMATION", "Text"},
      {"CONTAINS", "Text"},
  };
  for (const auto& [word, title] : expected) {
    ASSERT_TRUE(title_of.contains(word)) << word;
    EXPECT_EQ(title_of[word], title) << word;
    EXPECT_EQ(found_as[word], word);
  }
}

}  // namespace
}  // namespace palmdex
