// The palmtop index builder's export of a found file against the desktop builder's, over every
// kind of database file the tests know: the samples, the real files beside the clone, a corpus of
// some thousands of records made with the database writer, and damaged and hostile images run
// through both exports. Same record text bytes, same log, same diagnostics, same error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder/build_error.h"
#include "palmtop/core/stdio_files.h"
#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/db_file.h"
#include "palmtop/indexer/record_writer.h"
#include "palmtop/indexer/scan_file.h"
#include "shared/record_text.h"
#include "tests/builder/db_fixture_helpers.h"
#include "tests/indexer/export_harness.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tools/dbwriter/db_writer.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
namespace db = palmdex::dbwriter;
using test::Bytes;
using test::DbImage;

// One database file as a directory search would find it.
struct Fixture {
  std::string what;
  std::string found_name;
  Bytes bytes;
};

std::vector<Fixture> files_in(const fs::path& dir, const std::string& what) {
  std::vector<Fixture> fixtures;
  std::error_code ignored;
  if (!fs::is_directory(dir, ignored)) return fixtures;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    fixtures.push_back({what + " " + name, name, test::read_bytes(entry.path())});
  }
  std::sort(fixtures.begin(), fixtures.end(),
            [](const Fixture& a, const Fixture& b) { return a.found_name < b.found_name; });
  return fixtures;
}

// Texts that test the record text's bytes: code page 850 letters, an end mark inside a text, a
// zero byte, CR LF, a text longer than the reader's window.
std::string varied_text(int i) {
  static const char* const parts[] = {"Z\x81rich",
                                      "Gr\x94\xe1"
                                      "e",
                                      "A&@B",
                                      "&",
                                      "@",
                                      "end &",
                                      "\r\nline",
                                      "word",
                                      "M\xfcller"};
  std::string text = "Entry " + std::to_string(i);
  for (int k = 0; k < i % 7; ++k) text += std::string(" ") + parts[(i + k) % 9];
  if (i % 97 == 0) text += std::string(1500, static_cast<char>('a' + i % 26));
  return text;
}

// A general database with every field type and fields in front of its first text field.
Bytes general_corpus(int records) {
  db::DatabaseDescription description;
  description.kind = db::DbKind::general;
  description.fields = {db::field(db::kTime, "Time"),     db::field(db::kNote, "Note"),
                        db::field(db::kString, "Name"),   db::field(db::kDate, "Date"),
                        db::field(db::kNumber, "Number"), db::field(db::kCheckBox, "Box"),
                        db::field(db::kCategory, "Cat"),  db::field(db::kRadio, "Radio", {}, 2),
                        db::field(db::kPhone, "Phone")};
  for (int i = 0; i < records; ++i) {
    if (i % 41 == 5) {
      description.records.push_back(db::deleted_record());
      continue;
    }
    std::string note_text;
    if (i % 3 == 0) note_text = "Note " + std::to_string(i) + std::string("\0zero &@", 8);
    if (i % 211 == 0) note_text += std::string(5000, 'n');
    description.records.push_back(db::record({
        db::time_of(i % 5 == 0 ? -(i % 700) : i % 1440),
        i % 3 == 0 ? db::note(note_text) : db::note_number(i % 4 == 1 ? 0xFFFF : 9000),
        db::text(i % 13 == 0 ? "" : varied_text(i)),
        db::date_value(i % 17 == 0 ? db::kNoDate
                                   : db::date_of(1900 + i % 256, 1 + i % 12, 1 + i % 28)),
        db::text(std::to_string(i * 7)),
        db::number(static_cast<std::uint16_t>(i % 2)),
        db::text(i % 2 ? "Business" : ""),
        db::number(2),
        db::text("555-" + std::to_string(i)),
    }));
  }
  return db::write_database(description);
}

