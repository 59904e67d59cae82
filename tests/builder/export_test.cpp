// The generic and the appointment export over small images: whole blocks compared byte for
// byte, progress marks, and files whose offsets and lengths cannot be trusted.
#include <gtest/gtest.h>

#include <functional>

#include "builder/db_file.h"
#include "builder/exporters.h"
#include "tests/builder/db_fixture_helpers.h"
#include "tools/dbwriter/db_writer.h"

namespace palmdex {
namespace {

using test::appointment_data;
using test::AppointmentData;
using test::block;
using test::Bytes;
using test::bytes_of;
using test::cat;
using test::data_record;
using test::DbImage;
using test::Export;
using test::le16;
using test::raw_slot;
using test::run_export;
using test::text_slot;

// Field type numbers, stored as the first byte of a definition. In the data record a text takes
// two bytes (the offset of its characters), a time two (minutes), a date three (years since 1900,
// then month and day counted from 0) and a note link two (the note's number). The data offsets
// given to add_field must add up these widths.
constexpr std::uint8_t kText = 2;
constexpr std::uint8_t kTime = 7;
constexpr std::uint8_t kDate = 8;
constexpr std::uint8_t kNoteLink = 10;

// The code and the file name return in every block header, so they must stay the same as those in
// generic_block.
test::ExportResult export_generic(const DbImage& image) {
  return run_export(image.build(), Export::database, '3', "TEST.GDB");
}

std::string generic_block(std::string_view title, std::string_view text) {
  return block(title, '3', "TEST.GDB", text);
}

// ---------------------------------------------------------------------------------------------
// Generic export

TEST(ExportDatabase, WritesEveryFieldTypeInDefinitionOrder) {
  DbImage image;
  // The offsets follow from the widths of the fields in front: 0, then 2, 4, 7 and 9. They must
  // agree with the order of the slots given to data_record below.
  image.add_field(kText, 0, "Name");
  image.add_field(kTime, 2, "Time");
  image.add_field(kDate, 4, "Date");
  image.add_field(kNoteLink, 7, "Note");
  image.add_field(kText, 9, "Place");
  // The first record of type 9, so it gets number 0, which is the link stored in the data record.
  image.add(9, bytes_of("Bring papers\r\nand pen"));
  image.add(11, data_record({text_slot("Dentist"), raw_slot(le16(605)), raw_slot({95, 2, 4}),
                             raw_slot(le16(0)), text_slot("Room 5")}));
  const auto result = export_generic(image);
  EXPECT_EQ(result.error, std::nullopt) << result.log;
  EXPECT_EQ(
      result.output,
      generic_block("Dentist", "Dentist\n10:05\n05.03.1995\nBring papers\r\nand pen\nRoom 5\n"));
  // One mark, for data slot 0.
  EXPECT_EQ(result.log, ". ");
  EXPECT_TRUE(result.diagnostics.empty());
}

// Times are signed minutes divided by 60. FFFFh is -1, which gives hour 0 and remainder -1,
// written "00:-1"; -61 gives -1 for both. Hours are not wrapped at 24, so 6000 minutes are
// "100:00". Dates add 1 to day and month and 1900 to the year without a range check: 255, 255, 255
// becomes day 256, month 256, year 2155.
TEST(ExportDatabase, FormatsTimesAndDates) {
  struct Case {
    std::uint8_t field_type;
    Bytes value;
    const char* written;
  };
  const std::vector<Case> cases = {
      {kTime, le16(605), "10:05\n"},
      {kTime, le16(0), "00:00\n"},
      {kTime, le16(0xFFFF), "00:-1\n"},  // -1: the remainder keeps its sign
      {kTime, le16(static_cast<std::uint16_t>(-61)), "-1:-1\n"},
      {kTime, le16(1439), "23:59\n"},
      {kTime, le16(6000), "100:00\n"},
      {kDate, {95, 2, 4}, "05.03.1995\n"},
      {kDate, {130, 0, 0}, "01.01.2030\n"},
      {kDate, {0, 11, 30}, "31.12.1900\n"},
      {kDate, {255, 255, 255}, "256.256.2155\n"},  // the palmtop's "no date"
  };
  for (const Case& c : cases) {
    DbImage image;
    image.add_field(kText, 0);
    image.add_field(c.field_type, 2);
    image.add(11, data_record({text_slot("X"), raw_slot(c.value)}));
    EXPECT_EQ(export_generic(image).output, generic_block("X", std::string("X\n") + c.written))
        << c.written;
  }
}

// The cut concerns the title alone; the text keeps the whole value. An empty first text still
// supplies the title, so the second text does not step in for it.
TEST(ExportDatabase, TitleIsTheFirstTextFieldCutToTwentyCharacters) {
  struct Case {
    std::string first;
    std::string title;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"", "", "second\n"},  // empty first text: 20 blanks and no line feed for it
      {"Exactly twenty chars", "Exactly twenty chars", "Exactly twenty chars\nsecond\n"},
      {"Twenty-five characters..", "Twenty-five characte", "Twenty-five characters..\nsecond\n"},
  };
  for (const Case& c : cases) {
    DbImage image;
    image.add_field(kText, 0);
    image.add_field(kText, 2);
    image.add(11, data_record({text_slot(c.first), text_slot("second")}));
    EXPECT_EQ(export_generic(image).output, generic_block(c.title, c.text)) << c.first;
  }
}

// The block header holds the title and stands in front of all values, so the exporter has to find
// the first text field before it writes the time and the note that precede it.
TEST(ExportDatabase, HeaderComesFirstWhenOtherFieldsPrecedeTheFirstText) {
  DbImage image;
  image.add_field(kTime, 0);
  image.add_field(kNoteLink, 2);
  image.add_field(kText, 4);
  image.add(9, bytes_of("note"));
  image.add(11, data_record({raw_slot(le16(90)), raw_slot(le16(0)), text_slot("Title")}));
  EXPECT_EQ(export_generic(image).output, generic_block("Title", "01:30\nnote\nTitle\n"));

  // Without a text field the title is 20 blanks, and the values are written all the same.
  DbImage no_text;
  no_text.add_field(kDate, 0);
  no_text.add(11, data_record({raw_slot({95, 2, 4})}));
  EXPECT_EQ(export_generic(no_text).output, generic_block("", "05.03.1995\n"));
}

// All of these fields point at offset 0, where the text field finds its value. If one of them were
// written as a value, it would show up behind "Only". Type 200 stands for numbers beyond the range
// of the others.
TEST(ExportDatabase, FieldsWithoutValuesWriteNothing) {
  DbImage image;
  image.add_field(kText, 0);
  for (int type : {0, 1, 9, 11, 12, 13, 14, 200}) image.add_field(std::uint8_t(type), 0);
  image.add(11, data_record({text_slot("Only")}));
  EXPECT_EQ(export_generic(image).output, generic_block("Only", "Only\n"));
}

TEST(ExportDatabase, OneBlockPerFilledSlotAndAMarkAtEveryThirtiethSlot) {
  DbImage image;
  image.add_field(kText, 0);
  // The slots are numbered 0 to 60, and a mark would fall due at 0, 30 and 60. The empty one is at
  // 30, so the log shows whether a slot without a record still earns its mark. It also uses up
  // number 30, which keeps the later numbers equal to i.
  for (int i = 0; i < 61; ++i) {
    if (i == 30) {
      image.add_empty_slot(11);  // no block and no mark at slot 30
    } else {
      image.add(11, data_record({text_slot("R" + std::to_string(i))}));
    }
  }
  const auto result = export_generic(image);
  EXPECT_EQ(result.log, ". . ");  // slots 0 and 60
  std::string expected;
  for (int i = 0; i < 61; ++i) {
    if (i != 30) expected += generic_block("R" + std::to_string(i), "R" + std::to_string(i) + "\n");
  }
  EXPECT_EQ(result.output, expected);

  // With no data slots at all, the run writes neither a block nor a mark.
  DbImage empty;
  empty.add_field(kText, 0);
  const auto nothing = export_generic(empty);
  EXPECT_EQ(nothing.output, "");
  EXPECT_EQ(nothing.log, "");
}

TEST(ExportDatabase, DataRecordOfAnotherTypeIsDiagnosedAndExported) {
  DbImage image;
  image.add_field(kText, 0);
  image.add(11, data_record({text_slot("Odd")}));
  Bytes bytes = image.build();
  // The data record stands behind the header record and the field definition.
  const std::size_t data_at = 4 + 25 + 33;
  // Makes sure that the computed position, byte 62, is the type byte of the data record before it
  // is changed.
  ASSERT_EQ(bytes[data_at], 11);
  // Only the record's own header changes. The lookup table still lists it under type 11, so the
  // export reaches it, reports the mismatch and goes on.
  bytes[data_at] = 5;
  const auto result = run_export(bytes, Export::database);
  EXPECT_EQ(result.output, generic_block("Odd", "Odd\n"));
  EXPECT_EQ(result.diagnostics, std::vector<std::string>{"Expected record type 11, got 5"});
}

TEST(ExportDatabase, NotesAreCopiedWholeOrNotAtAll) {
  struct Case {
    const char* what;
    std::uint16_t link;
    std::string written;
  };
  // Notes 0..2 exist; slot 3 is empty.
  const std::vector<Case> cases = {
      {"no note", 0xFFFF, ""},
      {"note of length 6", 0, "\n"},
      {"zero bytes kept", 1, std::string("a\0b\0", 4) + "\n"},
      {"another", 2, "third\n"},
      {"empty slot", 3, ""},
      {"beyond the note slots", 4, ""},
      {"far beyond", 0xFFFE, ""},
  };
  // A note record of length 6 is a header without data: it exists, so its line feed is written. A
  // slot without a record and a number past the last slot give nothing, not even the line feed.
  // Zero bytes do not end a note here, unlike in the appointment export.
  for (const Case& c : cases) {
    DbImage image;
    image.add_field(kText, 0);
    image.add_field(kNoteLink, 2);
    image.add(9, {});
    image.add(9, Bytes{'a', 0, 'b', 0});
    image.add(9, bytes_of("third"));
    image.add_empty_slot(9);
    image.add(11, data_record({text_slot("N"), raw_slot(le16(c.link))}));
    const auto result = export_generic(image);
    EXPECT_EQ(result.error, std::nullopt) << c.what;
    EXPECT_EQ(result.output, generic_block("N", "N\n" + c.written)) << c.what;
  }
}

TEST(ExportDatabase, DamagedNotesAreReadRecordFailed) {
  struct Case {
    const char* what;
    std::uint16_t length_in_header;
  };
  const std::vector<Case> cases = {
      {"length below 6", 4},
      {"length past the end of the file", 0xFFFF},
  };
  for (const Case& c : cases) {
    DbImage image;
    image.add_field(kText, 0);
    image.add_field(kNoteLink, 2);
    image.add(11, data_record({text_slot("N"), raw_slot(le16(0))}));
    // The lookup table keeps the true length, 9, so the failure shows that the length in the
    // record's own header counts. The note is the last record added, but the lookup record follows
    // it; FFFFh reaches past that as well.
    image.add(9, bytes_of("xyz")).length_in_header = c.length_in_header;
    const auto result = export_generic(image);
    EXPECT_EQ(result.error, 6) << c.what;
    EXPECT_TRUE(result.log.ends_with("\nError: Read record failed")) << c.what;
    // The block was begun; what the file held of the note was copied before the error.
    EXPECT_TRUE(result.output.starts_with(generic_block("N", "N\n").substr(0, 34 + 2))) << c.what;
  }
}

// Offsets inside a record that point elsewhere: every read stays inside the record.
TEST(ExportDatabase, ValuesOutsideTheRecordAreBounded) {
  struct Case {
    const char* what;
    Bytes data;
    std::string title;
    std::string text;
  };
  const std::vector<Case> cases = {
      // Fields: text at 0, time at 2, text at 4.
      {"text offset beyond the record", cat({le16(500), le16(60), le16(6), bytes_of("B"), {0}}), "",
       "01:00\nB\n"},
      {"text without zero byte", cat({le16(6), le16(60), le16(6), bytes_of("open end")}),
       "open end", "open end\n01:00\nopen end\n"},
      {"record ends inside the time", cat({le16(4), {60}}), "", ""},
      {"record ends before the second text", cat({le16(4), le16(60), {'Z', 0}}), "Z", "Z\n01:00\n"},
      {"empty record", {}, "", ""},
  };
  // Text offsets count from the start of the data, so 6 is the first byte behind the three
  // two-byte slots. In the row with the open end both texts point there and stop where the record
  // stops. In the row that ends before the second text, the slot at 4 holds 'Z' and 0, which read
  // as an offset give 5Ah = 90, outside the record. A value that does not fit is left out with its
  // line feed, and the run has no error.
  for (const Case& c : cases) {
    DbImage image;
    image.add_field(kText, 0);
    image.add_field(kTime, 2);
    image.add_field(kText, 4);
    image.add(11, c.data);
    const auto result = export_generic(image);
    EXPECT_EQ(result.error, std::nullopt) << c.what;
    EXPECT_EQ(result.output, generic_block(c.title, c.text)) << c.what;
  }
}

TEST(ExportDatabase, DataSlotsOutsideTheLookupTableAreEmpty) {
  DbImage image;
  image.add_field(kText, 0);
  image.add(11, data_record({text_slot("Kept")}));
  Bytes bytes = image.build();
  // Let the data range run far beyond the table: type-first[12] and up.
  const std::uint32_t lookup = bytes[18] | bytes[19] << 8;
  // The type-first table begins where the lookup record ends, and the length in that record's
  // header includes the header itself.
  const std::size_t type_first = lookup + (bytes[lookup + 2] | bytes[lookup + 3] << 8);
  for (int t = 12; t < 32; ++t) {
    // Sets each of these starts to 7F00h = 32512. The slots of type 11 run from their own start,
    // 2, to the start of type 12, so the range now covers thousands of slots behind the three that
    // exist.
    bytes[type_first + 2 * t] = 0x00;
    bytes[type_first + 2 * t + 1] = 0x7F;
  }
  const auto result = run_export(bytes, Export::database);
  EXPECT_EQ(result.error, std::nullopt) << result.log;
  EXPECT_EQ(result.output, generic_block("Kept", "Kept\n"));
}

// ---------------------------------------------------------------------------------------------
// Appointment export

// An appointment book image: one field definition (the reader needs one), then the records.
DbImage appointment_book() {
  DbImage image;
  // The description of an appointment starts at byte 27, right behind the fixed part.
  image.add_field(kText, 27, "Description");
  return image;
}

// An appointment of 5 March 1995 (flags 80h).
AppointmentData entry(std::string description, std::uint16_t note_link = 0xFFFF,
                      std::string second_text = {}) {
  AppointmentData data;
  data.description = std::move(description);
  data.note_link = note_link;
  data.second_text = std::move(second_text);
  return data;
}

// The code and the name must be the same as those in appt_block, as both appear in each block
// header.
test::ExportResult export_book(const DbImage& image) {
  return run_export(image.build(), Export::appointments, '0', "APPT.ADB");
}

std::string appt_block(std::string_view title, std::string_view text) {
  return block(title, '0', "APPT.ADB", text);
}

TEST(ExportAppointments, WritesTheDentistOfFifthMarch1995) {
  DbImage image = appointment_book();
  image.add(11, appointment_data(entry("Dentist")));
  const auto result = export_book(image);
  EXPECT_EQ(result.error, std::nullopt) << result.log;
  // The title is the description filled up to 12 characters and the date as year, month and day.
  // The text has a blank behind the description even when neither a second text nor a note
  // follows.
  EXPECT_EQ(result.output, appt_block("Dentist     950305", "Dentist "));
  // The title has 18 characters, so two blanks bring it to 20.
  EXPECT_EQ(result.output.substr(0, 20), "  Dentist     950305");
  EXPECT_EQ(result.log, "");
}

// In these rows an entry is exported when 80h, 10h or 01h is set; 02h alone is not enough. The
// second date is taken in the row with 10h and 02h together, while 01h with 02h keeps the first.
// The second date 101, 0, 1 gives "1010102", a string of seven digits because the year is the
// plain count since 1900.
TEST(ExportAppointments, EntryFlagsChooseWhetherAndWhichDate) {
  struct Case {
    std::uint8_t flags;
    const char* title;  // empty: no block
  };
  const std::vector<Case> cases = {
      {0x00, ""},
      {0x02, ""},
      {0x01, "Task        950305"},
      {0x10, "Task        950305"},
      {0x12, "Task        1010102"},
      {0x80, "Task        950305"},
      {0x03, "Task        950305"},
  };
  for (const Case& c : cases) {
    DbImage image = appointment_book();
    AppointmentData task = entry("Task");
    task.flags = c.flags;
    task.second_date = {101, 0, 1};
    image.add(11, appointment_data(task));
    const std::string expected = *c.title ? appt_block(c.title, "Task ") : "";
    EXPECT_EQ(export_book(image).output, expected) << int(c.flags);
  }
}

TEST(ExportAppointments, TitleHoldsTwelveCharactersAndTheDateString) {
  struct Case {
    std::string description;
    std::array<std::uint8_t, 3> date;
    const char* header_title;  // the 20 header bytes
  };
  // The year is written without leading zeros, so year 5 makes a date of five digits and moves the
  // title to the right. The last row gives 255, 251 and 251, nine digits; behind 12 characters
  // that makes 21, and the title loses the last one.
  const std::vector<Case> cases = {
      {"A description of thirty chars.", {95, 2, 4}, "  A descriptio950305"},
      {"Dentist", {101, 2, 4}, " Dentist     1010305"},
      {"Dentist", {5, 2, 4}, "   Dentist     50305"},
      {"", {95, 11, 30}, "              951231"},
      // Month and day bytes beyond their range make a longer date string; the title is cut.
      {"Dentist", {255, 250, 250}, "Dentist     25525125"},
  };
  for (const Case& c : cases) {
    DbImage image = appointment_book();
    AppointmentData dated = entry(c.description);
    dated.date = c.date;
    image.add(11, appointment_data(dated));
    const auto out = export_book(image).output;
    // Ends the test before substr(34), which would throw on a shorter string.
    ASSERT_GE(out.size(), 34u) << c.description;
    EXPECT_EQ(out.substr(0, 20), c.header_title) << c.description;
    // Behind the 34 header bytes the description stands in full, although the title was cut.
    EXPECT_EQ(out.substr(34), c.description + " &@") << c.description;
  }
}

TEST(ExportAppointments, AppendsSecondTextAndNoteWithoutSeparator) {
  DbImage image = appointment_book();
  image.add(11, appointment_data(entry("Dentist", 0, "Room 5")));
  image.add(9, bytes_of("Bring papers"));
  image.add(11, appointment_data(entry("Cut", 1)));
  // The zero byte ends the note for this export, so "here" must not appear in the output.
  image.add(9, Bytes{'u', 'p', ' ', 't', 'o', 0, 'h', 'e', 'r', 'e'});
  image.add(11, appointment_data(entry("Lost", 7)));  // no such note
  image.add(11, appointment_data(entry("After", 0, "x")));
  const auto result = export_book(image);
  EXPECT_EQ(result.error, std::nullopt) << result.log;
  // The link to note 7 finds nothing and the entry is still a whole block without an error. The
  // last entry uses note 0 again, which by then lies in front of it.
  EXPECT_EQ(result.output, appt_block("Dentist     950305", "Dentist Room 5Bring papers") +
                               appt_block("Cut         950305", "Cut up to") +
                               appt_block("Lost        950305", "Lost ") +
                               appt_block("After       950305", "After xBring papers"));
}

// The first note search runs from the start and remembers the first note record; notes that
// stand in front of it are found too, and a note number carried twice gives the first.
TEST(ExportAppointments, NoteSearchFindsNotesOnEitherSideOfTheEntry) {
  DbImage image = appointment_book();
  image.add(9, bytes_of("early"));  // note 0
  image.add(11, appointment_data(entry("One", 1)));
  image.add(9, bytes_of("late"));                    // note 1
  // add() gave this note number 2; setting it to 0 makes the duplicate. The entry behind it must
  // still get "early", the first in the file.
  image.add(9, bytes_of("early again")).number = 0;  // note 0 twice
  image.add(11, appointment_data(entry("Two", 0)));
  const auto result = export_book(image);
  EXPECT_EQ(result.output, appt_block("One         950305", "One late") +
                               appt_block("Two         950305", "Two early"));
}

// Searches that stop at their note, a search that runs to the lookup record, and later searches
// for numbers passed on the way: each gives the first note of its number in file order.
TEST(ExportAppointments, EverySearchGivesTheFirstNoteOfItsNumber) {
  DbImage image = appointment_book();
  // The notes stand in the order 0, 2, 1, 2, so a search cannot conclude from a higher number that
  // it has gone too far. The search for A passes "zero" and stops at the first 2. The one for C
  // passes all four notes, and D, E and F then ask for notes that were seen on the way.
  image.add(11, appointment_data(entry("A", 2)));
  image.add(9, bytes_of("zero")).number = 0;
  image.add(11, appointment_data(entry("B", 0)));
  image.add(11, appointment_data(entry("C", 3)));  // no note 3: reads on to the lookup record
  image.add(9, bytes_of("two")).number = 2;
  image.add(9, bytes_of("one")).number = 1;
  image.add(9, bytes_of("two again")).number = 2;
  image.add(11, appointment_data(entry("D", 1)));
  image.add(11, appointment_data(entry("E", 2)));
  image.add(11, appointment_data(entry("F", 0)));
  const auto result = export_book(image);
  EXPECT_EQ(result.error, std::nullopt) << result.log;
  EXPECT_EQ(result.output,
            appt_block("A           950305", "A two") + appt_block("B           950305", "B zero") +
                appt_block("C           950305", "C ") + appt_block("D           950305", "D one") +
                appt_block("E           950305", "E two") +
                appt_block("F           950305", "F zero"));
}

// A damaged record behind the notes is met by the first reading that reaches it: searches that
// find their note in front of it write whole blocks, and the scan then stops there.
TEST(ExportAppointments, DamagedRecordIsReportedWhereTheReadingReachesIt) {
  DbImage image = appointment_book();
  image.add(11, appointment_data(entry("A", 1)));
  image.add(11, appointment_data(entry("B", 0)));
  image.add(9, bytes_of("zero")).number = 0;
  image.add(9, bytes_of("one")).number = 1;
  // A length of 3 cannot hold the 6-byte header. The search for A stops at "one", directly in
  // front of this record, and the one for B stops earlier, so both blocks are complete. The scan
  // itself then walks over the two notes and fails here, before it gets to the last entry.
  image.add(5, {1}).length_in_header = 3;
  image.add(11, appointment_data(entry("Never")));
  const auto result = export_book(image);
  EXPECT_EQ(result.error, 6);
  EXPECT_EQ(result.output,
            appt_block("A           950305", "A one") + appt_block("B           950305", "B zero"));
  EXPECT_TRUE(result.log.ends_with("\nError: Read record failed")) << result.log;
}

TEST(ExportAppointments, ProgressMarkCountsRecordsOfEveryType) {
  // Ten definitions instead of the single one in appointment_book() move the thirtieth record to
  // an entry that is not exported. The image has 36 records in front of the lookup record, so a
  // second mark at 60 is out of reach.
  DbImage image;
  for (int i = 0; i < 10; ++i) image.add_field(kText, 27);
  for (int i = 0; i < 25; ++i) {
    AppointmentData numbered = entry("E" + std::to_string(i));
    if (i == 18) numbered.flags = 0;
    image.add(11, appointment_data(numbered));
  }
  const auto result = export_book(image);
  // Header record + 10 definitions + 19 entries = record 30, the 19th entry (i == 18): its
  // mark comes although the entry itself is not exported.
  EXPECT_EQ(result.log, ". ");
  // The blank belongs to the search text, since a description is followed by one.
  EXPECT_EQ(result.output.find("E18 "), std::string::npos);
  EXPECT_NE(result.output.find("E24 &@"), std::string::npos);
}

TEST(ExportAppointments, RecordsBehindTheLookupRecordAreNeverRead) {
  DbImage image = appointment_book();
  image.add(11, appointment_data(entry("In")));
  Bytes bytes = image.build();
  const Bytes behind = appointment_data(entry("Behind"));
  // A complete header with the right length, 41, which fits in the low byte. The record is well
  // formed, so it can be left out only because of where it stands. It is put together by hand
  // because build() places added records in front of the lookup record.
  const Bytes header = {11, 2, static_cast<unsigned char>(behind.size() + 6), 0, 1, 0};
  bytes.insert(bytes.end(), header.begin(), header.end());
  bytes.insert(bytes.end(), behind.begin(), behind.end());
  EXPECT_EQ(run_export(bytes, Export::appointments, '0', "APPT.ADB").output,
            appt_block("In          950305", "In "));
}

// The export reads only the DbFile's file, so a file without a lookup record can be put in
// its place after opening: its end ends the export, and a note search, quietly.
TEST(ExportAppointments, EndOfFileWithoutLookupRecordEndsQuietly) {
  DbImage image = appointment_book();
  // No note 3 exists, so the search for it runs to the end of the file too, and the entry still
  // becomes a whole block.
  image.add(11, appointment_data(entry("First", 3)));
  image.add(11, appointment_data(entry("Second")));
  const Bytes full = image.build();
  Bytes cut = full;
  // Four of the six header bytes remain. A header that is cut off counts as the end of the file
  // and not as a failed read.
  dbwriter::truncate_to(cut,
                        dbwriter::lookup_offset(full) + 4);  // part of the lookup record's header

  // The full image is needed for the opening, which reads the tables; the export then works on the
  // shortened one.
  const auto result = run_export_reading(full, cut, Export::appointments, '0', "CUT.ADB");
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(result.output, block("First       950305", '0', "CUT.ADB", "First ") +
                               block("Second      950305", '0', "CUT.ADB", "Second "));
  EXPECT_EQ(result.log, "");
}

TEST(ExportAppointments, ValuesOutsideTheRecordAreBounded) {
  struct Case {
    const char* what;
    Bytes data;
    std::string output;
  };
  Bytes bad_second = appointment_data(entry("Far"));
  // Byte 4 is the low byte of the second text's offset. It was 27+3+1 = 31 and becomes 240, while
  // the data has 32 bytes.
  bad_second[4] = 0xF0;  // second text offset beyond the data
  Bytes open_description = appointment_data(entry("Open"));
  // The second text's offset, 32, now lies behind the end as well, so nothing follows the
  // description and its blank.
  open_description.resize(27 + 4);  // no zero byte behind the description
  Bytes no_second_zero = appointment_data(entry("D", 0xFFFF, "Tail"));
  // Removes the zero behind "Tail"; the text then ends with the record.
  no_second_zero.pop_back();
  Bytes too_short = appointment_data(entry("Short"));
  too_short.resize(14);  // ends in front of the flags: read as 0, not exported
  const std::vector<Case> cases = {
      {"second text offset outside", bad_second, appt_block("Far         950305", "Far ")},
      {"description without zero", open_description, appt_block("Open        950305", "Open ")},
      {"second text without zero", no_second_zero, appt_block("D           950305", "D Tail")},
      {"record without flags", too_short, ""},
      {"empty record", {}, ""},
  };
  for (const Case& c : cases) {
    DbImage image = appointment_book();
    image.add(11, c.data);
    const auto result = export_book(image);
    EXPECT_EQ(result.error, std::nullopt) << c.what;
    EXPECT_EQ(result.output, c.output) << c.what;
  }
}

TEST(ExportAppointments, DamagedRecordLengthsAreReadRecordFailed) {
  struct Case {
    const char* what;
    // Adds the damaged records to a fresh book. It is a function because the last row needs
    // several records in a fixed order, not just one wrong length.
    std::function<void(DbImage&)> damage;
    std::string output;  // written before the error
  };
  const std::vector<Case> cases = {
      {"record length below 6",
       [](DbImage& image) {
         image.add(5, {1, 2, 3}).length_in_header = 2;
       },
       ""},
      {"record longer than the file",
       [](DbImage& image) {
         image.add(5, {1, 2, 3}).length_in_header = 0xFFFF;
       },
       ""},
      // The note search passes a broken record in front of the note.
      {"broken record in a note search",
       [](DbImage& image) {
         image.add(11, appointment_data(entry("N", 1)));
         image.add(9, bytes_of("zero"));
         image.add(5, {1}).length_in_header = 3;
       },
       appt_block("N           950305", "N ").substr(0, 36)},
  };
  for (const Case& c : cases) {
    DbImage image = appointment_book();
    c.damage(image);
    const auto result = export_book(image);
    EXPECT_EQ(result.error, 6) << c.what;
    EXPECT_TRUE(result.log.ends_with("\nError: Read record failed")) << c.what;
    // In the first two rows the scan meets the bad record before any entry, so nothing is written.
    // In the last one the entry looks for note 1, passes note 0 and fails on the broken record. By
    // then the 34 header bytes and "N " are written, 36 in all, and the closing "&@" is missing.
    EXPECT_EQ(result.output, c.output) << c.what;
  }
}

TEST(ExportAppointments, WrongSignatureOfTheOpenFileIsReported) {
  const Bytes valid = appointment_book().build();
  Bytes other = valid;
  // Byte 2 is the 'D' of the signature. The valid file is the one opened, so error 4 shows that
  // the export checks the signature again on the stream it reads.
  dbwriter::set_byte(other, 2, 'X');
  const auto result =
      run_export_reading(valid, other, Export::appointments, kAppointmentCode, "SIG.ADB");
  EXPECT_EQ(result.error, 4);
  EXPECT_EQ(result.log, "\nError: Database signature mismatch");
}

}  // namespace
}  // namespace palmdex
