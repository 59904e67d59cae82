#include "builder/bucket_files.h"

#include <cstring>
#include <string>
#include <utility>

#include "shared/index_entry.h"

namespace palmdex {

namespace {

std::uint64_t load_u64(const unsigned char* p) {
  std::uint64_t value = 0;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// A mix of one entry's 26 bytes: every bit of the entry moves most bits of the result.
std::uint64_t entry_mix(const unsigned char* entry) {
  std::uint64_t h = load_u64(entry) * 0x9E3779B97F4A7C15ull;
  h ^= load_u64(entry + 8) * 0xC2B2AE3D27D4EB4Full;
  h ^= load_u64(entry + kBlockOffsetAt) * 0x165667B19E3779F9ull;  // the two offsets
  h ^= (std::uint64_t{entry[16]} << 8 | entry[17]) * 0x27D4EB2F165667C5ull;
  h ^= h >> 29;
  return h * 0xD6E8FEB86659FD93ull;
}

}  // namespace

void BucketContents::add(const unsigned char* bytes, std::size_t size) {
  for (std::size_t at = 0; at + kEntrySize <= size; at += kEntrySize) {
    check += entry_mix(bytes + at);
    ++entries;
  }
}

std::filesystem::path bucket_file_name(char letter) {
  std::string name = "?.ydb";
  name[0] = letter;
  return name;
}

void remove_bucket_files(const std::filesystem::path& dir) {
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    remove_unless_directory(dir / bucket_file_name(letter));
}

BucketCache::BucketCache(ProgressLog& log, std::filesystem::path dir)
    : log_(log), dir_(std::move(dir)) {}

std::FILE* BucketCache::take_slot(Slot& slot, char letter, const char* mode) {
  slot.file.reset();
  slot.letter = kFreeSlot;
  slot.use_count = 0;
  // A bucket is only ever a file of this build: a link or a FIFO of its name is not opened.
  File file = open_regular_file(dir_ / bucket_file_name(letter), mode, Links::refuse);
  if (!file) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  slot.file = std::move(file);
  slot.letter = letter;
  slot.use_count = 1;
  return slot.file.get();
}

std::FILE* BucketCache::open_bucket(char letter, const char* mode) {
  Slot* least_used = nullptr;
  for (Slot& slot : slots_) {
    if (slot.letter == letter) {
      ++slot.use_count;
      return slot.file.get();
    }
    if (slot.letter == kFreeSlot) return take_slot(slot, letter, mode);
    if (least_used == nullptr || slot.use_count < least_used->use_count) least_used = &slot;
  }
  return take_slot(*least_used, letter, mode);
}

void BucketCache::append(char letter, const unsigned char* bytes, std::size_t size) {
  std::FILE* bucket = open_bucket(letter, "a+b");
  if (std::fwrite(bytes, 1, size, bucket) != size)
    report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  written_[static_cast<std::size_t>(letter - 'A')].add(bytes, size);
}

void BucketCache::close_all() {
  bool failed = false;
  for (Slot& slot : slots_) {
    if (slot.file) {
      // A bucket that could not be written in full (a full disk) would lose entries silently.
      if (std::ferror(slot.file.get()) != 0 || std::fclose(slot.file.release()) != 0) failed = true;
    }
    slot.file.reset();
    slot.letter = kFreeSlot;
    slot.use_count = 0;
  }
  if (failed) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
}

}  // namespace palmdex