Bytes phone_book_corpus(int records) {
  db::DatabaseDescription description;
  description.kind = db::DbKind::phone_book;
  for (int i = 0; i < records; ++i) {
    std::vector<db::Value> values;
    for (int field = 0; field < 10; ++field) {
      values.push_back(db::text(field == 0        ? varied_text(i)
                                : (i + field) % 3 ? "f" + std::to_string(field)
                                                  : ""));
    }
    values.push_back(i % 4 == 0 ? db::note("Phone note " + std::to_string(i))
                                : db::note_number(0xFFFF));
    description.records.push_back(db::record(values));
  }
  return db::write_database(description);
}

Bytes note_taker_corpus(int records) {
  db::DatabaseDescription description;
  description.kind = db::DbKind::note_taker;
  for (int i = 0; i < records; ++i) {
    description.records.push_back(
        db::record({db::text(varied_text(i)),
                    db::note(std::string(static_cast<std::size_t>(i * 37 % 3000), 'x') + "&@" +
                             varied_text(i + 1)),
                    db::text("Cat")}));
  }
  return db::write_database(description);
}

Bytes appointment_corpus(int entries) {
  db::DatabaseDescription description;
  description.kind = db::DbKind::appointment_book;
  const std::uint8_t flags[] = {0x80, 0x81, 0x10, 0x12, 0x13, 0x00, 0x02, 0x92};
  for (int i = 0; i < entries; ++i) {
    db::Appointment entry;
    entry.flags = flags[i % 8];
    entry.date = db::date_of(1900 + i % 256, 1 + i % 12, 1 + i % 28);
    entry.second_date = i % 5 ? db::date_of(2001, 2, 3) : db::kNoDate;
    entry.description = i % 11 == 0 ? "" : varied_text(i);
    entry.location = i % 3 ? "Room " + std::to_string(i) : "";
    if (i % 4 == 0 || i % 7 == 3)
      entry.note = "Bring papers " + std::to_string(i) + std::string("\0hidden", 7);
    if (i % 4 == 1) entry.note_link = static_cast<std::uint16_t>(i % 9 == 0 ? 60000 : i / 8);
    description.appointments.push_back(entry);
  }
  return db::write_database(description);
}

std::vector<Fixture> corpus() {
  return {{"corpus general", "CORPUS.GDB", general_corpus(1500)},
          {"corpus phone book", "CORPUS.PDB", phone_book_corpus(900)},
          {"corpus NoteTaker", "CORPUS.NDB", note_taker_corpus(400)},
          {"corpus appointments", "CORPUS.ADB", appointment_corpus(1600)}};
}

// Images of the builder's tests, each damaged in a way that a reader or an export must survive.
DbImage simple_image() {
  DbImage image;
  image.add_field(2, 0, "Name");
  image.add_field(7, 2, "Time");
  image.add(11, test::data_record({test::text_slot("Alpha"), test::raw_slot({5, 0})}));
  image.add(9, test::bytes_of("A note"));
  return image;
}

