// The database file reader: opening, its build errors, the definition tables, record fetches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "builder/build.h"
#include "builder/db_file.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "shared/settings.h"
#include "tests/builder/db_fixture_helpers.h"
#include "tools/dbwriter/db_writer.h"

namespace palmdex {
namespace {

using test::Bytes;
using test::CaptureLog;
using test::DbImage;
namespace fs = std::filesystem;

// The damage helpers of the database writer work on any image the reader accepts.
using dbwriter::damaged_for_error;
using dbwriter::lookup_entry_offset;
using dbwriter::lookup_offset;
using dbwriter::set_byte;
using dbwriter::set_lookup_offset;
using dbwriter::set_type_first;
using dbwriter::set_u16;
using dbwriter::truncate_to;

// The shared starting image, whose lookup table is entry 0 for the header record, 1 and 2 for the
// fields and 3 for the data record. The damage cases address entries by these numbers, so adding a
// record here shifts them.
DbImage simple_image() {
  DbImage image;
  image.add_field(2, 0, "Name");
  image.add_field(7, 2, "Time");
  image.add(11, test::data_record({test::text_slot("Alpha"), test::raw_slot({5, 0})}));
  return image;
}

// The error is optional because 0 is itself an error number (a file that cannot be opened), so "no
// error" needs a value of its own.
struct OpenResult {
  std::optional<int> error;
  std::string log;
  std::vector<std::string> diagnostics;
};

// Writes the image to disk, opens it, runs the check on the open database and closes it. A
// BuildError from the check is caught like one from opening, so a test can provoke a failing read
// inside its check and look at the result here. An ASSERT inside a check leaves only that lambda,
// and the checks after the call still run.
OpenResult try_open(const Bytes& image, const std::function<void(DbFile&)>& check = {}) {
  test::write_bytes("reader.gdb", image);
  CaptureLog log;
  OpenResult result;
  try {
    DbFile db = db_open(log, "reader.gdb");
    if (check) check(db);
    db_close(db);
  } catch (const BuildError& error) {
    result.error = error.number();
  }
  result.log = log.text;
  result.diagnostics = log.diagnostics;
  return result;
}

TEST(DbOpen, OpensAValidFileAndLoadsItsTables) {
  const Bytes image = simple_image().build();
  const auto result = try_open(image, [&](DbFile& db) {
    EXPECT_EQ(db.header_bytes[0], 0);
    EXPECT_EQ(db.lookup_record[0], 31);
    EXPECT_EQ(db.lookup_entry_count(), 4u);  // header record, two fields, one data record
    // Type-first gives the first lookup entry of a type, and the next type's value ends the range:
    // fields run from 1 up to 3, which makes two, and data records from 3 up to 4, which makes
    // one.
    EXPECT_EQ(db.type_first[6], 1);
    EXPECT_EQ(db.type_first[11], 3);
    EXPECT_EQ(db.type_first[12], 4);
    ASSERT_EQ(db.field_definition_count, 2);
    // A record starts with a 6-byte header, so index 6 is the first byte of its content.
    EXPECT_EQ(db.field_definitions[1][6], 7);  // the second definition's field type
    EXPECT_EQ(db.link_definition_count, 0);
    EXPECT_TRUE(db.link_definitions.empty());
  });
  EXPECT_EQ(result.error, std::nullopt) << result.log;
  EXPECT_EQ(result.log, "");
  EXPECT_TRUE(result.diagnostics.empty());
}

// Each damage of a valid file and the build error that a build over it must end with: the
// message is the last text of the log, and the pair of an earlier build stays as it was.
TEST(DbOpen, EveryDamageEndsTheBuildWithItsErrorAndKeepsThePreviousPair) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    BuildErrorCode error;
  };
  // The database writer's own damage for `error`.
  const auto writer_damage = [](BuildErrorCode error) {
    // The error is captured by value because the returned function is called long after this
    // lambda's parameter is gone.
    return [error](Bytes& b) { b = damaged_for_error(b, static_cast<int>(error)); };
  };
  using enum BuildErrorCode;
  // Record lengths include the 6-byte header, so 4 cannot be a record, while 0xFFF0 (65520) runs
  // past the end of this small file. In the reversed range, fields start at entry 1 and type 7 at
  // entry 0, which leaves a negative count. The last case damages a data record, not a table that
  // opening loads, yet the whole build must still end with the error.
  const std::vector<Case> cases = {
      {"three bytes", writer_damage(kReadSignatureFailed), kReadSignatureFailed},
      {"empty file", [](Bytes& b) { truncate_to(b, 0); }, kReadSignatureFailed},
      {"hcD then 01", writer_damage(kSignatureMismatch), kSignatureMismatch},
      {"header record cut short", [](Bytes& b) { truncate_to(b, 20); }, kReadRecordFailed},
      {"lookup header cut short", writer_damage(kReadRecordHeaderFailed), kReadRecordHeaderFailed},
      {"lookup offset at the very end",
       [](Bytes& b) { set_lookup_offset(b, static_cast<std::uint32_t>(b.size())); },
       kReadRecordHeaderFailed},
      {"lookup length past the end, file cut", writer_damage(kReadRecordFailed), kReadRecordFailed},
      {"lookup length past the end", [](Bytes& b) { set_u16(b, lookup_offset(b) + 2, 0xFFF0); },
       kReadRecordFailed},
      {"lookup length below 6", [](Bytes& b) { set_u16(b, lookup_offset(b) + 2, 4); },
       kReadRecordFailed},
      {"lookup offset 0", writer_damage(kMissingLookupTable), kMissingLookupTable},
      {"lookup offset just beyond the end", writer_damage(kSeekToLookupFailed),
       kSeekToLookupFailed},
      {"lookup offset far beyond the end", [](Bytes& b) { set_lookup_offset(b, 0x00FFFFFF); },
       kSeekToLookupFailed},
      {"type-first cut to 63 bytes", writer_damage(kReadTypeFirstFailed), kReadTypeFirstFailed},
      {"no field-definition slots", writer_damage(kNoFieldDefinitions), kNoFieldDefinitions},
      {"field range reversed", [](Bytes& b) { set_type_first(b, 7, 0); }, kNoFieldDefinitions},
      {"every field definition flagged", [](Bytes& b) { dbwriter::flag_all_field_definitions(b); },
       kNoFieldDefinitions},
      {"field definitions beyond the lookup table",
       [](Bytes& b) {
         // The range 40 to 42 claims two definitions, so its size alone looks valid, but the table
         // has only entries 0 to 3 and neither slot exists.
         set_type_first(b, 6, 40);
         set_type_first(b, 7, 42);
       },
       kNoFieldDefinitions},
      {"field definition beyond the end of the file",
       [](Bytes& b) { set_byte(b, lookup_entry_offset(b, 1) + 7, 0x7F); }, kReadRecordFailed},
      {"data record beyond the end of the file",
       [](Bytes& b) { set_byte(b, lookup_entry_offset(b, 3) + 7, 0x7F); }, kReadRecordFailed},
  };
  const fs::path dir = fs::absolute("damaged_builds");
  for (const Case& c : cases) {
    // Each case starts from an empty folder, because the listing at the end must show exactly the
    // files of this case.
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_settings(dir, Settings{{"BAD.GDB"}, "3", "1"});
    test::write_bytes(dir / kRecordTextFileName, test::bytes_of("previous text"));
    test::write_bytes(dir / kWordIndexFileName, test::bytes_of("previous index"));
    // Built anew for every case, since the damage changes the image in place and must not add up.
    Bytes image = simple_image().build();
    c.damage(image);
    test::write_bytes(dir / "BAD.GDB", image);

    CaptureLog log;
    BuildOptions options;
    options.working_dir = dir;
    // Stays empty if the build returns normally, so a damage that goes unnoticed fails the
    // comparison below.
    std::optional<BuildErrorCode> error;
    try {
      run_build(log, options);
    } catch (const BuildError& e) {
      error = e.code();
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(
        log.text.ends_with("\nScan BAD.GDB \nError: " + std::string(build_error_message(c.error))))
        << c.what << ": " << log.text;
    EXPECT_EQ(test::read_bytes(dir / kRecordTextFileName), test::bytes_of("previous text"))
        << c.what;
    EXPECT_EQ(test::read_bytes(dir / kWordIndexFileName), test::bytes_of("previous index"))
        << c.what;
    std::vector<std::string> left;
    // The directory iterator gives no fixed order, hence the sort before comparing. The exact list
    // also proves that the failed build leaves no temporary file behind; BAD.GDB comes first
    // because capitals sort before small letters.
    for (const auto& item : fs::directory_iterator(dir))
      left.push_back(item.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"BAD.GDB", "palmdex.cfg", "palmdex.xdb", "palmdex.ydb"}))
        << c.what;
  }
}

