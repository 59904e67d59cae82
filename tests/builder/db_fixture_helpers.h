// Small database images built byte by byte for the reader and exporter tests, and a harness
// that opens one and runs an export over it with a capturing progress log.
//
// DbImage lays a file out as: signature, header record (25 bytes, lookup offset at its byte 14),
// the added records in the order added, the lookup record, the type-first table. The lookup
// table has one slot per (type, number) in ascending order, the header record's slot first;
// a slot added with add_empty_slot holds no record.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"
#include "tests/support/capture_log.h"

namespace palmdex::test {

using Bytes = std::vector<unsigned char>;

Bytes le16(std::uint16_t value);
Bytes bytes_of(std::string_view text);  // the characters as bytes, no terminator
Bytes cat(std::initializer_list<Bytes> parts);

struct DbImage {
  struct Slot {
    std::uint8_t type = 0;
    std::uint16_t number = 0;
    std::optional<Bytes> data;  // bytes behind the header; none: an empty slot
    std::uint8_t lookup_flags = 0;
    std::optional<std::uint16_t> length_in_header;  // default: the true length
    std::optional<std::uint16_t> length_in_lookup;  // default: the true length
    std::optional<std::uint32_t> offset_in_lookup;  // default: where the record stands
  };
  std::vector<Slot> slots;  // in file order

  // Adds a record of `type` with the next number of that type; returns its slot for tweaking.
  Slot& add(std::uint8_t type, Bytes data, std::uint8_t lookup_flags = 0);
  // Adds an empty lookup slot (length 0, flags C0h) with the next number of `type`.
  void add_empty_slot(std::uint8_t type);

  // A field definition: field type, data offset, and a name to fill it to the 33 bytes read.
  Slot& add_field(std::uint8_t field_type, std::uint16_t data_offset,
                  std::string_view name = "Field", std::uint8_t lookup_flags = 0);

  Bytes build() const;
};

// Data bytes of a generic record: the fixed part in order, text slots holding the offset of
// their text, the texts (each with its zero byte) behind the fixed part in the same order.
struct DataSlot {
  std::optional<std::string> text;  // a text slot
  Bytes raw;                        // otherwise these bytes as they stand
};
DataSlot text_slot(std::string_view text);
DataSlot raw_slot(Bytes raw);
Bytes data_record(std::initializer_list<DataSlot> slots);

// Data bytes of an appointment record (the fixed layout of the appointment book).
struct AppointmentData {
  std::uint8_t flags = 0x80;
  std::array<std::uint8_t, 3> date{95, 2, 4};
  std::array<std::uint8_t, 3> second_date{255, 255, 255};
  std::string description;
  std::string second_text;
  std::uint16_t note_link = 0xFFFF;
};
Bytes appointment_data(const AppointmentData& entry);

// A block as the exporters must write it: title right-justified in 20, the code, the
// file name right-justified in 13, the text, "&@".
std::string block(std::string_view title, char code, std::string_view file_name,
                  std::string_view text);

enum class Export { database, appointments };

struct ExportResult {
  std::optional<int> error;  // the build error that ended the run, if any
  std::string output;        // what was written to the record text file
  std::string log;
  std::vector<std::string> diagnostics;
};

// Writes `image` as `file_name` into the working directory, opens it and runs the export with
// application code `code`.
ExportResult run_export(const Bytes& image, Export which, char code = '3',
                        std::string_view file_name = "TEST.GDB");
// The same over an existing file. With `read_instead`, the file is opened (db_open reads its
// tables) and its stream is then replaced by that file's: the export reads bytes that the open
// never saw.
ExportResult run_export_file(const std::filesystem::path& path, Export which, char code,
                             std::string_view file_name,
                             const std::filesystem::path& read_instead = {});
// run_export with the stream replaced by `read_instead`'s bytes after the open.
ExportResult run_export_reading(const Bytes& image, const Bytes& read_instead, Export which,
                                char code = '3', std::string_view file_name = "TEST.GDB");

// Writes `bytes` as the file `path` (test::write_all). Throws std::runtime_error on failure.
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);
// The bytes of the file `path`. Throws std::runtime_error when it cannot be read.
Bytes read_bytes(const std::filesystem::path& path);

}  // namespace palmdex::test
