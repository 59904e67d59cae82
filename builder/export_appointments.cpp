// The appointment export: reads an appointment book's records one behind the other from the
// start of the file up to the lookup record, and writes one record block per exported entry.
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
// offset outside the data gives an empty text. A record length below 6 is error 6.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "builder/exporters.h"

namespace palmdex {

namespace {

constexpr int kReadRecordFailed = 6;
constexpr int kSeekLookupFailed = 8;
constexpr long kProgressEvery = 30;
constexpr std::uint16_t kNoNote = 0xFFFF;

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
  if (std::fread(bytes.data(), 1, bytes.size(), db.file.get()) != bytes.size()) return std::nullopt;
  RecordHeader header;
  header.type = bytes[0];
  header.length = static_cast<std::size_t>(bytes[2] | bytes[3] << 8);
  header.number = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  if (header.length < kRecordHeaderSize) report_build_error(*db.log, kReadRecordFailed);
  return header;
}

// The bytes behind a header just read.
Record read_record_data(DbFile& db, const RecordHeader& header) {
  const std::size_t length = header.length - kRecordHeaderSize;
  if (length == 0) return {};
  return db_read_record(db, length);
}

std::uint8_t byte_at(std::span<const unsigned char> data, std::size_t at) {
  return record_u8(data, at).value_or(0);
}

std::uint16_t u16_at(std::span<const unsigned char> data, std::size_t at) {
  return static_cast<std::uint16_t>(byte_at(data, at) | byte_at(data, at + 1) << 8);
}

std::int64_t position(const DbFile& db) { return std::ftell(db.file.get()); }

void rewind_to_records(DbFile& db) {
  if (!seek_to(db.file.get(), 0)) report_build_error(*db.log, kSeekLookupFailed);
  db_check_signature(db);
}

struct AppointmentScan {
  BuildState& state;
  DbFile& db;
  std::int64_t note_search_position = 0;  // of the first note record; 0 = not yet known
};

// Writes the text of note `number`, searched from the first note record (from the start when
// it is not yet known), and puts the file back where it was.
void write_note(AppointmentScan& scan, std::uint16_t number) {
  DbFile& db = scan.db;
  const std::int64_t remembered = position(db);
  if (scan.note_search_position != 0) {
    seek_to(db.file.get(), scan.note_search_position);
  } else {
    rewind_to_records(db);
  }
  for (;;) {
    const std::int64_t at = position(db);
    const auto header = read_record_header(db);
    if (!header) break;
    const Record data = read_record_data(db, *header);
    if (header->type == kNoteType) {
      if (scan.note_search_position == 0) scan.note_search_position = at;
      if (header->number == number) {
        scan.state.writer->write_text(record_text(data, 0));
        break;
      }
    } else if (header->type == kLookupRecordType) {
      break;
    }
  }
  seek_to(db.file.get(), remembered);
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

  const std::string_view description = record_text(data, kDescriptionAt);
  std::string title(description.substr(0, kDescriptionInTitle));
  title.resize(kDescriptionInTitle, ' ');
  title += date_string(data, date_at);
  // Only month or day bytes beyond their range make the date string long enough to be cut.
  if (title.size() > kTitleWidth) title.resize(kTitleWidth);

  RecordTextWriter& writer = *scan.state.writer;
  writer.write_header(title, scan.state.application_code, scan.state.file_name);
  writer.write_text(description);
  writer.write_text(" ");
  writer.write_text(record_text(data, u16_at(data, kSecondTextAt)));
  const std::uint16_t note = u16_at(data, kNoteLinkAt);
  if (note != kNoNote) write_note(scan, note);
  writer.write_end_mark();
}

}  // namespace

void export_appointments(BuildState& state, DbFile& db) {
  rewind_to_records(db);
  AppointmentScan scan{state, db};
  long record_count = 0;  // of every type, the header record included
  for (;;) {
    const auto header = read_record_header(db);
    if (!header) break;
    ++record_count;
    const Record data = read_record_data(db, *header);
    if (header->type == kDataRecordType) {
      if (record_count % kProgressEvery == 0) append_log(state.log, ". ");
      export_entry(scan, data);
    } else if (header->type == kLookupRecordType) {
      break;
    }
  }
}

}  // namespace palmdex