TEST(DbOpen, AMissingFileIsOpenFileFailed) {
  CaptureLog log;
  try {
    db_open(log, "no-such-file.gdb");
    // FAIL returns from the test at once, so the log is compared only after the expected
    // exception.
    FAIL() << "opened a missing file";
  } catch (const BuildError& error) {
    EXPECT_EQ(error.number(), 0);
  }
  EXPECT_EQ(log.text, "\nError: Open file failed");
}

TEST(DbOpen, WrongTypesOfHeaderAndLookupRecordAreDiagnosedOnly) {
  Bytes image = simple_image().build();
  // The header record begins at byte 4 of the file, and the first byte of a record is its type. It
  // is read before the lookup record, which fixes the order of the two diagnostics.
  image[4] = 3;                      // header record
  image[lookup_offset(image)] = 30;  // lookup record
  const auto result = try_open(image);
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(result.diagnostics, (std::vector<std::string>{"Expected record type 0, got 3",
                                                          "Expected record type 31, got 30"}));
}

// Trailing definitions with bit 7 set are dropped; one with bit 7 in the middle still counts.
TEST(DbOpen, CountsDefinitionsTrimmingFlaggedEntriesOnlyAtTheEnd) {
  struct Case {
    std::vector<std::uint8_t> flags;
    int expected;
  };
  // Trimming walks back from the end and stops at the first entry without bit 7. For 80, 0, C0, 80
  // (hex) it drops 80 and C0, which also has bit 7 set, and stops at 0: two entries remain, the
  // flagged first one included.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 4},       {{0, 0, 0x80, 0x80}, 2},    {{0, 0x80, 0, 0}, 4},
      {{0, 0x80, 0, 0x80}, 3}, {{0x80, 0, 0xC0, 0x80}, 2},
  };
  for (const Case& c : cases) {
    DbImage image;
    for (std::uint8_t flag : c.flags) image.add_field(2, 0, "F", flag);
    image.add(12, {1, 2, 3}, 0);
    image.add(12, {4, 5}, 0);
    // The link definitions follow the same rule: of three, the flagged last one is dropped, so two
    // count in every case.
    image.add(12, {6}, 0x80);
    const auto result = try_open(image.build(), [&](DbFile& db) {
      EXPECT_EQ(db.field_definition_count, c.expected);
      EXPECT_EQ(db.field_definitions.size(), static_cast<std::size_t>(c.expected));
      EXPECT_EQ(db.link_definition_count, 2);
    });
    EXPECT_EQ(result.error, std::nullopt) << result.log;
  }
}

