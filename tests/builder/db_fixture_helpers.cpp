/*
 * Builds a database image in memory from a list of record slots, stores it as a file, runs an
 * export over it and gathers what the run wrote and logged. A DbImage collects slots through its
 * add calls and build() turns them into bytes; run_export and run_export_reading write such bytes
 * to disk and hand over to run_export_file, which opens, exports and reads back. File names are
 * relative and every run reuses export.out, so two runs must not share a working directory at the
 * same time. A BuildError becomes part of the result, while other exceptions reach the test.
 */
#include "tests/builder/db_fixture_helpers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "builder/db_file.h"
#include "builder/exporters.h"
#include "shared/file.h"
#include "tests/support/test_files.h"

namespace palmdex::test {

Bytes le16(std::uint16_t value) {
  return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// In a braced argument, {0} is one zero byte and not an empty vector, because the initializer-list
// constructor wins; the callers rely on this for terminators.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

namespace {

// Counts on from the last slot of the type in file order, not from the highest number. A test that
// sets a slot's number by hand therefore shifts what follows: after a note renumbered to 0 the
// next one gets 1.
std::uint16_t next_number(const std::vector<DbImage::Slot>& slots, std::uint8_t type) {
  std::uint16_t number = 0;
  for (const auto& slot : slots) {
    if (slot.type == type) number = static_cast<std::uint16_t>(slot.number + 1);
  }
  return number;
}

// Overwrites two bytes that must exist already; the index is not checked.
void put_u16(Bytes& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<unsigned char>(value);
  out[at + 1] = static_cast<unsigned char>(value >> 8);
}

// Puts the 6-byte header in front of the data: type, 02h, length, number. The length counts the
// header too, so data can be at most 65529 bytes. An override changes just the stored length, and
// the next record still starts where the real bytes end.
Bytes record_bytes(std::uint8_t type, std::uint16_t number, const Bytes& data,
                   std::optional<std::uint16_t> length_in_header) {
  const std::size_t length = data.size() + 6;
  if (length > 0xFFFF) throw std::invalid_argument("record too long");
  Bytes out = cat({{type, 0x02},
                   le16(length_in_header.value_or(static_cast<std::uint16_t>(length))),
                   le16(number),
                   data});
  return out;
}

}  // namespace

// The returned reference points into the slots vector, so it is good only until the next slot is
// added.
DbImage::Slot& DbImage::add(std::uint8_t type, Bytes data, std::uint8_t lookup_flags) {
  Slot slot;
  slot.type = type;
  slot.number = next_number(slots, type);
  slot.data = std::move(data);
  slot.lookup_flags = lookup_flags;
  slots.push_back(std::move(slot));
  return slots.back();
}

void DbImage::add_empty_slot(std::uint8_t type) {
  Slot slot;
  slot.type = type;
  slot.number = next_number(slots, type);
  slot.lookup_flags = 0xC0;
  slots.push_back(std::move(slot));
}

// The fixed bytes, the name and its zero come to 8 plus the name's length. "Field" gives 13,
// padded to 27, and the 6-byte header makes 33; a name of more than 19 characters makes a longer
// record.
DbImage::Slot& DbImage::add_field(std::uint8_t field_type, std::uint16_t data_offset,
                                  std::string_view name, std::uint8_t lookup_flags) {
  Bytes data = cat({{field_type, 0}, le16(data_offset), {0x20, 0, 0}, bytes_of(name), {0}});
  // The reader takes 33 bytes of every definition, header included.
  if (data.size() < 27) data.resize(27, 0);
  return add(6, std::move(data), lookup_flags);
}

Bytes DbImage::build() const {
  struct Entry {
    std::uint8_t type;
    std::uint16_t number;
    std::uint16_t length;
    std::uint8_t flags;
    std::uint32_t offset;
  };
  // The explicit length keeps the zero byte, which is part of the four-byte signature.
  Bytes out = bytes_of(std::string_view("hcD\0", 4));
  // Header record: 19 data bytes; the lookup offset (data bytes 8..11) is filled in below.
  const std::size_t header_at = out.size();
  Bytes header_data = {0x02, 0x01, 'D', 0, 0, 0};
  header_data.resize(19, 0);
  const Bytes header = record_bytes(0, 0, header_data, std::nullopt);
  out.insert(out.end(), header.begin(), header.end());

  std::vector<Entry> entries;
  entries.push_back(
      {0, 0, static_cast<std::uint16_t>(header.size()), 0, static_cast<std::uint32_t>(header_at)});
  for (const auto& slot : slots) {
    // An empty slot takes a place in the lookup table, with length and offset 0, but adds no bytes
    // to the file.
    if (!slot.data) {
      entries.push_back({slot.type, slot.number, 0, slot.lookup_flags, 0});
      continue;
    }
    const std::uint32_t at = static_cast<std::uint32_t>(out.size());
    const Bytes record = record_bytes(slot.type, slot.number, *slot.data, slot.length_in_header);
    out.insert(out.end(), record.begin(), record.end());
    // The overrides change the table entry alone; the record keeps its place and its own header.
    entries.push_back({slot.type, slot.number,
                       slot.length_in_lookup.value_or(static_cast<std::uint16_t>(record.size())),
                       slot.lookup_flags, slot.offset_in_lookup.value_or(at)});
  }
  // Brings the slots of a type together, as the type-first table needs. The sort is stable, so
  // slots with the same type and number stay in file order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.type != b.type ? a.type < b.type : a.number < b.number;
  });

