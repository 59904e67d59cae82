/*
 * Reads, writes and orders index entries for the sort, and looks after its scratch files. An
 * EntryReader with known contents adds up what it reads during a pass and compares the sum at the
 * end, so a caller has to read until it gets 0 for the check to happen. ScratchFiles remembers
 * each path it hands out and removes them in its destructor, while remove_scratch_files finds
 * leftovers by the form of their names alone.
 */
#include "builder/entry_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace palmdex {

namespace {

// palmdex-run, a capital letter (the bucket's; none in the names of earlier versions), digits,
// .ydb.
bool is_scratch_file_name(const std::string& name) {
  const std::string_view prefix = kRunFilePrefix;
  const std::string_view suffix = kRunFileSuffix;
  // The length test guarantees at least one character between prefix and suffix, so *first below
  // is never part of the suffix.
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix))
    return false;
  auto first = name.begin() + static_cast<std::ptrdiff_t>(prefix.size());
  const auto last = name.end() - static_cast<std::ptrdiff_t>(suffix.size());
  if (*first >= 'A' && *first <= 'Z') ++first;
  // The letter alone is not enough: "palmdex-runA.ydb" leaves no digits here and is refused,
  // "palmdex-runA0.ydb" is accepted.
  return first != last && std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void remove_scratch_files(const std::filesystem::path& dir) {
  std::error_code error;
  // Collected first and removed afterwards, so the directory does not change under the iterator.
  // If the listing breaks off, what was found until then is still removed.
  std::vector<std::filesystem::path> found;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    if (is_scratch_file_name(it->path().filename().string())) found.push_back(it->path());
  }
  for (const auto& path : found) remove_unless_directory(path);
}

bool entry_less(const unsigned char* a, const unsigned char* b) {
  const int by_word = std::memcmp(a, b, kWordSize);
  if (by_word != 0) return by_word < 0;
  // The offset is decoded because its little-endian bytes do not sort by value: 256 is stored as
  // 00 01 00 00 and memcmp would put it before 1, stored as 01 00 00 00.
  return read_u32le(a + kWordOffsetAt) < read_u32le(b + kWordOffsetAt);
}

void write_entries(ProgressLog& log, std::FILE* out, const unsigned char* bytes,
                   std::size_t count) {
  if (count == 0) return;
  if (std::fwrite(bytes, kEntrySize, count, out) != count)
    report_build_error(log, BuildErrorCode::kCreateFileFailed);
}

void EntryReader::rewind() {
  if (!seek_to(file_, 0)) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  done_ = false;
  seen_ = {};
}

std::size_t EntryReader::read_into(unsigned char* out, std::size_t items) {
  if (done_) return 0;
  if (has_known_) {
    // Each read is capped at what is left. With 10 known entries and chunks of 4 the calls return
    // 4, 4 and 2; the next finds 0 left, checks the whole pass and returns 0.
    const std::uint64_t left = known_.entries - seen_.entries;
    if (left == 0) {
      end_pass();
      return 0;
    }
    items = static_cast<std::size_t>(std::min<std::uint64_t>(items, left));
  }
  if (items == 0) return 0;
  const std::size_t got = std::fread(out, item_size_, items, file_);
  if (std::ferror(file_) != 0) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  if (has_known_) {
    seen_.add(out, got * item_size_);
    if (got < items) end_pass();  // cut short: fewer than known
  } else if (got < items) {
    done_ = true;
  }
  return got;
}

// The pass has read what the file should hold: it must hold exactly that.
void EntryReader::end_pass() {
  done_ = true;
  unsigned char more = 0;
  // Tries for one byte beyond the known contents: getting it means the file is longer. The
  // comparison with known_ catches missing or changed bytes.
  const bool longer = std::fread(&more, 1, 1, file_) == 1;
  if (std::ferror(file_) != 0 || longer || !(seen_ == known_))
    report_build_error(log_, BuildErrorCode::kCreateFileFailed);
}

ScratchFiles::~ScratchFiles() {
  for (const auto& path : paths_) {
    // The overload with an error code does not throw for a failed removal, which a destructor must
    // not let out.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

File ScratchFiles::create() {
  // The number is the count of paths so far; paths_ never shrinks, so one object does not use a
  // name twice.
  const std::filesystem::path path = dir_ / (kRunFilePrefix + std::string(1, letter_) +
                                             std::to_string(paths_.size()) + kRunFileSuffix);
  // Noted before the file exists, so the destructor removes it even if a later step fails.
  paths_.push_back(path);
  remove_unless_directory(path);  // whatever stands there is never written through
  File file = create_new_file(path);
  if (!file) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  return file;
}

}  // namespace palmdex