TEST(DbOpen, KeepsLinkDefinitionsWholeWithEmptySlotsEmpty) {
  DbImage image;
  image.add_field(2, 0);
  image.add(12, {1, 2, 3});
  // The empty slot must keep its place in the list, or the definition behind it would move from
  // index 2 to 1 and no longer match its record number.
  image.add_empty_slot(12);
  image.add(12, {9});
  const auto result = try_open(image.build(), [](DbFile& db) {
    ASSERT_EQ(db.link_definition_count, 3);
    ASSERT_EQ(db.link_definitions.size(), 3u);
    ASSERT_TRUE(db.link_definitions[0].has_value());
    // The third byte holds the length 9, the 6 header bytes plus 3 of content. The one-byte
    // definition below is 7 long for the same reason.
    EXPECT_EQ(*db.link_definitions[0], (Record{12, 2, 9, 0, 0, 0, 1, 2, 3}));
    EXPECT_FALSE(db.link_definitions[1].has_value());
    ASSERT_TRUE(db.link_definitions[2].has_value());
    EXPECT_EQ(db.link_definitions[2]->size(), 7u);
  });
  EXPECT_EQ(result.error, std::nullopt) << result.log;
}

TEST(DbOpen, FieldDefinitionSlotsOutsideTheLookupTableAreEmptyDefinitions) {
  Bytes image = simple_image().build();
  // Type-first values are signed. With type 7 still starting at entry 3, the range from -2 up to 3
  // has five slots, so the "Name" field of entry 1 lands at index 3.
  set_type_first(image, 6, -2);  // two slots in front of the table, then the two real ones
  const auto result = try_open(image, [](DbFile& db) {
    ASSERT_EQ(db.field_definition_count, 5);  // entries -2, -1, 0 (the header record), 1, 2
    EXPECT_EQ(db.field_definitions[0], (std::array<unsigned char, kFieldDefinitionSize>{}));
    EXPECT_EQ(db.field_definitions[1], (std::array<unsigned char, kFieldDefinitionSize>{}));
    EXPECT_EQ(db.field_definitions[3][6], 2);
  });
  EXPECT_EQ(result.error, std::nullopt) << result.log;
  // Only the header record, read as a field definition, is a record of the wrong type.
  EXPECT_EQ(result.diagnostics, std::vector<std::string>{"Expected record type 6, got 0"});
}

