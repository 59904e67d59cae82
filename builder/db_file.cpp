// The database file reader. The layout it reads is tabled in db_file.h.
#include "builder/db_file.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace palmdex {

namespace {

constexpr std::array<unsigned char, 4> kSignature = {0x68, 0x63, 0x44, 0x00};

// Offset of the lookup record's file offset within the kept header bytes.
constexpr std::size_t kLookupOffsetAt = 14;
constexpr std::size_t kTypeFirstBytes = kTypeFirstCount * 2;

[[noreturn]] void fail(const DbFile& db, BuildErrorCode code) { report_build_error(*db.log, code); }

bool read_exactly(DbStream& file, unsigned char* out, std::size_t count) {
  return file.read(std::span<unsigned char>(out, count)) == count;
}

Record allocate_record(const DbFile& db, std::size_t length) {
  try {
    return Record(length);
  } catch (const std::bad_alloc&) {
    fail(db, BuildErrorCode::kOutOfMemory);
  }
}

void load_field_definitions(DbFile& db) {
  const int count = db_count_definitions(db, kFieldDefinitionType);
  if (count == 0) fail(db, BuildErrorCode::kNoFieldDefinitions);
  try {
    db.field_definitions.assign(static_cast<std::size_t>(count), {});
  } catch (const std::bad_alloc&) {
    fail(db, BuildErrorCode::kOutOfMemoryForFieldDefinitions);
  }
  db.field_definition_count = count;
  for (int j = 0; j < count; ++j) {
    auto& entry = db.field_definitions[static_cast<std::size_t>(j)];
    // A slot outside the lookup table (a damaged type-first table) stays zeroed: field type 0
    // holds no value, so it writes nothing.
    if (!db_lookup_entry(db, db_lookup_index(db, kFieldDefinitionType, j))) continue;
    // 33 bytes are read whatever the record's own length: the definition's tail is not used.
    db_seek_record(db, kFieldDefinitionType, j);
    db_read_record(db, entry);
    db_check_type(db, entry, kFieldDefinitionType);
  }
}

void load_link_definitions(DbFile& db) {
  const int count = db_count_definitions(db, kLinkDefinitionType);
  if (count == 0) return;
  try {
    db.link_definitions.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    fail(db, BuildErrorCode::kOutOfMemoryForLinkDefinitions);
  }
  db.link_definition_count = count;
  for (int j = 0; j < count; ++j) {
    db.link_definitions[static_cast<std::size_t>(j)] = db_fetch_record(db, kLinkDefinitionType, j);
  }
}

}  // namespace

DbStream::DbStream(File file, PageBuffer window)
    : file_(std::move(file)), window_(std::move(window)) {
  size_ = file_size(file_.get());
  // A file that fits is held whole, so that no read after the first one costs a system call;
  // a larger one is read in windows small enough that a read far from the last one (a note
  // stored away from its record) costs little.
  std::size_t capacity = kDbLargeFileWindow;
  if (size_ < 0) {
    capacity = kDbSmallestWindow;
  } else if (size_ <= static_cast<std::int64_t>(kDbWholeFileLimit)) {
    capacity = std::max(static_cast<std::size_t>(size_), kDbSmallestWindow);
  }
  window_.resize(capacity);
}

bool DbStream::seek(std::int64_t offset) {
  if (!file_ || offset < 0) return false;
  position_ = offset;
  return true;
}

std::size_t DbStream::read(std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const bool in_window = position_ >= window_start_ &&
                           position_ - window_start_ < static_cast<std::int64_t>(window_length_);
    if (!in_window && !fill(position_)) break;
    const auto from = static_cast<std::size_t>(position_ - window_start_);
    const std::size_t count = std::min(out.size() - done, window_length_ - from);
    std::copy_n(window_.data() + from, count, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += count;
    position_ += static_cast<std::int64_t>(count);
  }
  return done;
}

bool DbStream::fill(std::int64_t at) {
  // Nothing lies there; the window is kept, so a file held whole is still read only once.
  if (at >= size_) return false;
  window_start_ = at;
  window_length_ = 0;
  if (!file_ || !seek_to(file_.get(), at)) return false;
  window_length_ = std::fread(window_.data(), 1, window_.size(), file_.get());
  return window_length_ > 0;
}

PageBuffer DbStream::close() {
  file_.reset();
  PageBuffer window = std::move(window_);
  window.clear();
  window_start_ = 0;
  window_length_ = 0;
  size_ = 0;
  position_ = 0;
  return window;
}