std::vector<std::pair<std::string, Bytes>> hostile_images() {
  std::vector<std::pair<std::string, Bytes>> images;
  const auto damaged = [&](const std::string& what, const std::function<void(Bytes&)>& damage,
                           Bytes image = simple_image().build()) {
    damage(image);
    images.emplace_back(what, image);
  };
  const auto none = [](Bytes&) {};
  for (const int error : {3, 4, 5, 6, 7, 8, 9, 10}) {
    damaged("writer damage " + std::to_string(error),
            [error](Bytes& b) { b = db::damaged_for_error(b, error); });
  }
  damaged("empty file", [](Bytes& b) { db::truncate_to(b, 0); });
  damaged("header record cut short", [](Bytes& b) { db::truncate_to(b, 20); });
  damaged("lookup offset at the end",
          [](Bytes& b) { db::set_lookup_offset(b, static_cast<std::uint32_t>(b.size())); });
  damaged("lookup length past the end",
          [](Bytes& b) { db::set_u16(b, db::lookup_offset(b) + 2, 0xFFF0); });
  damaged("lookup length below 6", [](Bytes& b) { db::set_u16(b, db::lookup_offset(b) + 2, 4); });
  damaged("lookup length odd", [](Bytes& b) {
    db::set_u16(b, db::lookup_offset(b) + 2,
                static_cast<std::uint16_t>(db::lookup_record_length(b) - 3));
  });
  damaged("lookup offset far beyond", [](Bytes& b) { db::set_lookup_offset(b, 0x00FFFFFF); });
  damaged("field range reversed", [](Bytes& b) { db::set_type_first(b, 7, 0); });
  damaged("every field definition flagged", [](Bytes& b) { db::flag_all_field_definitions(b); });
  damaged("field definitions beyond the table", [](Bytes& b) {
    db::set_type_first(b, 6, 40);
    db::set_type_first(b, 7, 42);
  });
  damaged("field definitions partly below the table",
          [](Bytes& b) { db::set_type_first(b, 6, -2); });
  damaged("field definitions far below the table",
          [](Bytes& b) { db::set_type_first(b, 6, -30000); });
  damaged("field definition beyond the end",
          [](Bytes& b) { db::set_byte(b, db::lookup_entry_offset(b, 1) + 7, 0x7F); });
  // Lookup entries: the header record, two fields, the note, the data record.
  damaged("data record beyond the end",
          [](Bytes& b) { db::set_byte(b, db::lookup_entry_offset(b, 4) + 7, 0x7F); });
  damaged("data record length below 6",
          [](Bytes& b) { db::set_u16(b, db::lookup_entry_offset(b, 4), 3); });
  damaged("data record length past the end",
          [](Bytes& b) { db::set_u16(b, db::lookup_entry_offset(b, 4), 0xFF00); });
  damaged("note beyond the end",
          [](Bytes& b) { db::set_byte(b, db::lookup_entry_offset(b, 3) + 7, 0x7F); });
  damaged("data records reversed", [](Bytes& b) { db::set_type_first(b, 12, 2); });
  damaged("data records far beyond the table", [](Bytes& b) { db::set_type_first(b, 12, 32000); });
  damaged("header record type wrong", [](Bytes& b) { db::set_byte(b, 4, 7); });
  damaged("lookup record type wrong", [](Bytes& b) { db::set_byte(b, db::lookup_offset(b), 30); });
  damaged("data record read as a field", [](Bytes& b) { db::set_type_first(b, 7, 4); });
  damaged("cut among the records", [](Bytes& b) { db::truncate_to(b, 60); });
  damaged("second record length below 6", [](Bytes& b) { db::set_u16(b, 31, 2); });
  damaged("second record length past the end", [](Bytes& b) { db::set_u16(b, 31, 0xFFFF); });
  damaged("valid", none);

  // Fields and values out of their record, texts without their zero byte.
  {
    DbImage image;
    image.add_field(8, 0, "Date");     // a date in front of the first text field
    image.add_field(10, 3, "Note");    // a note in front of it too
    image.add_field(2, 5, "Name");     // the title
    image.add_field(2, 200, "Far");    // the value lies beyond the record
    image.add_field(3, 7, "Outside");  // a text offset beyond the record
    image.add_field(4, 9, "Open");     // a text without its zero byte
    image.add_field(7, 11, "Cut");     // a time of which one byte lies inside
    image.add(11, test::cat({{95, 2, 4},
                             test::le16(0),
                             test::le16(13),
                             test::le16(900),
                             test::le16(14),
                             {0x10},
                             test::bytes_of("Title text that is long"),
                             {0},
                             test::bytes_of("no end")}));
    image.add(11, test::cat({{95, 2, 4}, test::le16(7), test::le16(13)}));
    image.add(11, {});
    image.add(9, test::bytes_of("first note &@ with \0 zero"));
    image.add_empty_slot(9);
    image.add(9, {});
    images.emplace_back("values out of their record", image.build());
  }
  // Notes: numbers beyond the slots, an empty slot, a length below 6, a note cut by the file's end.
  {
    DbImage image;
    image.add_field(10, 0, "Note");
    image.add_field(2, 2, "Name");
    for (const int number : {0, 1, 2, 3, 7, 0xFFFE}) {
      image.add(11, test::cat({test::le16(static_cast<std::uint16_t>(number)),
                               test::le16(4),
                               test::bytes_of("N"),
                               {0}}));
    }
    image.add(9, test::bytes_of("note zero"));
    image.add_empty_slot(9);
    image.add(9, test::bytes_of("note two")).length_in_header = 4;
    image.add(9, test::bytes_of("note three")).length_in_header = 0xFFF0;
    images.emplace_back("damaged notes", image.build());
  }
  // More field definitions than the program keeps in its own memory.
  {
    DbImage image;
    for (int f = 0; f < 120; ++f)
      image.add_field(static_cast<std::uint8_t>(2 + f % 9), static_cast<std::uint16_t>(2 * f), "F",
                      f % 10 == 9 ? 0x80 : 0);
    Bytes data;
    for (int f = 0; f < 120; ++f) {
      const Bytes value = test::le16(static_cast<std::uint16_t>(240 + f % 5));
      data.insert(data.end(), value.begin(), value.end());
    }
    for (const char* text : {"one", "two", "three", "four", "five"}) {
      const Bytes t = test::bytes_of(text);
      data.insert(data.end(), t.begin(), t.end());
      data.push_back(0);
    }
    image.add(11, data);
    images.emplace_back("120 field definitions", image.build());
  }
  // Link definitions: kept, empty, flagged at the end, one beyond the file.
  {
    DbImage image;
    image.add_field(2, 0, "Name");
    image.add(12, {1, 2, 3});
    image.add_empty_slot(12);
    image.add(12, {4}, 0x80);
    image.add(11, test::data_record({test::text_slot("Linked")}));
    images.emplace_back("link definitions", image.build());
    DbImage broken = image;
    broken.slots[1].offset_in_lookup = 0xFFFF00;
    broken.slots[3].lookup_flags = 0;
    images.emplace_back("link definition beyond the file", broken.build());
  }
  // A lookup table near the most entries a lookup record can hold.
  {
    DbImage image;
    image.add_field(2, 0, "Name");
    for (int i = 0; i < 8180; ++i) {
      image.add(11, test::data_record({test::text_slot(i % 10 ? "r" : "ten")}));
    }
    images.emplace_back("8,180 records", image.build());
  }
  // Appointment records: notes by number in file order, duplicates, numbers in several pages of the
  // note table, records behind the lookup record, a record too short for its flags.
  {
    DbImage image;
    image.add_field(2, 27, "Description");
    const auto entry = [](std::uint8_t flags, std::uint16_t note, std::string description) {
      test::AppointmentData data;
      data.flags = flags;
      data.note_link = note;
      data.description = std::move(description);
      data.second_text = "Room";
      return test::appointment_data(data);
    };
    image.add(11, entry(0x80, 1, "Before its note"));
    image.add(9, test::bytes_of("note zero"));
    image.add(9, test::bytes_of("note one"));
    image.add(11, entry(0x12, 2000, "Note of a far number"));
    image.add(11, entry(0x81, 0, "Note zero, written"));
    image.add(11, entry(0x80, 5, "A note that no record has"));
    image.add(11, {1, 2, 3});
    image.add(11, test::cat({Bytes(14, 0), {0x80}}));
    image.add(11, entry(0x02, 0xFFFF, "Not exported"));
    image.add(11, entry(0x80, 0xFFFE, "Before the far notes"));
    DbImage::Slot& far = image.add(9, test::bytes_of("far note"));
    far.number = 2000;
    DbImage::Slot& duplicate = image.add(9, test::bytes_of("second note one"));
    duplicate.number = 1;
    DbImage::Slot& last = image.add(9, test::bytes_of("last page"));
    last.number = 0xFFFE;
    image.add(11, entry(0x80, 1, "After a duplicate"));
    images.emplace_back("appointment notes", image.build());

    // A note search reads ahead of the scan into a damaged record: the error comes in the middle
    // of the entry's block.
    DbImage ahead;
    ahead.add_field(2, 27, "Description");
    ahead.add(11, entry(0x80, 3, "Its note lies behind damage"));
    ahead.add(11, entry(0x80, 0xFFFF, "Not reached"));
    ahead.add(5, {1, 2, 3}).length_in_header = 2;
    ahead.add(9, test::bytes_of("note zero"));
    images.emplace_back("note search into damage", ahead.build());
  }
  return images;
}