TEST(DbFetch, ReturnsRecordsAndNothingForEmptyOrOutsideSlots) {
  DbImage source;
  source.add_field(2, 0);
  source.add(11, {0x41, 0x42});
  source.add_empty_slot(11);
  source.add(9, {0x4E});
  const auto result = try_open(source.build(), [](DbFile& db) {
    // The last argument counts from the first record of the type, not from the start of the lookup
    // table.
    const auto first = db_fetch_record(db, kDataRecordType, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (Record{11, 2, 8, 0, 0, 0, 0x41, 0x42}));
    EXPECT_FALSE(db_fetch_record(db, kDataRecordType, 1).has_value());
    EXPECT_FALSE(db_fetch_record(db, kDataRecordType, 1000).has_value());
    EXPECT_FALSE(db_fetch_record(db, kDataRecordType, -100).has_value());
    // Seeking reports the record's length: 0 for an empty slot, and 8 for the first record, 6
    // header bytes plus 2 of content.
    EXPECT_EQ(db_seek_record(db, kDataRecordType, 1), 0);
    EXPECT_EQ(db_seek_record(db, kDataRecordType, 0), 8);
    // The note asked for as a data record: diagnosed, and returned all the same.
    const auto note = db_fetch_record(db, kNoteType, 0);
    ASSERT_TRUE(note.has_value());
    db_check_type(db, *note, kDataRecordType);
  });
  EXPECT_EQ(result.error, std::nullopt) << result.log;
  EXPECT_EQ(result.diagnostics, std::vector<std::string>{"Expected record type 11, got 9"});
}

TEST(DbFetch, DamagedLookupEntriesAreReadRecordFailed) {
  struct Case {
    const char* what;
    std::function<void(DbImage::Slot&)> damage;
  };
  const std::vector<Case> cases = {
      {"length below 6", [](DbImage::Slot& s) { s.length_in_lookup = 5; }},
      {"length past the end", [](DbImage::Slot& s) { s.length_in_lookup = 0xFFFF; }},
      {"offset past the end", [](DbImage::Slot& s) { s.offset_in_lookup = 0xFFFFFF; }},
  };
  for (const Case& c : cases) {
    DbImage image;
    image.add_field(2, 0);
    // The damage goes through the slot that add returns and must come before build, which writes
    // the lookup entry from it.
    c.damage(image.add(11, {1, 2, 3}));
    CaptureLog log;
    test::write_bytes("fetch.gdb", image.build());
    // Opening stands outside the try block: a bad lookup entry of a data record must not stop the
    // file from opening, only the fetch of that record.
    DbFile db = db_open(log, "fetch.gdb");
    try {
      db_fetch_record(db, kDataRecordType, 0);
      ADD_FAILURE() << c.what << ": fetched";
    } catch (const BuildError& error) {
      EXPECT_EQ(error.number(), 6) << c.what;
    }
    EXPECT_EQ(log.text, "\nError: Read record failed") << c.what;
  }
}

