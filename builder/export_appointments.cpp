// The appointment export: reads an appointment book's records one behind the other from the
// start of the file up to the lookup record, and writes one block per exported entry.
//
//   Appointment data record, offsets from the record's byte 6 (D)
//   offset  size  use
//   4       2     offset (from D) of the second text, zero-terminated
//   8       2     note link: number of a note record, FFFF none
//   14      1     entry flags: 0 and 2 are not exported; 02h and 10h together select the
//                 second date
//   15      3     date: year-1900, month-1, day-1
//   22      3     second date, same encoding
//   27      ...   description, zero-terminated
//
// Block: header with the title (the description's first 12 characters, blank-filled to 12,
// then the date as "%d%.2d%.2d" of year byte, month, day), then the description, one blank,
// the second text and the note's text up to its first zero byte.
//
// Bounds: bytes of D beyond the record's data read as zero (so a record too short for its
// flags is not exported); texts end at their zero byte or at the end of the data, and a text
// offset outside the data gives an empty text. A record length below 6 is kReadRecordFailed.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "builder/exporters.h"

namespace palmdex {

namespace {

constexpr std::size_t kSecondTextAt = 4;
constexpr std::size_t kNoteLinkAt = 8;
constexpr std::size_t kFlagsAt = 14;
constexpr std::size_t kDateAt = 15;
constexpr std::size_t kSecondDateAt = 22;
constexpr std::size_t kDescriptionAt = 27;
constexpr std::size_t kDescriptionInTitle = 12;

struct RecordHeader {
  int type = 0;
  std::size_t length = 0;
  std::uint16_t number = 0;
};

// Reads the next record header. std::nullopt when the file ends before a whole header, which
// ends a scan quietly.
std::optional<RecordHeader> read_record_header(DbFile& db) {
  std::array<unsigned char, kRecordHeaderSize> bytes{};
  if (db.file.read(bytes) != bytes.size()) return std::nullopt;
  RecordHeader header;
  header.type = bytes[0];
  header.length = read_u16le(bytes.data() + 2);
  header.number = read_u16le(bytes.data() + 4);
  if (header.length < kRecordHeaderSize)
    report_build_error(*db.log, BuildErrorCode::kReadRecordFailed);
  return header;
}

// The bytes behind a header just read.
Record read_record_data(DbFile& db, const RecordHeader& header) {
  const std::size_t length = header.length - kRecordHeaderSize;
  if (length == 0) return {};
  return db_read_record(db, length);
}

std::uint8_t byte_at(std::span<const unsigned char> data, std::size_t at) {
  return read_u8(data, at).value_or(0);
}

std::uint16_t u16_at(std::span<const unsigned char> data, std::size_t at) {
  return read_u16le(data, at).value_or(static_cast<std::uint16_t>(byte_at(data, at)));
}

void rewind_to_records(DbFile& db) {
  if (!db.file.seek(0)) report_build_error(*db.log, BuildErrorCode::kSeekToLookupFailed);
  db_check_signature(db);
}

// The note search of one file. A note with number n is the first note record carrying n in
// file order, from the file's first note record up to the lookup record (or the end of the
// file). Every search would read that same stretch from its start; instead the stretch is read
// once, lazily, as far as the searches so far needed it, and the first record of each number
// met on the way is remembered. A search then reads at most the records not yet passed, plus
// its note, and a damaged record is still reported by the first search that reaches it.
struct NoteSearch {
  // Header offsets of the first note record of each number met so far.
  std::unordered_map<std::uint16_t, std::int64_t> first_of_number;
  // Where reading goes on: behind the last record passed; 0 before the first search.
  std::int64_t read_to = 0;
  bool ended = false;  // the lookup record or the end of the file was met
};

struct AppointmentScan {
  const BlockOutput& out;
  DbFile& db;
  NoteSearch notes;
};

// Reads the note record whose header lies at `at` and writes its text up to its first zero
// byte.
void write_note_at(AppointmentScan& scan, std::int64_t at) {
  DbFile& db = scan.db;
  db.file.seek(at);
  const auto header = read_record_header(db);
  if (!header) return;
  const Record data = read_record_data(db, *header);
  scan.out.writer.write_text(zero_terminated_text(data, 0));
}

// Finds the first note record carrying `number` (see NoteSearch): its header offset, or
// std::nullopt when none stands in front of the lookup record.
std::optional<std::int64_t> find_note(AppointmentScan& scan, std::uint16_t number) {
  NoteSearch& notes = scan.notes;
  if (const auto known = notes.first_of_number.find(number); known != notes.first_of_number.end()) {
    return known->second;
  }
  if (notes.ended) return std::nullopt;
  DbFile& db = scan.db;
  if (notes.read_to == 0) {
    rewind_to_records(db);
  } else {
    db.file.seek(notes.read_to);
  }
  for (;;) {
    const std::int64_t at = db.file.position();
    const auto header = read_record_header(db);
    if (!header) break;
    read_record_data(db, *header);
    notes.read_to = db.file.position();
    if (header->type == kNoteType) {
      if (notes.first_of_number.emplace(header->number, at).second && header->number == number) {
        return at;
      }
    } else if (header->type == kLookupRecordType) {
      break;
    }
  }
  notes.ended = true;
  return std::nullopt;
}

// Writes the text of note `number` and puts the file back where it was.
void write_note(AppointmentScan& scan, std::uint16_t number) {
  DbFile& db = scan.db;
  const std::int64_t remembered = db.file.position();
  if (const auto at = find_note(scan, number)) write_note_at(scan, *at);
  db.file.seek(remembered);
}

std::string date_string(std::span<const unsigned char> data, std::size_t at) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%d%.2d%.2d", byte_at(data, at),
                byte_at(data, at + 1) + 1, byte_at(data, at + 2) + 1);
  return text.data();
}

void export_entry(AppointmentScan& scan, std::span<const unsigned char> data) {
  const std::uint8_t flags = byte_at(data, kFlagsAt);
  if (flags == 0 || flags == 2) return;
  const std::size_t date_at = (flags & 0x12) == 0x12 ? kSecondDateAt : kDateAt;

  const std::string_view description = zero_terminated_text(data, kDescriptionAt);
  std::string title(description.substr(0, kDescriptionInTitle));
  title.resize(kDescriptionInTitle, ' ');
  title += date_string(data, date_at);
  // Only month or day bytes beyond their range make the date string long enough to be cut.
  if (title.size() > kTitleWidth) title.resize(kTitleWidth);

  RecordTextWriter& writer = scan.out.writer;
  writer.write_header(title, scan.out.application_code, scan.out.file_name);
  writer.write_text(description);
  writer.write_text(" ");
  writer.write_text(zero_terminated_text(data, u16_at(data, kSecondTextAt)));
  const std::uint16_t note = u16_at(data, kNoteLinkAt);
  if (note != kNoNoteLink) write_note(scan, note);
  writer.write_end_mark();
}

}  // namespace

void export_appointments(DbFile& db, const BlockOutput& out) {
  rewind_to_records(db);
  AppointmentScan scan{out, db, {}};
  long record_count = 0;  // of every type, the header record included
  for (;;) {
    const auto header = read_record_header(db);
    if (!header) break;
    ++record_count;
    const Record data = read_record_data(db, *header);
    if (header->type == kDataRecordType) {
      if (record_count % kProgressMarkEvery == 0) append_log(out.log, ". ");
      export_entry(scan, data);
    } else if (header->type == kLookupRecordType) {
      break;
    }
  }
}

}  // namespace palmdex
