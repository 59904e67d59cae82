#include "builder/bucket_files.h"

#include <string>
#include <utility>

namespace palmdex {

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