DbFile db_open(ProgressLog& log, const std::filesystem::path& path, PageBuffer window) {
  DbFile db;
  db.log = &log;
  // A FIFO, a device or a directory put in place of the file is no database: kOpenFileFailed,
  // at once.
  File file = open_regular_file(path, "rb");
  if (!file) fail(db, BuildErrorCode::kOpenFileFailed);
  try {
    db.file = DbStream(std::move(file), std::move(window));
  } catch (const std::bad_alloc&) {
    fail(db, BuildErrorCode::kOutOfMemory);
  }
  if (db.file.size() < 0) fail(db, BuildErrorCode::kReadSignatureFailed);

  db_check_signature(db);
  db_read_record(db, db.header_bytes);
  db_check_type(db, db.header_bytes, kHeaderRecordType);

  const std::uint32_t lookup_offset = read_u32le(db.header_bytes.data() + kLookupOffsetAt);
  if (lookup_offset == 0) fail(db, BuildErrorCode::kMissingLookupTable);
  // A seek past the end succeeds on most hosts; such an offset is a failed seek all the same.
  if (lookup_offset > db.file.size() || !db.file.seek(lookup_offset)) {
    fail(db, BuildErrorCode::kSeekToLookupFailed);
  }
  db.lookup_record = db_read_record(db, 0);
  db_check_type(db, db.lookup_record, kLookupRecordType);
  db.lookup_table = std::span<const unsigned char>(db.lookup_record).subspan(kRecordHeaderSize);

  std::array<unsigned char, kTypeFirstBytes> type_first{};
  if (!read_exactly(db.file, type_first.data(), type_first.size())) {
    fail(db, BuildErrorCode::kReadTypeFirstFailed);
  }
  for (std::size_t t = 0; t < kTypeFirstCount; ++t) {
    db.type_first[t] = static_cast<std::int16_t>(read_u16le(type_first.data() + 2 * t));
  }

  load_field_definitions(db);
  load_link_definitions(db);
  return db;
}

void db_close(DbFile& db, PageBuffer* window) {
  PageBuffer kept = db.file.close();
  if (window != nullptr) *window = std::move(kept);
  db.lookup_table = {};
  db.lookup_record = Record();
  db.field_definitions = {};
  db.field_definition_count = 0;
  db.link_definitions = {};
  db.link_definition_count = 0;
}

void db_check_signature(DbFile& db) {
  std::array<unsigned char, 4> bytes{};
  if (!read_exactly(db.file, bytes.data(), bytes.size()))
    fail(db, BuildErrorCode::kReadSignatureFailed);
  if (bytes != kSignature) fail(db, BuildErrorCode::kSignatureMismatch);
}

std::optional<LookupEntry> db_lookup_entry(const DbFile& db, long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= db.lookup_entry_count()) return std::nullopt;
  const unsigned char* p =
      db.lookup_table.data() + static_cast<std::size_t>(index) * kLookupEntrySize;
  LookupEntry entry;
  entry.length = read_u16le(p);
  entry.flags = p[4];
  entry.offset = read_u24le(p + 5);
  return entry;
}

long db_lookup_index(const DbFile& db, int type, long number) {
  if (type < 0 || type >= static_cast<int>(kTypeFirstCount)) return -1;
  return db.type_first[static_cast<std::size_t>(type)] + number;
}

std::uint16_t db_seek_record(DbFile& db, int type, long number) {
  const auto entry = db_lookup_entry(db, db_lookup_index(db, type, number));
  if (!entry) return 0;
  // Not checked: an offset beyond the end shows as a short read of the record.
  db.file.seek(entry->offset);
  return entry->length;
}

Record db_read_record(DbFile& db, std::size_t length) {
  std::array<unsigned char, kRecordHeaderSize> header{};
  const bool header_read = length == 0;
  if (header_read) {
    if (!read_exactly(db.file, header.data(), header.size()))
      fail(db, BuildErrorCode::kReadRecordHeaderFailed);
    length = read_u16le(header.data() + 2);
    // A record shorter than its own header cannot be read whole.
    if (length < kRecordHeaderSize) fail(db, BuildErrorCode::kReadRecordFailed);
  }
  Record record = allocate_record(db, length);
  std::size_t at = 0;
  if (header_read) {
    std::copy(header.begin(), header.end(), record.begin());
    at = kRecordHeaderSize;
  }
  if (!read_exactly(db.file, record.data() + at, length - at))
    fail(db, BuildErrorCode::kReadRecordFailed);
  return record;
}

void db_read_record(DbFile& db, std::span<unsigned char> buffer) {
  if (!read_exactly(db.file, buffer.data(), buffer.size()))
    fail(db, BuildErrorCode::kReadRecordFailed);
}

std::optional<Record> db_fetch_record(DbFile& db, int type, long number) {
  const auto entry = db_lookup_entry(db, db_lookup_index(db, type, number));
  if (!entry || entry->length == 0) return std::nullopt;
  // A record that would run past the end of the file is refused before its buffer is made.
  if (entry->length < kRecordHeaderSize ||
      std::int64_t(entry->offset) + entry->length > db.file.size()) {
    fail(db, BuildErrorCode::kReadRecordFailed);
  }
  db_seek_record(db, type, number);
  Record record = db_read_record(db, entry->length);
  db_check_type(db, record, type);
  return record;
}

void db_check_type(const DbFile& db, std::span<const unsigned char> record, int expected_type) {
  if (record.empty() || db.log == nullptr) return;
  const int found = record[0];
  if (found == expected_type) return;
  db.log->diagnostic("Expected record type " + std::to_string(expected_type) + ", got " +
                     std::to_string(found));
}

int db_count_definitions(const DbFile& db, int type) {
  const long first = db.type_first[static_cast<std::size_t>(type)];
  long last = db.type_first[static_cast<std::size_t>(type) + 1] - 1L;
  while (last >= first) {
    const auto entry = db_lookup_entry(db, last);
    if (entry && (entry->flags & 0x80) == 0) break;
    --last;
  }
  const long count = last - first + 1;
  return count > 0 ? static_cast<int>(count) : 0;
}

}  // namespace palmdex
