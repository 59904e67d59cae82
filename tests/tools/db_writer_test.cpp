// The database writer: the layout of what it writes, the description format, the damage
// helpers (checked through the reader), and the committed sample databases.
#include "tools/dbwriter/db_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/db_file.h"
#include "tests/support/capture_log.h"
#include "tests/support/test_files.h"

namespace palmdex::dbwriter {
namespace {

namespace fs = std::filesystem;

// Descriptions sit in src, named after their database plus .txt; the finished databases sit in
// _dat under the bare name. The path is absolute or relative as the build defines
// PALMDEX_SOURCE_DIR, while the files the tests write go to the working directory.
const fs::path kExamples = fs::path(PALMDEX_SOURCE_DIR) / "examples";

using test::CaptureLog;
using test::read_all;
using test::write_all;

// Converting char to the unsigned element of Bytes keeps the bit pattern, so a byte of 0x80 or
// more compares equal to the one the writer made.
Bytes read_bytes(const fs::path& path) {
  const std::string s = read_all(path);
  return Bytes(s.begin(), s.end());
}

// directory_iterator gives no fixed order, so the paths are sorted. The sample test at the end
// compares the resulting names with a list in alphabetical order and relies on it.
std::vector<fs::path> example_descriptions() {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(kExamples / "src"))
    if (entry.path().extension() == ".txt") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Little-endian: the bytes 0x19 0x00 give 25. The shift binds tighter than the |, and at() throws
// on an offset past the end, so an image cut short fails the test instead of being read out of
// bounds.
unsigned u16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }

// An independent walk over an image: the records from offset 4 up to the lookup record, and the
// lookup table and type-first table behind it.
struct Walked {
  // The offset counts from the start of the image, and the length includes the 6 header bytes:
  // type in byte 0, length in bytes 2-3, number in bytes 4-5.
  struct Rec {
    std::size_t offset;
    unsigned type, length, number;
  };
  std::vector<Rec> records;  // in file order, the lookup record last
};

// Uses nothing but the lengths in the record headers, not the lookup table, so that
// expect_consistent can hold one against the other.
Walked walk(const Bytes& image) {
  Walked w;
  std::size_t at = 4;
  while (at + 6 <= image.size()) {
    Walked::Rec r{at, image[at], u16(image, at + 2), u16(image, at + 4)};
    w.records.push_back(r);
    // A length below 6 cannot cover the record's own header, and 0 would keep the loop on the same
    // spot forever. The record is already pushed, so the caller finds it last and fails on its
    // type or length.
    if (r.length < 6) break;
    at += r.length;
    // Type 31 is the lookup record. The type-first table behind it has no record header and must
    // not be walked as one.
    if (r.type == 31) break;
  }
  return w;
}

// Everything a reader relies on: signature, header record, every lookup entry naming the record
// of its type and number with its true length, the type-first table grouping the entries, and
// the file ending right behind that table.
void expect_consistent(const Bytes& image, const std::string& what) {
  // A failed ASSERT leaves just this function; a test that calls it several times goes on with its
  // next image. The trace tells which image a failure belongs to.
  SCOPED_TRACE(what);
  // 4 signature bytes and the 25-byte header record make 29, so the fixed offsets read below, such
  // as 16, lie inside the image.
  ASSERT_GE(image.size(), 29u);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{'h', 'c', 'D', 0}));
  const Walked w = walk(image);
  ASSERT_FALSE(w.records.empty());
  EXPECT_EQ(w.records.front().type, 0u);
  EXPECT_EQ(w.records.front().length, 25u);
  const Walked::Rec& lookup = w.records.back();
  // If the walk broke off early, its last record is not the lookup record and the arithmetic below
  // would have no meaning, hence ASSERT.
  ASSERT_EQ(lookup.type, 31u);
  EXPECT_EQ(lookup.offset, lookup_offset(image));
  // Behind the 6-byte header come entries of 8 bytes each; a remainder would make the count below
  // round down and hide a partial entry.
  ASSERT_EQ((lookup.length - 6) % 8, 0u);
  const unsigned entries = (lookup.length - 6) / 8;
  EXPECT_EQ(u16(image, 16), entries);  // entry count in the header record
  const std::size_t tf = lookup.offset + lookup.length;
  // The table has one 16-bit slot for each of the types 0 to 31: 32 * 2 = 64 bytes.
  ASSERT_EQ(image.size(), tf + 64) << "the type-first table ends the file";

  // The map points into w.records, which must not change from here on.
  std::map<std::size_t, const Walked::Rec*> by_offset;
  for (const auto& r : w.records) by_offset[r.offset] = &r;
  std::size_t listed = 0;
  for (unsigned t = 0; t < 32; ++t) {
    const unsigned first = u16(image, tf + 2 * t);
    // A type's entries run up to the first entry of the next type. Type 31 has no slot after it,
    // so the total count closes its range; reading on would leave the table.
    const unsigned next = t == 31 ? entries : u16(image, tf + 2 * t + 2);
    ASSERT_LE(first, next) << "type " << t;
    for (unsigned i = first; i < next; ++i) {
      const std::size_t e = lookup_entry_offset(image, static_cast<int>(i));
      const unsigned length = u16(image, e);
      // An entry holds the length in bytes 0-1, a flag byte at 4 and a 24-bit little-endian offset
      // in bytes 5-7.
      const std::size_t offset = image[e + 5] | image[e + 6] << 8 | image[e + 7] << 16;
      // An empty slot names no record, so its offset is not looked up and it is not counted as
      // listed. It still takes up a number within its type.
      if (length == 0) {
        EXPECT_EQ(image[e + 4], 0xC0) << "an empty slot is marked deleted";
        continue;
      }
      ++listed;
      auto it = by_offset.find(offset);
      ASSERT_NE(it, by_offset.end()) << "entry " << i << " points between records";
      EXPECT_EQ(it->second->type, t) << "entry " << i;
      // A record's number is its place in its type's group, deleted slots counted: behind a
      // deleted slot 0, the record in slot 1 must bear number 1.
      EXPECT_EQ(it->second->number, i - first) << "entry " << i;
      EXPECT_EQ(it->second->length, length) << "entry " << i;
    }
  }
  // Type 31 begins where the entries end, so its group is empty: the lookup record does not list
  // itself.
  EXPECT_EQ(u16(image, tf + 62), entries);
  EXPECT_EQ(listed, w.records.size() - 1) << "every record but the lookup record is listed";
}