  // Eight bytes per entry: length, FFFEh, flags and the low three bytes of the offset.
  Bytes table;
  for (const Entry& e : entries) {
    const Bytes entry = cat(
        {le16(e.length),
         le16(0xFFFE),
         {e.flags, static_cast<unsigned char>(e.offset), static_cast<unsigned char>(e.offset >> 8),
          static_cast<unsigned char>(e.offset >> 16)}});
    table.insert(table.end(), entry.begin(), entry.end());
  }
  const std::uint32_t lookup_at = static_cast<std::uint32_t>(out.size());
  const Bytes lookup = record_bytes(31, 0, table, std::nullopt);
  out.insert(out.end(), lookup.begin(), lookup.end());
  // For each type, the index of the first entry of that type or a higher one; a type without
  // records gets the start of the next, an empty range. With the header, one field definition (6)
  // and one data record (11), types 1 to 6 give 1, types 7 to 11 give 2 and types from 12 give 3.
  for (int t = 0; t < 32; ++t) {
    const auto first =
        std::find_if(entries.begin(), entries.end(), [t](const Entry& e) { return e.type >= t; });
    const Bytes value = le16(static_cast<std::uint16_t>(first - entries.begin()));
    out.insert(out.end(), value.begin(), value.end());
  }

  // These values are known only now. The 6 skips the record header, so with the header record at
  // byte 4 the entry count lands at byte 16 and the lookup offset at bytes 18 to 21.
  put_u16(out, header_at + 6 + 6, static_cast<std::uint16_t>(entries.size()));
  put_u16(out, header_at + 6 + 8, static_cast<std::uint16_t>(lookup_at));
  put_u16(out, header_at + 6 + 10, static_cast<std::uint16_t>(lookup_at >> 16));
  return out;
}

DataSlot text_slot(std::string_view text) { return {std::string(text), {}}; }
DataSlot raw_slot(Bytes raw) { return {std::nullopt, std::move(raw)}; }

