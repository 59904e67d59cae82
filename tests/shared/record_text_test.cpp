/*
 * Pins down the exact bytes of the text form of records: a 34-byte block header, the texts, then
 * the end mark &@. The header, the shortened file name and the application names come from plain
 * functions, checked against literal results. The writer runs on a real binary file that the
 * fixture opens before and deletes after a test; blocks are written first and the whole file is
 * then compared. Those expected files are built with format_block_header, so they rely on the
 * header tests for the header's layout.
 */
#include "shared/record_text.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/file.h"

namespace palmdex {
namespace {

TEST(BlockHeader, FieldsAreRightJustified) {
  // The title fills 20 places, the code one and the file name 13, so Dentist (7 characters) gets
  // 13 blanks in front and APPT.ADB (8) gets 5.
  const std::string header = format_block_header("Dentist", kAppointmentCode, "APPT.ADB");
  EXPECT_EQ(header, std::string(13, ' ') + "Dentist" + "0" + std::string(5, ' ') + "APPT.ADB");
}

TEST(BlockHeader, IsAlwaysThirtyFourBytes) {
  struct Case {
    const char* what;
    std::string title;
    std::string file_name;
    std::string expected;
  };
  // The zero-byte title needs its explicit length 5: built from the bare literal, the string would
  // already end at ab.
  const Case cases[] = {
      {"title cut to 20", "abcdefghijklmnopqrstuvwxyz", "A.GDB",
       "abcdefghijklmnopqrst3        A.GDB"},
      {"empty title", "", "A.GDB", std::string(20, ' ') + "3        A.GDB"},
      {"8.3 name has one blank in front", "t", "ABCDEFGH.GDB",
       std::string(19, ' ') + "t3 ABCDEFGH.GDB"},
      {"long name keeps its extension", "t", "addresses-2024.gdb",
       std::string(19, ' ') + "t3 addresse.gdb"},
      {"a title stops at a zero byte", std::string("ab\0cd", 5), "A.GDB",
       std::string(18, ' ') + "ab3        A.GDB"},
  };
  for (const Case& c : cases) {
    const std::string header = format_block_header(c.title, kDatabaseCode, c.file_name);
    EXPECT_EQ(header.size(), kBlockHeaderSize) << c.what;
    EXPECT_EQ(header, c.expected) << c.what;
  }
}

TEST(HeaderFileName, ShortensLongNamesKeepingTheExtension) {
  struct Case {
    const char* found;
    const char* expected;
  };
  // The limit is 12 characters, dot included. The extension takes its share first and the stem
  // gets the rest: archive.tar.gdb keeps .gdb and the 8 characters "archive.", which puts two dots
  // in a row.
  const Case cases[] = {
      {"APPT.ADB", "APPT.ADB"},
      {"ABCDEFGH.GDB", "ABCDEFGH.GDB"},   // 12 characters stand as they are
      {"ABCDEFGHI.GDB", "ABCDEFGH.GDB"},  // 13: one stem character less
      {"my phone book.pdb", "my phone.pdb"},
      {"notes.longext", "note.longext"},  // the extension stays whole, the stem shrinks
      {"n.averyveryverylongextension", "n.averyveryv"},  // one stem character stays
      {"averyverylongnamewithoutdot", "averyverylon"},
      {"archive.tar.gdb", "archive..gdb"},  // only the last extension counts
  };
  for (const Case& c : cases) {
    const std::string name = header_file_name(c.found);
    EXPECT_EQ(name, c.expected) << c.found;
    EXPECT_LE(name.size(), 12u) << c.found;
  }
}

TEST(ApplicationNames, WindowsTable) {
  struct Case {
    char code;
    const char* windows;
  };
  const Case cases[] = {{'0', "Appointment"}, {'1', "Phone book"}, {'2', "Notetaker"},
                        {'3', "Database"},    {'4', ""},           {' ', ""}};
  for (const Case& c : cases) EXPECT_EQ(windows_application_name(c.code), c.windows) << c.code;
}

// Writes blocks through a RecordTextWriter into a real file and returns its bytes.
class RecordTextWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = open_file("record_text_writer.xdb", "w+b");
    ASSERT_TRUE(file_);
  }
  void TearDown() override {
    file_.reset();
    std::filesystem::remove("record_text_writer.xdb");
  }
  std::string contents() {
    // Buffered output has to reach the file before its size is taken, and C requires a flush or a
    // seek between writing and reading one stream.
    std::fflush(file_.get());
    const std::int64_t size = file_size(file_.get());
    std::string bytes(static_cast<std::size_t>(size), '\0');
    seek_to(file_.get(), 0);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file_.get()), bytes.size());
    return bytes;
  }

  File file_;
};

TEST_F(RecordTextWriterTest, BlocksFollowEachOtherWithNothingBetween) {
  RecordTextWriter writer(file_.get());
  writer.write_header("One", kPhoneBookCode, "ADDR.PDB");
  writer.write_text("Smith\n");
  writer.write_text(std::string("a\0b\n", 4));
  writer.write_end_mark();
  writer.write_header("", kNoteTakerCode, "MEMO.NDB");
  writer.write_end_mark();
  EXPECT_EQ(contents(), format_block_header("One", '1', "ADDR.PDB") + "Smith\n" +
                            std::string("a\0b\n", 4) + "&@" +
                            format_block_header("", '2', "MEMO.NDB") + "&@");
}

// Only an @ directly after an & changes, to #. The writer carries the last byte from one
// write_text to the next, so "tail &" and "@x" give &#x, while a blank between the two characters
// breaks the pair. A new block starts without that memory.
TEST_F(RecordTextWriterTest, AnEndMarkInsideATextIsDefused) {
  RecordTextWriter writer(file_.get());
  writer.write_header("t", kDatabaseCode, "A.GDB");
  writer.write_text("R&D @home &@ and &&@");
  writer.write_text("tail &");  // the pair may be split over two texts
  writer.write_text("@x");
  writer.write_text("& ");
  writer.write_text("@ no pair");
  writer.write_text("ends with &");
  writer.write_end_mark();  // a text's trailing '&' leaves the end mark as it is
  writer.write_header("u", kDatabaseCode, "A.GDB");
  writer.write_text("@ starts the next block");  // the last byte does not carry over
  writer.write_end_mark();

  const std::string expected = format_block_header("t", '3', "A.GDB") +
                               "R&D @home &# and &&#tail &#x& @ no pairends with &&@" +
                               format_block_header("u", '3', "A.GDB") + "@ starts the next block&@";
  EXPECT_EQ(contents(), expected);
}

}  // namespace
}  // namespace palmdex
