// Reading the palmtop's database files: one open file with the tables that locate its records.
//
// All integers are little-endian. A record is at most 65,535 bytes, its 6-byte header included.
//
//   File layout
//   offset  size  content
//   0       4     signature "hcD" and a zero byte (68 63 44 00)
//   4       ...   records, one behind the other; the first is the header record (type 0)
//
//   Record header (the first 6 bytes of every record)
//   offset  size  content
//   0       1     record type 0..31
//   1       1     (not used)
//   2       2     record length, these 6 bytes included
//   4       2     record number: the record's index within its type
//
//   Header record (type 0): the reader keeps its first 25 bytes (file offsets 4..28).
//   14      4     file offset of the lookup record; 0 = the file has no lookup table
//
//   Lookup record (type 31): from its byte 6 to its end, 8-byte lookup entries. The record
//   numbered n of type t is described by entry type_first[t] + n.
//   Lookup entry
//   0       2     record length, header included; 0 = the slot holds no record
//   2       2     (not used)
//   4       1     flags; bit 7 marks definitions dropped from the end of their range
//   5       3     file offset of the record (24 bits, byte 5 lowest)
//
//   Type-first table: the 64 bytes right behind the lookup record, 32 signed 16-bit numbers;
//   entry t is the index of the first lookup entry of type t, the range of type t ends in front
//   of entry t + 1.
//
//   Field definition (type 6; the reader keeps its first 33 bytes)
//   6       1     field type: 2..6 text, 7 time, 8 date, 10 note link, others hold no value
//   8       2     data offset: where the value lies in a data record, from its byte 6
//
//   Other types used: 9 note (its bytes behind the header are the note's text), 11 data record,
//   12 link definition (kept whole, not interpreted). All other types are passed over.
//
// Files are distrusted: every read stays inside its buffer and the file. Damage is reported as
// one of the numbered build errors (see db_open and the functions below); nothing is assumed of
// the tables beyond what is checked here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "builder/build_error.h"
#include "shared/byte_order.h"
#include "shared/file.h"
#include "shared/page_buffer.h"

namespace palmdex {

inline constexpr std::size_t kRecordHeaderSize = 6;
inline constexpr std::size_t kHeaderBytesSize = 25;
inline constexpr std::size_t kLookupEntrySize = 8;
inline constexpr std::size_t kTypeFirstCount = 32;
inline constexpr std::size_t kFieldDefinitionSize = 33;

// Record types the builder uses.
inline constexpr int kHeaderRecordType = 0;
inline constexpr int kFieldDefinitionType = 6;
inline constexpr int kNoteType = 9;
inline constexpr int kDataRecordType = 11;
inline constexpr int kLinkDefinitionType = 12;
inline constexpr int kLookupRecordType = 31;

// A note link (in a data record) that names no note.
inline constexpr std::uint16_t kNoNoteLink = 0xFFFF;

// The bytes of one record (header included), owned by whoever holds the vector.
using Record = std::vector<unsigned char>;

// The zero-terminated text at `at` in `bytes`: up to its zero byte, or to the end of `bytes`
// when it has none; empty when `at` lies outside.
inline std::string_view zero_terminated_text(std::span<const unsigned char> bytes, std::size_t at) {
  if (at >= bytes.size()) return {};
  const char* begin = reinterpret_cast<const char*>(bytes.data()) + at;
  std::size_t length = 0;
  while (at + length < bytes.size() && begin[length] != '\0') ++length;
  return {begin, length};
}

// The database file as the reader sees it: a read-only stream with a position of its own, read
// through a window of the file's bytes held in memory. Reads and seeks that stay inside the
// window make no call to the C library or the system; a read outside it refills the window from
// the wanted position (one seek, one read). A file of up to kDbWholeFileLimit bytes (the
// palmtop's files are far smaller) is read once, whole; a larger one through a window of
// kDbLargeFileWindow bytes, so memory stays bounded whatever the file. Move-only; owns the file.
inline constexpr std::size_t kDbWholeFileLimit = std::size_t{4} << 20;
inline constexpr std::size_t kDbLargeFileWindow = std::size_t{256} << 10;
inline constexpr std::size_t kDbSmallestWindow = 4096;

class DbStream {
 public:
  DbStream() = default;
  // Takes `file`, open for reading in binary mode, and finds its size (-1 when the file cannot
  // be positioned). The position starts at 0. Throws std::bad_alloc when the window cannot be
  // made.
  // `window` lends memory for the window (a buffer kept from an earlier file).
  explicit DbStream(File file, PageBuffer window = {});

  explicit operator bool() const { return file_ != nullptr; }
  std::int64_t size() const { return size_; }
  std::int64_t position() const { return position_; }

  // Sets the position to `offset` from the start of the file. False, with the position left as
  // it is, when no file is open or the offset is negative. A position beyond the end is allowed:
  // reads there give nothing.
  bool seek(std::int64_t offset);

  // Reads up to out.size() bytes at the position into `out` and moves the position behind them.
  // Returns how many were read: fewer only at the end of the file (its size when it was opened)
  // or on a read error.
  std::size_t read(std::span<unsigned char> out);

  // Closes the file and gives back the window's memory, emptied, for the next file.
  PageBuffer close();

 private:
  // Loads the window from offset `at`; false when nothing could be read there.
  bool fill(std::int64_t at);