std::vector<Fixture> all_fixtures() {
  std::vector<Fixture> fixtures =
      files_in(fs::path(PALMDEX_SOURCE_DIR) / "examples" / "_dat", "sample");
  for (Fixture& real : files_in(PALMDEX_REALDATA_DIR, "real file"))
    fixtures.push_back(std::move(real));
  for (Fixture& made : corpus()) fixtures.push_back(std::move(made));
  // The real files and the samples once more through the other export.
  const std::size_t files = fixtures.size();
  for (std::size_t i = 0; i < files; ++i) {
    Fixture other = fixtures[i];
    const std::size_t dot = other.found_name.rfind('.');
    const bool appointments =
        dot != std::string::npos && dot + 1 < other.found_name.size() &&
        std::toupper(static_cast<unsigned char>(other.found_name[dot + 1])) == 'A';
    other.what += appointments ? " as a database" : " as appointments";
    other.found_name = appointments ? "OTHER.GDB" : "OTHER.ADB";
    fixtures.push_back(std::move(other));
  }
  for (auto& [what, image] : hostile_images()) {
    fixtures.push_back({what + " (database)", "BAD.GDB", image});
    fixtures.push_back({what + " (appointments)", "BAD.ADB", image});
  }
  return fixtures;
}

class ExportAgreement : public ::testing::Test {
 protected:
  test::ScratchDir scratch_{"export_agreement_"};