// The bytes of the record of `type` and `number` (header included), found through the lookup.
Bytes fetch(const Bytes& image, int type, int number) {
  // The caller must pass a number that exists. One beyond the type's group would land on an entry
  // of a following type, as the range is not checked here.
  const std::size_t e = lookup_entry_offset(image, type_first(image, type) + number);
  const std::size_t offset = image[e + 5] | image[e + 6] << 8 | image[e + 7] << 16;
  // The length in the lookup entry counts the header, so in the returned bytes the record's data
  // begins at index 6.
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
               image.begin() + static_cast<std::ptrdiff_t>(offset + u16(image, e)));
}

// Stops at the end of the bytes too, so a text without its zero byte yields what is there, and an
// offset past the end yields an empty string.
std::string zero_terminated(const Bytes& b, std::size_t at) {
  std::string s;
  while (at < b.size() && b[at] != 0) s += static_cast<char>(b[at++]);
  return s;
}

// The committed descriptions cover ordinary content; the two hand-made ones below cover the edges,
// where an empty group or an empty slot could shift the type-first table.
TEST(DbWriterLayout, EveryFileKeepsItsTablesConsistent) {
  for (const fs::path& p : example_descriptions())
    expect_consistent(write_database(parse_description(read_all(p))), p.filename().string());

  DatabaseDescription bare;  // no categories, no smart clip, no records at all
  bare.fields = {field(kString, "Only")};
  bare.smart_clip = false;
  expect_consistent(write_database(bare), "bare");

  DatabaseDescription gaps;  // deleted slots first and last, extra records of an unknown type
  gaps.fields = {field(kString, "Name")};
  gaps.records = {deleted_record(), record({text("a")}), deleted_record()};
  gaps.extra_records = {{20, {1, 2, 3}}};
  expect_consistent(write_database(gaps), "gaps");
}

