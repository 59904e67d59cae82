// A writer of the palmtop's database files (.gdb, .pdb, .ndb, .adb; signature "hcD\0"), laid out
// as the palmtop's applications write them, and helpers that damage a written image in the ways
// that a reader must survive. Used by the tests to make fixtures and by palmdex-dbwriter to make
// the sample databases from description files (see parse_description below).
//
// What write_database produces, in file order:
//
//   offset 0   "hcD\0"
//   offset 4   header record (type 0), 25 bytes
//              then the definitions: categories (5), card layout (4), field definitions (6),
//              view point definition (7), link definitions (12, "smart clips")
//              then the entries: for each record its note (9) right in front of its data
//              record (11), as the applications store a freshly written note
//              then the view point table (10), the lookup record (31) and the type-first table
//
// Record header (6 bytes, every record):
//   0  u8   record type
//   1  u8   status: 0x02 for ordinary records, 0x00 for the header and lookup records
//   2  u16  record length, these 6 bytes included
//   4  u16  record number, counted from 0 within its type
//
// Header record data (19 bytes behind its header):
//   0  u8   0x02, 1 u8 0x01    format release
//   2  u8   file type: 'D' general database, 'P' phone book, 'N' NoteTaker, '2' appointment book
//   3  u8   0, 4 u16 0         current view point
//   6  u16  number of lookup entries
//   8  u32  file offset of the lookup record
//  12  3    date of the last change (year - 1900, month - 1, day - 1)
//  15  u16  time of the last change in minutes
//  17  u16  0x8525
//
// Field definition data (behind its header):
//   0  u8   field type (FieldType)   1 u8 0
//   2  u16  data offset: where the value lies in a data record, counted from its byte 6
//   4  u8   flags (0x20 for text fields, 0x80 groups and labels, 0x90 the category list)
//   5  u16  bit mask or value of check boxes and radio buttons
//   7  ...  the field's name as shown on the card, '&' before the hot key, ending with a zero
//
// Lookup entry (8 bytes; the lookup table is grouped by type, each type by record number):
//   0  u16  record length (0: no record in this slot)
//   2  u16  0xFFFF for the header record, 0xFFFE for all others
//   4  u8   flags: 0x00, or 0xC0 for a deleted slot
//   5  u24  file offset of the record
// Type-first table (64 bytes right behind the lookup record): 32 signed u16, entry t being the
// index of the first lookup entry of type t (entry 31 equals the number of lookup entries).
//
// Data record of a general database, phone book or NoteTaker file: a fixed part with one slot
// per field in definition order (text fields: u16 offset of the text; time: s16 minutes; date:
// 3 bytes; note: u16 note number or 0xFFFF; check box: u16, byte check box: u8; radio button:
// u16; groups, labels and lists: none), then the texts of the text fields, in definition order,
// each ending with a zero byte. All offsets count from the data record's byte 6.
//
// Appointment data record (offsets from the record's byte 6):
//   0  u16  end of the record data (no repeat rule)     2 u16  offset of the category text
//   4  u16  offset of the second text (location)        6 u16  end of the record data
//   8  u16  note number, 0xFFFF for none               10 u16  0xFFFF     12 u16  0xFFFF
//  14  u8   entry flags                                15 3    date
//  18  u16  start time in minutes (to-dos: priority)   20 u16  consecutive days, 0
//  22  u16  end time in minutes (to-dos: 3 bytes, the completion date)
//  24  u16  lead time in minutes                       26 u8   repeat status, 0
//  27  ...  description, zero; category text, zero; second text, zero
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace palmdex::dbwriter {

using Bytes = std::vector<unsigned char>;

enum class DbKind { general, phone_book, note_taker, appointment_book };

// Field types as stored in a field definition. 2..6 hold texts.
enum FieldType : std::uint8_t {
  kByteBool = 0,
  kCheckBox = 1,
  kString = 2,
  kPhone = 3,
  kNumber = 4,
  kCurrency = 5,
  kCategory = 6,
  kTime = 7,
  kDate = 8,
  kRadio = 9,
  kNote = 10,
  kGroup = 11,
  kLabel = 12,
  kMultiLine = 13,
  kList = 14,
};

struct FieldDescription {
  std::uint8_t type = kString;
  std::string name;                          // as stored, code page 850, '&' before the hot key
  std::optional<std::uint16_t> data_offset;  // default: the next free byte of the fixed part
  std::optional<std::uint8_t> flags;         // default: by type (see the table above)
  std::optional<std::uint16_t> mask;         // check box bit or radio button value; default 1
};

// A field of `type` named `name`, at `data_offset` when given, with `mask` when given.
FieldDescription field(std::uint8_t type, std::string_view name,
                       std::optional<std::uint16_t> data_offset = {},
                       std::optional<std::uint16_t> mask = {});

// A date as the file stores it: year - 1900, month - 1, day - 1. {255, 255, 255} is "no date".
using DateBytes = std::array<std::uint8_t, 3>;
// 5 March 1995 is date_of(1995, 3, 5) == {95, 2, 4}. Requires: 1900 <= year <= 2155.
DateBytes date_of(int year, int month, int day);
inline constexpr DateBytes kNoDate = {255, 255, 255};

// One field's value in a data record. Which member is used depends on the field's type.
struct Value {
  enum class Kind { none, text, time, date, note, note_number, number };
  Kind kind = Kind::none;
  std::string bytes;         // text, or note text (may hold zero bytes)
  std::int16_t minutes = 0;  // time
  DateBytes date = kNoDate;  // date
  std::uint16_t number = 0;  // note_number (0xFFFF: no note), check box or radio value
};
Value text(std::string_view bytes);
Value time_of(int minutes);  // minutes since midnight, may be negative
Value date_value(DateBytes date);
Value note(std::string_view bytes);       // a note record is written and linked
Value note_number(std::uint16_t number);  // a link to a note number, no note is written
Value number(std::uint16_t value);

// An entry of a general database, phone book or NoteTaker file: one value per field in field
// order (missing values count as none: empty text, no note, time 0, no date, 0).
struct Record {
  std::vector<Value> values;
  std::optional<Bytes> raw_data;  // written instead of the values, as the bytes behind the header
  bool deleted = false;           // an empty lookup slot (length 0, flags 0xC0), nothing stored
};

Record record(std::vector<Value> values);
Record deleted_record();

// An entry of an appointment book. To-dos (flags bit 0x10) store second_date at 22..24,
// all other entries their end time at 22..23 and their lead time at 24..25.
struct Appointment {
  std::uint8_t flags = 0x80;  // 0x80 appointment, 0x10 to-do, 0x02 completed, 0x01 alarm
  DateBytes date = kNoDate;
  DateBytes second_date = kNoDate;  // to-dos: completion date
  std::int16_t start_minutes = 0;   // appointments: start time; to-dos: priority
  std::int16_t end_minutes = 0;     // appointments: end time
  std::int16_t lead_minutes = 0;    // appointments: alarm lead time
  std::string description;
  std::string location;  // the second text
  std::string category;
  std::optional<std::string> note;         // a note record is written and linked
  std::optional<std::uint16_t> note_link;  // a link to this note number instead; no note written
};

// A record of any type, written as given behind its 6-byte header, after the definitions.
struct ExtraRecord {
  std::uint8_t type = 0;
  Bytes data;
};

struct DatabaseDescription {
  DbKind kind = DbKind::general;
  // Empty: the application's own fields for phone books, NoteTaker files and appointment
  // books, and no field definitions at all for a general database (a file that readers
  // refuse). Appointment books always get their own fields.
  std::vector<FieldDescription> fields;
  std::vector<Record> records;
  std::vector<Appointment> appointments;  // appointment books only
  std::vector<std::string> categories;
  std::vector<ExtraRecord> extra_records;
  DateBytes stamp_date = {95, 0, 0};  // time of the last change kept in the header record
  std::uint16_t stamp_minutes = 0;
  bool smart_clip = true;  // write one link definition listing all fields
};

// The field definitions that the application of `kind` writes into a new file (empty for
// general databases, whose fields the user designs).
std::vector<FieldDescription> standard_fields(DbKind kind);

// The whole file. Deterministic: the same description gives the same bytes on every host.
// Throws std::invalid_argument for a description that cannot be stored (a record over 65,535
// bytes, more values than fields, a value of the wrong kind for its field, an appointment book
// with records instead of appointments).
Bytes write_database(const DatabaseDescription& description);

// ---------------------------------------------------------------------------------------------
// Description files: a small text format, one directive per line. '#' begins a comment line.
//
//   database gdb|pdb|ndb|adb          first directive; the kind of file
//   stamp 1995-03-05 10:05            time of the last change (optional)
//   category "Work"                   one category name (repeatable)
//   nosmartclip                       write no link definition
//   field TYPE "Name" [offset=N] [flags=N] [mask=N]
//                                     TYPE: bytebool checkbox string phone number currency
//                                     category time date radio note group label multiline list
//                                     or a number; no fields: the application's own fields
//   record VALUE...                   one value per field, in field order
//   deleted                           an empty lookup slot among the data records
//   raw TYPE "bytes"                  a data record (TYPE 11) or extra record of any type,
//                                     bytes as written behind the header
//   appt KEY=VALUE...                 appointment books: flags= date= date2= start= end= text=
//                                     second= category= note= notelink=
//
// Values: "text" (code page 850 bytes; escapes \xNN, \0, \n, \r, \t, \\, \"; characters outside
// ASCII are taken as UTF-8 and stored in code page 850), HH:MM or a signed number of minutes
// for times (10:05, -1), YYYY-MM-DD or raw bytes y/m/d for dates (1995-03-05, 130/0/0),
// - for none (empty text, no date, no note), #N for a link to note number N, a plain number
// for check boxes and radio buttons. Numbers may be written in hex as 0x12.

// Thrown by parse_description with the 1-based line number in the message.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

DatabaseDescription parse_description(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Damage: each helper changes a written image (or a real file's bytes) in place. Offsets are
// found from the image itself, so they work on any file the reader accepts.

void set_byte(Bytes& image, std::size_t offset, std::uint8_t value);
void set_u16(Bytes& image, std::size_t offset, std::uint16_t value);
void truncate_to(Bytes& image, std::size_t size);

// Where things are in a valid image. Requires: the image is at least 22 bytes long and its
// lookup offset points at a record header inside the image.
std::uint32_t lookup_offset(const Bytes& image);
// Sets the header record's lookup offset (file offsets 18..21).
void set_lookup_offset(Bytes& image, std::uint32_t offset);
std::uint16_t lookup_record_length(const Bytes& image);
std::size_t type_first_offset(const Bytes& image);  // right behind the lookup record
std::int16_t type_first(const Bytes& image, int type);
void set_type_first(Bytes& image, int type, std::int16_t value);
// The file offset of lookup entry `index` (8 bytes).
std::size_t lookup_entry_offset(const Bytes& image, int index);

// Sets the flag byte of every field-definition lookup entry to 0x80 (bit 7).
void flag_all_field_definitions(Bytes& image);

// Returns a copy of `valid` damaged so that opening it fails with build error `error`:
//   3  fewer than 4 bytes (cut to 3)
//   4  signature "hcD" followed by 0x01
//   5  lookup offset pointing 3 bytes before the end: its record header cannot be read
//   6  the lookup record's length runs past the end of the file
//   7  lookup offset 0
//   8  lookup offset beyond the end of the file
//   9  the type-first table cut to 63 bytes
//  10  type-first[6] == type-first[7] (no field definitions)
// Throws std::invalid_argument for other numbers (0 is a missing file, not an image).
Bytes damaged_for_error(const Bytes& valid, int error);

}  // namespace palmdex::dbwriter