  // Both exports of `bytes` found as `found_name`, the palmtop's also without any memory block
  // (its tables then read from the file, the damage found all the same); the desktop builder's
  // outcome.
  test::ExportOutcome expect_same(const std::string& what, const std::string& found_name,
                                  const Bytes& bytes) {
    const fs::path dir = scratch_.path() / "one";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // As text: an empty image has no bytes to point at.
    test::write_all(dir / found_name, std::string(bytes.begin(), bytes.end()));
    const test::ExportOutcome desktop = test::desktop_export(dir, found_name);
    const test::ExportOutcome palmtop = test::palmtop_export(dir / found_name, found_name);
    EXPECT_TRUE(palmtop == desktop) << what << "\n desktop: " << test::describe(desktop)
                                    << "\n palmtop: " << test::describe(palmtop);
    test::NativeServices no_blocks;
    no_blocks.block_budget = 0;
    const test::ExportOutcome blockless =
        test::palmtop_export(dir / found_name, found_name, no_blocks);
    EXPECT_TRUE(blockless == desktop)
        << what << " (no blocks)\n desktop: " << test::describe(desktop)
        << "\n palmtop: " << test::describe(blockless);
    EXPECT_EQ(no_blocks.live_blocks, 0) << what;
    return desktop;
  }
};

TEST_F(ExportAgreement, EveryFixtureGivesTheDesktopBuildersBytesLogAndError) {
  const std::vector<Fixture> fixtures = all_fixtures();
  ASSERT_GE(fixtures.size(), 8u);
  for (const Fixture& fixture : fixtures)
    expect_same(fixture.what, fixture.found_name, fixture.bytes);
}