// Needs two passes, since a text's offset depends on the size of the whole fixed part. For
// "Dentist", a time, a date, a note link and "Room 5" that part is 2+2+3+2+2 = 11 bytes, so the
// texts start at 11 and, eight bytes later, at 19.
Bytes data_record(std::initializer_list<DataSlot> slots) {
  std::size_t fixed = 0;
  for (const auto& slot : slots) fixed += slot.text ? 2 : slot.raw.size();
  Bytes out;
  Bytes texts;
  for (const auto& slot : slots) {
    if (slot.text) {
      const Bytes offset = le16(static_cast<std::uint16_t>(fixed + texts.size()));
      out.insert(out.end(), offset.begin(), offset.end());
      texts.insert(texts.end(), slot.text->begin(), slot.text->end());
      texts.push_back(0);
    } else {
      out.insert(out.end(), slot.raw.begin(), slot.raw.end());
    }
  }
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

// The description follows the 27 fixed bytes directly, so its offset is not stored. For "Dentist"
// without a second text, the second text's offset is 27+7+1 = 35 and the first word, the end of
// the data, is 36.
Bytes appointment_data(const AppointmentData& entry) {
  Bytes out(27, 0);
  const std::size_t second_at = 27 + entry.description.size() + 1;
  put_u16(out, 0, static_cast<std::uint16_t>(second_at + entry.second_text.size() + 1));
  put_u16(out, 4, static_cast<std::uint16_t>(second_at));
  put_u16(out, 8, entry.note_link);
  put_u16(out, 10, 0xFFFF);
  put_u16(out, 12, 0xFFFF);
  out[14] = entry.flags;
  std::copy(entry.date.begin(), entry.date.end(), out.begin() + 15);
  std::copy(entry.second_date.begin(), entry.second_date.end(), out.begin() + 22);
  return cat({out, bytes_of(entry.description), {0}, bytes_of(entry.second_text), {0}});
}

std::string block(std::string_view title, char code, std::string_view file_name,
                  std::string_view text) {
  std::string out;
  // The min keeps the unsigned subtraction from wrapping. A longer title is not cut here, so the
  // caller passes it already cut to 20.
  out.append(20 - std::min<std::size_t>(20, title.size()), ' ');
  out.append(title);
  out.push_back(code);
  out.append(13 - std::min<std::size_t>(13, file_name.size()), ' ');
  out.append(file_name);
  out.append(text);
  out.append("&@");
  return out;
}

void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  test::write_all(path, bytes);
}

Bytes read_bytes(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = test::read_file(path);
  if (!bytes) throw std::runtime_error("cannot read " + path.string());
  return Bytes(bytes->begin(), bytes->end());
}

ExportResult run_export_file(const std::filesystem::path& path, Export which, char code,
                             std::string_view file_name,
                             const std::filesystem::path& read_instead) {
  // The fixture once more as a file of the kind it is exported as, for the differential test.
  if (const std::optional<std::string> image = test::read_file(path)) {
    static const char* const kExtensions[] = {".ADB", ".PDB", ".NDB", ".GDB"};
    // Codes '1' to '3' index the table directly, so '2' gives ".NDB"; another code in a database
    // export falls back to ".GDB".
    const int kind = which == Export::appointments ? 0
                     : code >= '1' && code <= '3'  ? code - '0'
                                                   : 3;
    test::dump_fixture(*image, kExtensions[kind]);
  }
  CaptureLog log;
  const std::filesystem::path record_text_path = "export.out";
  File record_text = open_file(record_text_path, "w+b");
  if (!record_text) throw std::runtime_error("cannot create export.out");
  RecordTextWriter writer(record_text.get());
  const BlockOutput out_to{writer, code, file_name, log};

  ExportResult result;
  try {
    DbFile db = db_open(log, path);
    // The tables read by db_open stay those of the first file; just the stream under them changes.
    if (!read_instead.empty()) db.file = DbStream(open_file(read_instead, "rb"));
    if (which == Export::database) {
      export_database(db, out_to);
    } else {
      export_appointments(db, out_to);
    }
    db_close(db);
  } catch (const BuildError& error) {
    result.error = error.number();
  }
  // Closes the file so that buffered output is on disk before it is read back. This also runs
  // after a BuildError, which is how a test sees a block that was begun and not finished.
  record_text.reset();
  const Bytes out = read_bytes(record_text_path);
  result.output.assign(out.begin(), out.end());
  result.log = log.text;
  result.diagnostics = log.diagnostics;
  return result;
}

ExportResult run_export(const Bytes& image, Export which, char code, std::string_view file_name) {
  const std::filesystem::path path = std::string(file_name);
  write_bytes(path, image);
  return run_export_file(path, which, code, file_name);
}

ExportResult run_export_reading(const Bytes& image, const Bytes& read_instead, Export which,
                                char code, std::string_view file_name) {
  const std::filesystem::path path = std::string(file_name);
  const std::filesystem::path other = path.string() + ".read";
  write_bytes(path, image);
  write_bytes(other, read_instead);
  return run_export_file(path, which, code, file_name, other);
}

}  // namespace palmdex::test