TEST(DbWriterLayout, GeneralRecordHoldsEveryKindOfValue) {
  DatabaseDescription description;
  description.fields = {field(kString, "&Name"),   field(kTime, "&Start"),
                        field(kGroup, "Box"),      field(kDate, "&Day"),
                        field(kNote, "N&ote"),     field(kCheckBox, "&Done", {}, 4),
                        field(kNumber, "N&umber"), field(kNote, "&Second")};
  // Seven values for eight fields: the group takes none, so the date follows the time directly.
  // The note is built with an explicit length because a plain literal would end at its zero byte.
  description.records = {
      record({text("Dentist"), time_of(-1), date_value(date_of(2030, 3, 5)),
              note(std::string("a\0b", 3)), number(1), Value{}, note_number(7)})};
  const Bytes image = write_database(description);

  // Field definitions: type, data offset on the fixed part, name as given. The group holds
  // no value and takes no room.
  const std::vector<std::pair<unsigned, unsigned>> expected = {{2, 0},  {7, 2}, {11, 0}, {8, 4},
                                                               {10, 7}, {1, 9}, {4, 11}, {10, 13}};
  // Offsets grow by the room of each value: text, time, note, check box and number take 2 bytes, a
  // date 3. The date at 4 thus puts the note at 7, and the last note at 13 ends the fixed part at
  // 15. In a definition, the type is at byte 6, the data offset at 8, the mask at 11 and the name
  // at 13.
  for (int j = 0; j < 8; ++j) {
    const Bytes def = fetch(image, 6, j);
    EXPECT_EQ(def[6], expected[j].first) << j;
    EXPECT_EQ(u16(def, 8), expected[j].second) << j;
    EXPECT_EQ(zero_terminated(def, 13), description.fields[j].name) << j;
  }
  EXPECT_EQ(u16(fetch(image, 6, 5), 11), 4u) << "check box mask";

  const Bytes rec = fetch(image, 11, 0);
  // Text offsets inside a record count from its data, not from its header, so the 6 header bytes
  // are added to each of them.
  const std::size_t d = 6;
  EXPECT_EQ(zero_terminated(rec, d + u16(rec, d + 0)), "Dentist");
  EXPECT_EQ(u16(rec, d + 0), 15u) << "texts follow the 15-byte fixed part";
  EXPECT_EQ(u16(rec, d + 2), 0xFFFFu) << "-1 minutes";
  // The year is stored less 1900, month and day from 0: 2030-03-05 becomes 130, 2, 4.
  EXPECT_EQ(Bytes(rec.begin() + d + 4, rec.begin() + d + 7), (Bytes{130, 2, 4}));
  EXPECT_EQ(u16(rec, d + 9), 4u) << "check box set with its mask";
  EXPECT_EQ(zero_terminated(rec, d + u16(rec, d + 11)), "") << "missing value: empty text";
  EXPECT_EQ(u16(rec, d + 13), 7u) << "a link to a note number writes no note";

  // The record holds the note's number rather than an offset; fetch takes that number through the
  // lookup to the note record of type 9.
  const unsigned note_no = u16(rec, d + 7);
  const Bytes n = fetch(image, 9, static_cast<int>(note_no));
  EXPECT_EQ(n[0], 9);
  EXPECT_EQ(u16(n, 4), note_no);
  EXPECT_EQ(Bytes(n.begin() + 6, n.end()), (Bytes{'a', 0, 'b'}))
      << "note bytes as given, zero kept";
  // The difference between the starts of two neighbouring types is the number of entries of the
  // first. A second note here would mean that note_number(7) had been stored as a note of its own.
  EXPECT_EQ(type_first(image, 10) - type_first(image, 9), 1) << "one note only";
}