// The kind is the first letter of the extension, either case; X and Y are the builder's own
// files (passed over, and said to be by pdx_scan_skips); long names of a native host are
// shortened in the headers as the desktop builder does.
TEST_F(ExportAgreement, TheFoundNameChoosesTheExportAndTheHeaderName) {
  const Bytes database = general_corpus(40);
  const Bytes appointments = appointment_corpus(40);
  for (const char* name : {"A.GDB", "A.pdb", "A.Nxx", "NONAME", "TRAIL.", "a.b.pdb", "X.XDB",
                           "x.ydb", "A.Y", "verylongname.gdb", "averyveryverylongstem.n",
                           "stem.longextension", "nodotsatalltoolong"}) {
    const test::ExportOutcome desktop =
        expect_same(std::string("database as ") + name, name, database);
    EXPECT_EQ(pdx_scan_skips(name) != 0, desktop.log.empty()) << name;
  }
  for (const char* name : {"APPT.ADB", "appt.a", "longappointmentbook.adb"}) {
    expect_same(std::string("appointments as ") + name, name, appointments);
  }
}

// What the services refuse to open is error 0 at once, a FIFO included (no wait for a writer).
TEST(PalmtopExport, AMissingFileADirectoryOrAFifoIsError0) {
  const fs::path dir = test::fresh_dir("missing_file");
  fs::create_directories(dir / "DIR.GDB");
  ASSERT_EQ(mkfifo((dir / "FIFO.GDB").c_str(), 0600), 0);
  for (const char* name : {"NONE.GDB", "DIR.GDB", "FIFO.GDB"}) {
    const test::ExportOutcome palmtop = test::palmtop_export(dir / name, name);
    EXPECT_EQ(palmtop.error, PDX_ERROR_OPEN_FILE) << name;
    EXPECT_EQ(palmtop.log, std::string("\nScan ") + name + " \nError: Open file failed");
  }
}

// With memory blocks short the export reads the tables it cannot keep from the file: slower,
// never different, whichever of them is short (the lookup table, the field definitions, the
// note table), and every block is given back.
TEST(PalmtopExport, ShortMemoryIsSlowerNeverDifferent) {
  const fs::path dir = test::fresh_dir("short_memory");
  test::write_bytes(dir / "APPT.ADB", appointment_corpus(300));
  DbImage many_fields;
  for (int f = 0; f < 60; ++f)
    many_fields.add_field(f % 2 == 0 ? 2 : 7, static_cast<std::uint16_t>(2 * f), "F");
  for (int r = 0; r < 40; ++r) {
    many_fields.add(
        11, test::data_record({test::text_slot("x" + std::to_string(r)), test::raw_slot({5, 0}),
                               test::text_slot("y" + std::to_string(r))}));
  }
  test::write_bytes(dir / "MANY.GDB", many_fields.build());

  struct Case {
    const char* name;
    std::size_t budget;
  };
  const Case cases[] = {
      {"APPT.ADB", 0},                // no block at all: lookup table and notes from the file
      {"APPT.ADB", 8000},             // the lookup table fits, no page of the note table does
      {"MANY.GDB", 0},                // neither table
      {"MANY.GDB", 70 * 6},           // the lookup table, not the definitions
      {"MANY.GDB", 70 * 6 + 60 * 3},  // both
  };
  for (const Case& c : cases) {
    const test::ExportOutcome full = test::palmtop_export(dir / c.name, c.name);
    ASSERT_EQ(full.error, std::nullopt) << c.name;
    test::NativeServices services;
    services.block_budget = c.budget;
    const test::ExportOutcome short_of_memory =
        test::palmtop_export(dir / c.name, c.name, services);
    EXPECT_TRUE(short_of_memory == full) << c.name << " " << c.budget << "\n"
                                         << test::describe(short_of_memory) << "\n"
                                         << test::describe(full);
    EXPECT_EQ(short_of_memory, test::desktop_export(dir, c.name)) << c.name << " " << c.budget;
    EXPECT_EQ(services.live_blocks, 0);
    EXPECT_LE(services.peak_block_bytes, c.budget);
  }
}