TEST(DbReadRecord, TakesTheLengthFromTheHeaderOrAsGiven) {
  DbImage source;
  source.add_field(2, 0);
  source.add(11, {7, 8, 9});
  // Changes only the length stored in the record itself, so that reading by the header and reading
  // by a given length lead to different results.
  source.slots.back().length_in_header = 3;  // shorter than a record header
  const auto result = try_open(source.build(), [](DbFile& db) {
    db_seek_record(db, kFieldDefinitionType, 0);
    const Record whole = db_read_record(db);
    EXPECT_EQ(whole.size(), 33u);
    db_seek_record(db, kDataRecordType, 0);
    // The given 7 overrides the stored 3: six header bytes and one of content come back, with the
    // 3 still visible in the header.
    EXPECT_EQ(db_read_record(db, 7), (Record{11, 2, 3, 0, 0, 0, 7}));
    // The read before moved the file position, so the record must be sought again.
    db_seek_record(db, kDataRecordType, 0);
    db_read_record(db);  // the header's length 3: error 6
  });
  EXPECT_EQ(result.error, 6);
  EXPECT_EQ(result.log, "\nError: Read record failed");
}

// A file too large to be held whole is read through windows: reads that cross a window's end,
// jump back, run over several windows or past the end of the file give the file's bytes.
TEST(DbStream, ReadsAnyStretchOfALargeFileAsItStands) {
  Bytes bytes(kDbWholeFileLimit + 100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Spreads the values so that a read from the wrong offset shows up as wrong bytes: positions
    // 0, 1 and 2 hold 0, 187 and 119.
    bytes[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  }
  test::write_bytes("large.gdb", bytes);
  DbStream stream(open_file("large.gdb", "rb"));
  ASSERT_TRUE(stream);
  const auto size = static_cast<std::int64_t>(bytes.size());
  ASSERT_EQ(stream.size(), size);

  struct Case {
    std::int64_t at;
    std::size_t count;
    std::size_t read;  // how many bytes the file holds there
  };
  const std::int64_t window = kDbLargeFileWindow;
  // All cases run on one stream, so each starts from the position and window the one before left
  // behind. Their order is part of the test: the jump back to 17, for instance, follows a read
  // that crossed into the second window.
  const std::vector<Case> cases = {
      {0, 10, 10},
      {window - 3, 10, 10},                                    // across the first window's end
      {17, 6, 6},                                              // back in front of the window
      {1000, 3 * kDbLargeFileWindow, 3 * kDbLargeFileWindow},  // over several windows
      {size - 70000, 65535, 65535},                            // far ahead: a record near the end
      {size - 5, 10, 5},                                       // cut by the end of the file
      {size, 4, 0},
      {size + 100, 4, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(stream.seek(c.at)) << c.at;
    // Filled with EE so that bytes the stream fails to write are likely to differ from the file's.
    Bytes out(c.count, 0xEE);
    EXPECT_EQ(stream.read(out), c.read) << c.at;
    // Limited to the file size, since for size + 100 the iterator would otherwise point beyond the
    // end of the vector.
    const auto begin = bytes.begin() + std::min(c.at, size);
    EXPECT_TRUE(std::equal(begin, begin + static_cast<std::ptrdiff_t>(c.read), out.begin()))
        << c.at;
    EXPECT_EQ(stream.position(), c.at + static_cast<std::int64_t>(c.read)) << c.at;
  }
  // A refused seek leaves the position alone: it is still where the last case, which read nothing,
  // had put it.
  EXPECT_FALSE(stream.seek(-1));
  EXPECT_EQ(stream.position(), size + 100);
}

TEST(DbClose, LeavesTheDbFileEmpty) {
  test::write_bytes("close.gdb", simple_image().build());
  CaptureLog log;
  DbFile db = db_open(log, "close.gdb");
  db_close(db);
  // Closing must release the loaded tables along with the file, so nothing of the old database can
  // be read through the object afterwards.
  EXPECT_FALSE(db.file);
  EXPECT_TRUE(db.lookup_record.empty());
  EXPECT_TRUE(db.lookup_table.empty());
  EXPECT_TRUE(db.field_definitions.empty());
  EXPECT_TRUE(db.link_definitions.empty());
}

}  // namespace
}  // namespace palmdex