// One entry has times, a place and a note, the other a second date and no note, so both uses of
// the shared bytes and both states of the note link are read back.
TEST(DbWriterLayout, AppointmentsUseTheFixedLayoutWithNotesInFileOrder) {
  DatabaseDescription description;
  description.kind = DbKind::appointment_book;
  Appointment dentist;
  dentist.flags = 0x01;
  dentist.date = date_of(1995, 3, 5);
  dentist.start_minutes = 605;
  dentist.end_minutes = 660;
  dentist.description = "Dentist";
  dentist.location = "Room 5";
  dentist.note = "Bring papers";
  Appointment done;
  done.flags = 0x12;
  done.date = date_of(1995, 3, 1);
  done.second_date = date_of(1995, 3, 3);
  done.description = "Renew passport";
  description.appointments = {dentist, done};
  const Bytes image = write_database(description);
  expect_consistent(image, "appointments");

  // In file order from offset 4: the note stands right in front of the entry that links it.
  const Walked w = walk(image);
  std::vector<unsigned> types;
  for (const auto& r : w.records) types.push_back(r.type);
  const auto first_data = std::find(types.begin(), types.end(), 11u);
  ASSERT_NE(first_data, types.end());
  // The first entry carries a note, so the record just before the first one of type 11 must be
  // that note, of type 9.
  EXPECT_EQ(*(first_data - 1), 9u);

  const Bytes a = fetch(image, 11, 0);
  // The data begins behind the 6-byte header. The description stands at the fixed offset 27, while
  // location and category are reached through offsets kept at 4 and 2.
  const std::size_t d = 6;
  EXPECT_EQ(a[d + 14], 0x01);
  EXPECT_EQ(Bytes(a.begin() + d + 15, a.begin() + d + 18), (Bytes{95, 2, 4}));
  EXPECT_EQ(u16(a, d + 18), 605u);
  EXPECT_EQ(u16(a, d + 22), 660u);
  EXPECT_EQ(zero_terminated(a, d + 27), "Dentist");
  EXPECT_EQ(zero_terminated(a, d + u16(a, d + 4)), "Room 5");
  EXPECT_EQ(zero_terminated(a, d + u16(a, d + 2)), "") << "category";
  // The repeat offset equals the length of the data, so it points right behind the last byte,
  // where nothing follows.
  EXPECT_EQ(u16(a, d + 0), a.size() - 6) << "no repeat rule";
  const Bytes n = fetch(image, 9, static_cast<int>(u16(a, d + 8)));
  EXPECT_EQ(std::string(n.begin() + 6, n.end()), "Bring papers");

  const Bytes b = fetch(image, 11, 1);
  EXPECT_EQ(b[d + 14], 0x12);
  // Bytes 22 onwards hold the end time in the first entry but the second date in this one, so a
  // reader has to look at the flags before reading them.
  EXPECT_EQ(Bytes(b.begin() + d + 22, b.begin() + d + 25), (Bytes{95, 2, 2})) << "completion date";
  EXPECT_EQ(u16(b, d + 8), 0xFFFFu) << "no note";
}

// Each description breaks one rule and is otherwise plain, so the exception can be put down to
// that rule.
TEST(DbWriterLayout, RefusesWhatCannotBeStored) {
  DatabaseDescription too_many;
  too_many.fields = {field(kString, "One")};
  too_many.records = {record({text("a"), text("b")})};
  EXPECT_THROW(write_database(too_many), std::invalid_argument);

  DatabaseDescription too_long;
  too_long.fields = {field(kString, "One")};
  // Record lengths and text offsets are 16-bit, at most 65535, so 70000 characters cannot be
  // stored.
  too_long.records = {record({text(std::string(70000, 'x'))})};
  EXPECT_THROW(write_database(too_long), std::invalid_argument);

  DatabaseDescription wrong_kind;
  wrong_kind.fields = {field(kString, "One"), field(kTime, "Two")};
  // The writer takes a value by its kind. A text that looks like a time is not parsed; turning
  // 10:05 into 605 minutes is the work of parse_description.
  wrong_kind.records = {record({text("a"), text("10:05")})};
  EXPECT_THROW(write_database(wrong_kind), std::invalid_argument);

  DatabaseDescription records_in_adb;
  records_in_adb.kind = DbKind::appointment_book;
  records_in_adb.records = {record({text("a")})};
  EXPECT_THROW(write_database(records_in_adb), std::invalid_argument);
}

// Two runs must agree to the byte, with nothing such as the clock flowing in; otherwise the
// committed samples could not be compared with fresh output.
TEST(DbWriterLayout, SameDescriptionSameBytes) {
  const DatabaseDescription description =
      parse_description(read_all(kExamples / "src" / "SAMPLE.GDB.txt"));
  EXPECT_EQ(write_database(description), write_database(description));
}