// A stop asked for is seen where the log is written: before the "Scan" line, or at a mark; nothing
// is logged for it and every block is given back.
TEST(PalmtopExport, AStopEndsTheExportAtALoggedStep) {
  const fs::path dir = test::fresh_dir("stop");
  test::write_bytes(dir / "BIG.GDB", general_corpus(200));
  test::write_bytes(dir / "BIG.ADB", appointment_corpus(200));
  for (const char* name : {"BIG.GDB", "BIG.ADB"}) {
    const test::ExportOutcome whole = test::palmtop_export(dir / name, name);
    const long marks = static_cast<long>(std::count(whole.log.begin(), whole.log.end(), '.'));
    ASSERT_GE(marks, 3) << name;
    for (const long after : {0L, 1L, 3L}) {
      test::NativeServices services;
      services.stop_after = after;
      const test::ExportOutcome stopped = test::palmtop_export(dir / name, name, services);
      EXPECT_TRUE(stopped.stopped) << name << " " << after;
      EXPECT_EQ(stopped.error, std::nullopt);
      EXPECT_EQ(services.live_blocks, 0);
      // The log up to the step where the stop was seen: the "Scan" line and `after` - 1 marks.
      std::string expected = after == 0 ? "" : "\nScan " + std::string(name) + " ";
      for (long mark = 1; mark < after; ++mark) expected += ". ";
      EXPECT_EQ(stopped.log, expected) << name << " " << after;
      EXPECT_TRUE(whole.record_text.starts_with(stopped.record_text));
    }
  }
}

// The writer against the desktop builder's over the same calls: the "&@" pair across texts, the
// header fields, the 4 GiB limit at the very call where the desktop writer meets it.
TEST(RecordWriter, WritesWhatTheDesktopWriterWritesAndFailsWhereItFails) {
  struct Call {
    enum { header, text, end_mark } kind;
    std::string bytes;  // the title or the text
    char code = '3';
    std::string file_name = "FILE.GDB";
  };
  const std::vector<Call> calls = {
      {Call::header, "Title", '1', "PHONE.PDB"},
      {Call::text, "A&"},
      {Call::text, "@B&@@&"},
      {Call::text, std::string("\0@", 2)},
      {Call::end_mark, ""},
      {Call::header, std::string("cut\0at zero", 11), '\0', "averyverylongname.gdb"},
      {Call::text, "@ not after a header's &"},
      {Call::end_mark, ""},
      {Call::header, std::string(30, 't'), '0', "stem.extension12"},
      {Call::text, std::string(3000, 'x') + "&@"},
      {Call::end_mark, ""},
  };
  std::uint64_t total = 0;
  for (const Call& call : calls) {
    total += call.kind == Call::header ? 34 : call.kind == Call::text ? call.bytes.size() : 2;
  }
  // Starting sizes: none, room for all, and a limit met by each call in turn.
  std::vector<std::uint64_t> starts = {0, kMaxRecordTextSize - total};
  std::uint64_t at = 0;
  for (const Call& call : calls) {
    at += call.kind == Call::header ? 34 : call.kind == Call::text ? call.bytes.size() : 2;
    starts.push_back(kMaxRecordTextSize - at + 1);
  }
  for (const std::uint64_t start : starts) {
    std::FILE* desktop_file = std::tmpfile();
    std::FILE* palmtop_file = std::tmpfile();
    ASSERT_TRUE(desktop_file != nullptr && palmtop_file != nullptr);
    int desktop_failed_at = -1;
    int call_number = 0;
    RecordTextWriter desktop(
        desktop_file, [&] { desktop_failed_at = call_number; }, start);
    pdx_record_writer palmtop;
    pdx_record_writer_start(&palmtop, pdx_file_of_stream(palmtop_file));
    pdx_record_writer_assume_size(&palmtop, static_cast<unsigned long>(start));
    int palmtop_failed_at = -1;
    for (const Call& call : calls) {
      int result = PDX_NO_ERROR;
      switch (call.kind) {
        case Call::header:
          desktop.write_header(call.bytes, call.code, call.file_name);
          result = pdx_record_writer_header(&palmtop, call.bytes.data(),
                                            static_cast<unsigned>(call.bytes.size()), call.code,
                                            call.file_name.c_str());
          break;
        case Call::text:
          desktop.write_text(call.bytes);
          result = pdx_record_writer_text(&palmtop, call.bytes.data(),
                                          static_cast<unsigned>(call.bytes.size()));
          break;
        case Call::end_mark:
          desktop.write_end_mark();
          result = pdx_record_writer_end_mark(&palmtop);
          break;
      }
      if (result != PDX_NO_ERROR && palmtop_failed_at < 0) {
        EXPECT_EQ(result, PDX_ERROR_CREATE_FILE);
        palmtop_failed_at = call_number;
      }
      ++call_number;
    }
    const int flushed = pdx_record_writer_flush(&palmtop);
    EXPECT_EQ(flushed == PDX_NO_ERROR, palmtop_failed_at < 0);
    EXPECT_EQ(palmtop_failed_at, desktop_failed_at) << "start " << start;
    EXPECT_EQ(pdx_record_writer_size(&palmtop), desktop.size()) << "start " << start;
    std::fflush(desktop_file);
    std::rewind(desktop_file);
    std::rewind(palmtop_file);
    std::string desktop_bytes(static_cast<std::size_t>(desktop.size() - start), '\0');
    std::string palmtop_bytes(desktop_bytes.size() + 1, '\0');
    desktop_bytes.resize(std::fread(desktop_bytes.data(), 1, desktop_bytes.size(), desktop_file));
    palmtop_bytes.resize(std::fread(palmtop_bytes.data(), 1, palmtop_bytes.size(), palmtop_file));
    EXPECT_EQ(palmtop_bytes, desktop_bytes) << "start " << start;
    std::fclose(desktop_file);
    std::fclose(palmtop_file);
  }
}