  File file_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  PageBuffer window_;  // pages of its own: they leave the process with the file
  std::int64_t window_start_ = 0;
  std::size_t window_length_ = 0;  // bytes of window_ that hold file bytes
};

// One lookup entry, decoded.
struct LookupEntry {
  std::uint16_t length = 0;  // 0: the slot holds no record
  std::uint8_t flags = 0;
  std::uint32_t offset = 0;  // file offset, 24 bits
};

// One open database file with its loaded tables. Made by db_open, owned by the caller until
// db_close; move-only. Destroying it closes the file and frees the tables on every path, a
// build error included, so db_close is only needed to release them early.
struct DbFile {
  DbStream file;               // the database file with its position
  ProgressLog* log = nullptr;  // where build errors and diagnostics go

  std::array<unsigned char, kHeaderBytesSize> header_bytes{};
  Record lookup_record;                         // the whole lookup record, header included
  std::span<const unsigned char> lookup_table;  // lookup_record from its byte 6
  std::array<std::int16_t, kTypeFirstCount> type_first{};
  // The first 33 bytes of each field-definition record, header included.
  std::vector<std::array<unsigned char, kFieldDefinitionSize>> field_definitions;
  int field_definition_count = 0;  // at least 1 after a successful open
  // One slot per link definition, empty where the lookup entry holds no record. Empty vector
  // (no table) when the count is 0.
  std::vector<std::optional<Record>> link_definitions;
  int link_definition_count = 0;

  DbFile() = default;
  DbFile(DbFile&&) = default;
  DbFile& operator=(DbFile&&) = default;
  DbFile(const DbFile&) = delete;
  DbFile& operator=(const DbFile&) = delete;

  // The number of whole 8-byte entries in the lookup table.
  std::size_t lookup_entry_count() const { return lookup_table.size() / kLookupEntrySize; }
};

// Opens `path` for reading and loads its tables. Returns only on success; every failure appends
// "\nError: <message>" to `log` and throws BuildError:
//   kOpenFileFailed                  the file cannot be opened
//   kReadSignatureFailed             fewer than 4 signature bytes
//   kSignatureMismatch               the signature is wrong
//   kReadRecordHeaderFailed          a record header cut short
//   kReadRecordFailed                a record cut short or running past the end of the file, or
//                                    a record length below 6
//   kMissingLookupTable              lookup offset 0
//   kSeekToLookupFailed              lookup offset beyond the end of the file
//   kReadTypeFirstFailed             fewer than 64 type-first bytes
//   kNoFieldDefinitions              no field definitions counted
//   kOutOfMemory, kOutOfMemoryForFieldDefinitions, kOutOfMemoryForLinkDefinitions
//                                    out of memory for a buffer, the field-definition table, the
//                                    link-definition table
// `window`, when given, lends the memory the file is read through (what db_close gave back for an
// earlier file), so that a thread opening file after file does not ask the host for it each time.
// Requires: `log` outlives the DbFile.
DbFile db_open(ProgressLog& log, const std::filesystem::path& path, PageBuffer window = {});

// Closes the file and frees the tables; the DbFile is left empty. The memory it was read through
// goes to `window` when given, else back to the host.
void db_close(DbFile& db, PageBuffer* window = nullptr);

// Reads 4 bytes at the current position and checks them against the signature:
// kReadSignatureFailed when fewer than 4 can be read, kSignatureMismatch when they differ.
// Leaves the file behind them.
void db_check_signature(DbFile& db);

// The lookup entry at `index`, or std::nullopt when the index lies outside the lookup table.
std::optional<LookupEntry> db_lookup_entry(const DbFile& db, long index);

// The lookup index of record `number` of `type`: type_first[type] + number.
long db_lookup_index(const DbFile& db, int type, long number);

// Positions the file at the record's offset from its lookup entry and returns the entry's
// length (0 for an empty slot; the seek is made all the same). A slot outside the lookup table,
// which only a damaged type-first table or record number can name, is taken as an empty slot:
// 0 is returned and the position is left as it is.
std::uint16_t db_seek_record(DbFile& db, int type, long number);

// Reads one record at the current position into a new buffer owned by the caller. With
// `length` 0 the record header is read first (kReadRecordHeaderFailed when cut short) and gives
// the length, and a length below 6 (shorter than the header itself) is kReadRecordFailed;
// otherwise exactly `length` bytes are read. A short read is kReadRecordFailed.
Record db_read_record(DbFile& db, std::size_t length = 0);

// Reads exactly buffer.size() bytes at the current position into `buffer`; kReadRecordFailed
// when fewer can be read.
void db_read_record(DbFile& db, std::span<unsigned char> buffer);

// The whole record `number` of `type`, header included, read with the length from its lookup
// entry; std::nullopt, without reading, for an empty slot or one outside the table. An entry
// whose length is below 6 or whose record would run past the end of the file is
// kReadRecordFailed. Writes the type diagnostic when the record's type differs, and returns the
// record all the same.
std::optional<Record> db_fetch_record(DbFile& db, int type, long number);

// When the record's type byte differs from `expected_type`, writes the diagnostic
// "Expected record type <expected>, got <found>" (no line end) to the log's diagnostic channel.
void db_check_type(const DbFile& db, std::span<const unsigned char> record, int expected_type);

// The number of definitions of `type` (6 fields, 12 links): the lookup range of the type with
// the entries at its end whose flag bit 7 is set dropped (an entry with bit 7 set in front of
// the last kept one still counts). Entries of the range beyond the end of the lookup table
// hold no record and are dropped from the end in the same way.
int db_count_definitions(const DbFile& db, int type);

}  // namespace palmdex