// ---------------------------------------------------------------------------------------------

bool same_value(const Value& a, const Value& b) {
  // Kinds are compared first, so a text and a note with equal bytes differ. After that just the
  // member that the kind uses counts, and leftovers in the others are ignored.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::text:
    case Value::Kind::note: return a.bytes == b.bytes;
    case Value::Kind::time: return a.minutes == b.minutes;
    case Value::Kind::date: return a.date == b.date;
    case Value::Kind::note_number:
    case Value::Kind::number: return a.number == b.number;
    case Value::Kind::none: return true;
  }
  return false;
}

TEST(DbWriterDescription, ValuesOfEveryForm) {
  // The field decides how a token is read: a quoted string becomes a text under S but a note under
  // N. Each case is therefore written in the order of these five fields.
  const std::string head =
      "database gdb\nfield string \"S\"\nfield time \"T\"\nfield date \"D\"\nfield note \"N\"\n"
      "field radio \"R\" mask=2\n";
  struct Case {
    const char* values;
    std::vector<Value> expected;
  };
  // 10:05 is 10 * 60 + 5 = 605 minutes. A slashed date is taken as raw bytes, a dashed one is
  // shifted to them: 1995-03-05 gives 95, 2, 4. The second text needs its length of 13 because it
  // holds a zero byte.
  const Case cases[] = {
      {R"("Dentist" 10:05 1995-03-05 "Bring" 1)",
       {text("Dentist"), time_of(605), date_value({95, 2, 4}), note("Bring"), number(1)}},
      // escapes, raw date bytes, a negative time, a link to a note number, hex
      {R"("Z\x81rich \"Z\0\" \\" -1 130/0/0 #3 0x10)",
       {text(std::string("Z\x81rich \"Z\0\" \\", 13)), time_of(-1), date_value({130, 0, 0}),
        note_number(3), number(16)}},
      // UTF-8 stored as code page 850
      {"\"Z\xC3\xBCrich caf\xC3\xA9 M\xC3\xBCller\" 0 2030-12-31 \"\\r\\n\" 0",
       {text("Z\x81rich caf\x82 M\x81ller"), time_of(0), date_value({130, 11, 30}), note("\r\n"),
        number(0)}},
      // - is none everywhere; a short record leaves the rest to the defaults
      {"- - - -", {Value{}, Value{}, Value{}, note_number(0xFFFF)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const DatabaseDescription description = parse_description(head + "record " + c.values + "\n");
    ASSERT_EQ(description.records.size(), 1u);
    const std::vector<Value>& v = description.records[0].values;
    // The sizes must agree before the values are indexed. The last case has four values for five
    // fields: the parser adds none for the missing one.
    ASSERT_EQ(v.size(), c.expected.size());
    for (std::size_t i = 0; i < v.size(); ++i)
      EXPECT_TRUE(same_value(v[i], c.expected[i])) << "value " << i;
  }
}

TEST(DbWriterDescription, DirectivesReachTheDescription) {
  // The quote in the comment line must not open a string, and the line of blanks must be skipped;
  // either would otherwise spoil the directives after it.
  const DatabaseDescription description = parse_description(
      "# comment with a stray \" quote\n"
      "database adb\n"
      "stamp 1995-03-04 20:00\n"
      "  \n"
      "appt flags=0x12 date=1995-03-01 date2=95/2/2 start=0x31 text=\"Renew\" second=\"Hall\" "
      "note=\"x\" category=\"C\"\n"
      "appt flags=1 end=11:00 lead=15 notelink=7\n"
      "nosmartclip\n");
  EXPECT_EQ(description.kind, DbKind::appointment_book);
  EXPECT_EQ(description.stamp_date, (DateBytes{95, 2, 3}));
  // 20:00 is 20 * 60 = 1200 minutes.
  EXPECT_EQ(description.stamp_minutes, 1200);
  EXPECT_FALSE(description.smart_clip);
  ASSERT_EQ(description.appointments.size(), 2u);
  const Appointment& a = description.appointments[0];
  EXPECT_EQ(a.flags, 0x12);
  EXPECT_EQ(a.date, (DateBytes{95, 2, 0}));
  EXPECT_EQ(a.second_date, (DateBytes{95, 2, 2}));
  // Times may also be given as a plain number of minutes, here in hex; end=11:00 in the second
  // entry gives 660.
  EXPECT_EQ(a.start_minutes, 0x31);
  EXPECT_EQ(a.description, "Renew");
  EXPECT_EQ(a.location, "Hall");
  EXPECT_EQ(a.category, "C");
  EXPECT_EQ(a.note, "x");
  const Appointment& b = description.appointments[1];
  EXPECT_EQ(b.end_minutes, 660);
  EXPECT_EQ(b.lead_minutes, 15);
  EXPECT_EQ(b.note_link, 7);
  // notelink sets a number and leaves the note text unset, so the writer can tell a bare link from
  // a note it has to store.
  EXPECT_FALSE(b.note.has_value());

  const DatabaseDescription g = parse_description(
      "database ndb\nrecord \"T\" \"N\" \"C\"\ndeleted\nraw 11 \"\\x01\\x00\"\nraw 20 \"ab\"\n");
  EXPECT_TRUE(g.fields.empty()) << "the NoteTaker's own fields";
  // The record, the deleted slot and raw 11 make three: raw data of type 11 takes its turn among
  // the data records, while raw data of another type, 20 here, goes to extra_records.
  ASSERT_EQ(g.records.size(), 3u);
  EXPECT_TRUE(g.records[1].deleted);
  EXPECT_EQ(g.records[2].raw_data, (Bytes{1, 0}));
  ASSERT_EQ(g.extra_records.size(), 1u);
  EXPECT_EQ(g.extra_records[0].type, 20);
}

TEST(DbWriterDescription, ErrorsNameTheirLine) {
  // Each pair is an input and a part of the message it must raise. Lines count from 1, and the
  // mistake is mostly on a later line than the first to show that the count moves. With no
  // directive at all there is no line to name.
  const std::pair<const char*, const char*> cases[] = {
      {"field string \"A\"\n", "line 1: the first directive must be database"},
      {"database xdb\n", "line 1: unknown kind"},
      {"database gdb\nfield string \"A\"\nrecord \"a\" \"b\"\n", "line 3: more values than fields"},
      {"database gdb\nfield string \"A\"\nrecord a\n",
       "line 3: a text field wants a quoted string"},
      {"database gdb\nfield time \"T\"\nrecord 25:00\n", "line 3: number out of range"},
      {"database gdb\nfield date \"D\"\nrecord 1995-13-01\n", "line 3: number out of range"},
      {"database gdb\nfield string \"A\n", "line 2: a string without its closing quote"},
      {"database gdb\nfield string \"\\x8\"\n", "line 2: \\x needs two hex digits"},
      {"database gdb\nfield string \"\\q\"\n", "line 2: unknown escape"},
      {"database gdb\nfield string \"\xE2\x82\xAC\"\n",
       "line 2: a character that code page 850 lacks"},
      {"database gdb\nfield blob \"A\"\n", "line 2: not a number: blob"},
      {"database gdb\nappt text=\"x\"\n", "line 2: appt lines belong in an appointment book"},
      {"database adb\nappt colour=red\n", "line 2: unknown appointment value: colour"},
      {"database adb\nfield string \"A\"\n", "line 2: an appointment book has its own fields"},
      {"database gdb\nfrobnicate\n", "line 2: unknown directive"},
      {"# nothing\n", "no database directive"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      parse_description(text);
      // Reached when nothing was thrown. It records a failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const DescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------

// Opens `image` with the reader; returns the build error number, or -1 when it opens.
int open_error(const Bytes& image, CaptureLog& log) {
  // The same name is overwritten on each call, so just the latest image is on disk. Exceptions
  // other than BuildError pass through and fail the test.
  write_all("damaged.gdb", image);
  try {
    DbFile db = db_open(log, "damaged.gdb");
    // No error tested here is negative, so -1 cannot be taken for one of them.
    return -1;
  } catch (const BuildError& e) {
    return e.number();
  }
}

TEST(DbWriterDamage, EachDamageEndsTheOpenWithItsError) {
  const Bytes valid =
      write_database(parse_description(read_all(kExamples / "src" / "SAMPLE.GDB.txt")));
  {
    CaptureLog log;
    EXPECT_EQ(open_error(valid, log), -1) << log.text;
    // The streamed part is evaluated only when the check fails, which means that front() is not
    // called on an empty list.
    EXPECT_TRUE(log.diagnostics.empty()) << log.diagnostics.front();
  }
  for (int error : {3, 4, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE(error);
    // A fresh log for each error, since the text of an earlier one would otherwise remain in front
    // of the tail checked below.
    CaptureLog log;
    EXPECT_EQ(open_error(damaged_for_error(valid, error), log), error);
    // The error message must be the last thing logged, after a line break, and not merely occur
    // somewhere in the text.
    const std::string tail = "\nError: " + std::string(build_error_message(error));
    EXPECT_TRUE(log.text.ends_with(tail)) << log.text;
  }
  EXPECT_THROW(damaged_for_error(valid, 0), std::invalid_argument);

  // The helper changes its argument in place, hence the copy; damaged_for_error returns a new
  // image and leaves the valid one as it is.
  Bytes flagged = valid;
  flag_all_field_definitions(flagged);
  CaptureLog log;
  EXPECT_EQ(open_error(flagged, log), 10);
}

// ---------------------------------------------------------------------------------------------

TEST(DbWriterExamples, CommittedSamplesAreMadeAgainByteForByte) {
  const std::vector<fs::path> sources = example_descriptions();
  std::vector<std::string> names;
  for (const fs::path& source : sources) {
    // stem() takes off just the last extension: SAMPLE.GDB.txt becomes SAMPLE.GDB, the name of the
    // committed database.
    const std::string name = source.stem().string();
    names.push_back(name);
    SCOPED_TRACE(name);
    const fs::path committed = kExamples / "_dat" / name;
    ASSERT_TRUE(fs::exists(committed)) << "run the examples target";
    // Compared with == inside EXPECT_TRUE, so that a difference prints the hint and not the
    // contents of both files.
    EXPECT_TRUE(write_database(parse_description(read_all(source))) == read_bytes(committed))
        << committed << " differs from what its description gives; run the examples target";
  }
  // The fixed list makes the test fail when a description is missing or added; with an empty
  // directory the loop alone would pass.
  EXPECT_EQ(names, (std::vector<std::string>{"APPT.ADB", "NOTES.NDB", "PHONE.PDB", "SAMPLE.GDB"}));
}

// ---------------------------------------------------------------------------------------------
// Debian's gdbdump reads the same files independently and must print the values that went in.

std::optional<fs::path> find_gdbdump() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string dirs = path;
  std::size_t start = 0;
  // With <= an empty part after a trailing colon is looked at as well. The loop ends because the
  // last part sets start to size + 1.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "gdbdump";
    std::error_code ec;
    // An empty part of PATH would mean the working directory; it gives a candidate without a
    // parent and is passed over. The error code keeps an unreadable directory from throwing.
    if (!candidate.parent_path().empty() && fs::is_regular_file(candidate, ec)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// A value as gdbdump -s prints it: texts and notes quoted (a note up to its first zero byte;
// control bytes and 0xFF in octal, other bytes as they are),
// dates YYYYMMDD, times HHMM, check boxes and radio buttons 1 or 0, empty dates and times as
// nothing.
std::string dump_quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and fall under the test for
    // control bytes below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if (c == '"' || c == '\\')
      out += '\\', out += ch;
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c < 0x20 || c == 0xFF) {
      // A backslash, three octal digits and the closing zero fit easily: 0x01 becomes \001 and
      // 0xFF becomes \377. Line feed and carriage return are below 0x20 too, so their own branches
      // have to come first.
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else
      out += ch;
  }
  return out + "\"";
}

std::string expected_dump(const DatabaseDescription& description) {
  // A description without fields stands for the standard ones of its kind, which the writer's
  // output has as well.
  const std::vector<FieldDescription> fields =
      description.fields.empty() ? standard_fields(description.kind) : description.fields;
  std::string out;
  for (const FieldDescription& f : fields)
    if (f.type <= kNote) out += (out.empty() ? "" : ",") + dump_quoted(f.name);
  out += "\n";
  for (const Record& r : description.records) {
    if (r.deleted) continue;
    bool first = true;
    // Counts the fields that hold a value, not all fields: those beyond kNote are skipped before
    // the increment, which keeps i in step with the record's values.
    std::size_t i = 0;
    for (const FieldDescription& f : fields) {
      if (f.type > kNote) continue;
      // A record may have fewer values than fields; the missing ones are treated as none and print
      // as an empty text, nothing or 0.
      const Value v = i < r.values.size() ? r.values[i] : Value{};
      ++i;
      if (!first) out += ',';
      first = false;
      if (f.type >= kString && f.type <= kCategory)
        out += dump_quoted(v.bytes);
      else if (f.type == kNote)
        out += dump_quoted(v.kind == Value::Kind::note ? v.bytes : "");
      else if (f.type == kDate) {
        if (v.kind == Value::Kind::date) {
          char yyyymmdd[16];
          // Undoes the stored form: 95, 2, 4 prints as 19950305.
          std::snprintf(yyyymmdd, sizeof yyyymmdd, "%04d%02d%02d", 1900 + v.date[0], v.date[1] + 1,
                        v.date[2] + 1);
          out += yyyymmdd;
        }
      } else if (f.type == kTime) {
        if (v.kind == Value::Kind::time) {
          char hhmm[16];
          // Minutes since midnight: 605 prints as 1005.
          std::snprintf(hhmm, sizeof hhmm, "%02d%02d", v.minutes / 60, v.minutes % 60);
          out += hhmm;
        }
      } else {
        out += v.number != 0 ? "1" : "0";
      }
    }
    out += "\n";
  }
  return out;
}

TEST(DbWriterGdbdump, IndependentReaderPrintsTheSameValues) {
#ifdef _WIN32
  GTEST_SKIP() << "gdbdump is a Linux program, which the Windows build cannot start";
#endif
  const std::optional<fs::path> gdbdump = find_gdbdump();
  if (!gdbdump) GTEST_SKIP() << "gdbdump (Debian package lx-gdb) is not installed";

  std::vector<std::pair<std::string, DatabaseDescription>> descriptions;
  for (const fs::path& p : example_descriptions()) {
    DatabaseDescription description = parse_description(read_all(p));
    if (description.kind != DbKind::appointment_book)
      descriptions.emplace_back(p.stem().string(), std::move(description));
  }
  // Of the four samples the appointment book is left out. The count keeps the test from passing
  // over fewer files than meant.
  ASSERT_EQ(descriptions.size(), 3u);
  // The two radio buttons share offset 20 and differ in their masks, 1 and 2. The label comes last
  // and gets no value, so the records below hold eight values for nine fields.
  DatabaseDescription all_types;  // every type gdbdump prints, a radio pair sharing its byte
  all_types.fields = {
      field(kByteBool, "B", {}, 2), field(kString, "S"),        field(kPhone, "P"),
      field(kNumber, "N"),          field(kCurrency, "C"),      field(kCategory, "K"),
      field(kRadio, "R1", 20, 1),   field(kRadio, "R2", 20, 2), field(kLabel, "L")};
  // The second record turns both radio buttons round and leaves four texts out; its one text has a
  // control byte, 0x7F and 0xFF, to run the octal branch of dump_quoted against the real program.
  all_types.records = {
      record({number(1), text("s"), text("555"), text("42"), text("1.50"), text("k"), number(0),
              number(1)}),
      record({number(0), text("\x01\x7f\xff"), {}, {}, {}, {}, number(1), number(0)})};
  descriptions.emplace_back("ALLTYPES.GDB", all_types);

  for (const auto& [name, description] : descriptions) {
    SCOPED_TRACE(name);
    write_all(name, write_database(description));
    // All names are relative, so the database, the output and the messages land in the working
    // directory. The two streams go to separate files because the values and the warnings are
    // checked apart.
    const std::string command =
        gdbdump->string() + " -s " + name + " >" + name + ".csv 2>" + name + ".err";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_all(name + ".err");
    EXPECT_EQ(read_all(name + ".csv"), expected_dump(description));
    // gdbdump may complain and still end with status 0, so its messages have to be checked on
    // their own.
    EXPECT_EQ(read_all(name + ".err"), "") << "no warnings";
  }
}

}  // namespace
}  // namespace palmdex::dbwriter