TEST(RecordWriter, AWriteTheFileRefusesIsError1FromThenOn) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  pdx_record_writer writer;
  pdx_record_writer_start(&writer, pdx_file_of_stream(full));
  // Buffered: the first calls succeed, the write of the full buffer fails.
  int result = PDX_NO_ERROR;
  unsigned calls = 0;
  while (result == PDX_NO_ERROR && calls < 1000) {
    result = pdx_record_writer_text(&writer, "0123456789", 10);
    ++calls;
  }
  EXPECT_EQ(result, PDX_ERROR_CREATE_FILE);
  EXPECT_EQ(calls, PDX_RECORD_WRITER_BUFFER_SIZE / 10 + 1);
  EXPECT_EQ(pdx_record_writer_end_mark(&writer), PDX_ERROR_CREATE_FILE);
  EXPECT_EQ(pdx_record_writer_flush(&writer), PDX_ERROR_CREATE_FILE);
  std::fclose(full);
}

TEST(RecordWriter, HeaderNamesAreTheDesktopBuildersNames) {
  for (const char* name :
       {"", "A", "APPT.ADB", "TWELVE12.GDB", "thirteen.gdb", "averyverylongname.gdb",
        "noextension_long", ".startswithdot", "a.verylongextension", "ab.cdefghijklmnop", "stem.",
        "many.dots.in.name.gdb", "x.y", "abcdefghijk.l"}) {
    char out[PDX_HEADER_NAME_MAX + 1];
    pdx_header_file_name(name, out);
    EXPECT_EQ(std::string(out), header_file_name(name)) << name;
  }
}

// The numbers of the record texts (times, dates, an appointment's title) and of the diagnostic,
// formatted without division on the palmtop.
TEST(Decimal, IsWhatPrintfWrites) {
  for (long value = -32768; value <= 32767; ++value) {
    for (const unsigned digits : {1u, 2u}) {
      char expected[16];
      std::snprintf(expected, sizeof expected, digits == 1 ? "%d" : "%02d",
                    static_cast<int>(value));
      char out[8];
      const unsigned length = pdx_decimal(out, static_cast<int>(value), digits);
      ASSERT_EQ(std::string(out, length), expected) << value << " " << digits;
    }
  }
}

}  // namespace
}  // namespace palmdex
