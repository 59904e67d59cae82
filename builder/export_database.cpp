// The generic export: every data record of a phone book, NoteTaker file or general database
// becomes one block, its fields written in field-definition order by their field type.
//
//   field type   value at V (data offset from the record's byte 6)   written
//   2..6 text    u16 offset (from byte 6) of a zero-terminated text  the text, "\n" if not empty
//   7 time       s16 minutes                                         "%02d:%02d\n" (m/60, m%60)
//   8 date       3 bytes: year-1900, month-1, day-1                  "%02d.%02d.%02d\n" d, m, year
//   10 note      u16 note number, FFFF none                          the note's bytes, then "\n"
//   others       -                                                   nothing
//
// Every block begins with its header. The title is the first 20 characters of the record's
// first text field in definition order, found before anything of the record is written, so a
// time, date or note field defined in front of it still comes behind the header; a record whose
// definitions hold no text field gets a blank title.
//
// Bounds: a value that does not lie wholly inside the record is taken as absent (a text field
// then reads as empty, other fields write nothing); a text offset outside the record gives an
// empty text, and a text without a zero byte ends at the record's end. A note number outside
// the note slots, or whose slot is empty, writes nothing, not even the line feed.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "builder/exporters.h"

namespace palmdex {

namespace {

constexpr std::size_t kFieldTypeAt = 6;
constexpr std::size_t kDataOffsetAt = 8;

bool is_text_field(int field_type) { return field_type >= 2 && field_type <= 6; }

struct Field {
  int type = 0;
  std::size_t value_at = 0;  // from the data record's byte 6
};

Field field_of(const std::array<unsigned char, kFieldDefinitionSize>& definition) {
  return {definition[kFieldTypeAt], read_u16le(definition.data() + kDataOffsetAt)};
}

// The value of a text field: the text at the offset stored at the field's place.
std::string_view text_value(std::span<const unsigned char> data, const Field& field) {
  const auto text_at = read_u16le(data, field.value_at);
  if (!text_at) return {};
  return zero_terminated_text(data, *text_at);
}

std::string_view record_title(const DbFile& db, std::span<const unsigned char> data) {
  for (const auto& definition : db.field_definitions) {
    const Field field = field_of(definition);
    if (is_text_field(field.type)) return text_value(data, field).substr(0, kTitleWidth);
  }
  return {};
}

// Copies note `number` from the file to the block: its bytes behind the header as they stand,
// zero bytes included, then a line feed.
void write_note(const BlockOutput& out, DbFile& db, std::uint16_t number) {
  const long note_slots = long(db.type_first[kNoteType + 1]) - db.type_first[kNoteType];
  if (number >= note_slots) return;
  const auto entry = db_lookup_entry(db, db_lookup_index(db, kNoteType, number));
  if (!entry || entry->length == 0) return;

  db_seek_record(db, kNoteType, number);
  std::array<unsigned char, kRecordHeaderSize> header{};
  db_read_record(db, header);
  const std::size_t length = read_u16le(header.data() + 2);
  if (length < kRecordHeaderSize) report_build_error(out.log, BuildErrorCode::kReadRecordFailed);

  std::array<unsigned char, 4096> chunk{};
  std::size_t left = length - kRecordHeaderSize;
  while (left > 0) {
    const std::size_t wanted = std::min(left, chunk.size());
    const std::size_t got = db.file.read(std::span(chunk.data(), wanted));
    out.writer.write_text(std::string_view(reinterpret_cast<const char*>(chunk.data()), got));
    if (got != wanted) report_build_error(out.log, BuildErrorCode::kReadRecordFailed);
    left -= got;
  }
  out.writer.write_text("\n");
}

void write_field(const BlockOutput& out, DbFile& db, std::span<const unsigned char> data,
                 const Field& field) {
  RecordTextWriter& writer = out.writer;
  if (is_text_field(field.type)) {
    const std::string_view text = text_value(data, field);
    if (!text.empty()) {
      writer.write_text(text);
      writer.write_text("\n");
    }
    return;
  }
  std::array<char, 40> formatted{};
  switch (field.type) {
    case 7: {  // time
      const auto raw = read_u16le(data, field.value_at);
      if (!raw) return;
      const int minutes = static_cast<std::int16_t>(*raw);
      // Division truncates toward zero, so -1 is written "00:-1".
      std::snprintf(formatted.data(), formatted.size(), "%02d:%02d\n", minutes / 60, minutes % 60);
      writer.write_text(formatted.data());
      return;
    }
    case 8: {  // date
      const auto year = read_u8(data, field.value_at);
      const auto month = read_u8(data, field.value_at + 1);
      const auto day = read_u8(data, field.value_at + 2);
      if (!year || !month || !day) return;
      std::snprintf(formatted.data(), formatted.size(), "%02d.%02d.%02d\n", *day + 1, *month + 1,
                    *year + 1900);
      writer.write_text(formatted.data());
      return;
    }
    case 10: {  // note link
      const auto number = read_u16le(data, field.value_at);
      if (!number || *number == kNoNoteLink) return;
      write_note(out, db, *number);
      return;
    }
    default: return;
  }
}

}  // namespace

void export_database(DbFile& db, const BlockOutput& out) {
  // Every data slot counts, trailing empty ones included.
  const long count = long(db.type_first[kDataRecordType + 1]) - db.type_first[kDataRecordType];
  for (long i = 0; i < count; ++i) {
    const std::optional<Record> record = db_fetch_record(db, kDataRecordType, i);
    if (!record) continue;
    if (i % kProgressMarkEvery == 0) append_log(out.log, ". ");

    const auto data = std::span<const unsigned char>(*record).subspan(kRecordHeaderSize);
    out.writer.write_header(record_title(db, data), out.application_code, out.file_name);
    for (const auto& definition : db.field_definitions) {
      write_field(out, db, data, field_of(definition));
    }
    out.writer.write_end_mark();
  }
}

}  // namespace palmdex
