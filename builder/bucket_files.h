// The bucket files A.ydb..Z.ydb: where the word extraction leaves the entries of each first
// letter, unsorted, for the sort. They lie in the build's working directory and exist only while
// a build runs; the extension .ydb keeps them out of every scan.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "builder/build_error.h"
#include "shared/file.h"
#include "shared/index_entry.h"

namespace palmdex {

// The bucket file name of a letter: "A.ydb".."Z.ydb".
std::filesystem::path bucket_file_name(char letter);

// What the extraction wrote into one bucket file: its entries and a check of their bytes (the
// sum of a mix of each entry's bytes, so that a bucket changed or cut short after it was written
// is told from the one written). The sort reads exactly this and nothing else.
struct BucketContents {
  std::uint64_t entries = 0;
  std::uint64_t check = 0;

  // Counts in the whole 26-byte entries of `bytes` (a trailing piece is not counted).
  void add(const unsigned char* bytes, std::size_t size);

  friend bool operator==(const BucketContents&, const BucketContents&) = default;
};

// The contents of the bucket files A..Z as the extraction wrote them; a letter without entries
// has no bucket file.
using WrittenBuckets = std::array<BucketContents, kLetterCount>;

// Removes A.ydb..Z.ydb from `dir` where they exist; only files, a directory of such a name is
// left alone. Failures are ignored (a bucket that cannot be removed is removed by the next
// build).
void remove_bucket_files(const std::filesystem::path& dir);

// At most 12 bucket files open at once for appending. A letter asked for again gets its open file;
// when no slot is free, the slot with the smallest use count (the lowest-numbered among equals)
// is closed and reused. Owns every file it opened; the destructor closes what is still open.
class BucketCache {
 public:
  static constexpr int kSlotCount = 12;
  static constexpr char kFreeSlot = '\0';

  // Bucket files are opened in `dir`; open failures are reported to `log` as
  // kCreateFileFailed. Requires: `log` outlives the cache.
  BucketCache(ProgressLog& log, std::filesystem::path dir);
  BucketCache(const BucketCache&) = delete;
  BucketCache& operator=(const BucketCache&) = delete;

  // The open bucket file of `letter` ('A'..'Z'), opened with `mode` when it is not open yet.
  // The file stays owned by the cache and is valid until the slot is reused or close_all runs.
  std::FILE* open_bucket(char letter, const char* mode);

  // Closes every file and marks all slots free with use count 0. A bucket that could not be
  // written in full (a full disk) is kCreateFileFailed, after all are closed.
  void close_all();

  // What has been appended to each bucket through append(), counted as it was written.
  const WrittenBuckets& written() const { return written_; }

  // Appends whole entries to the bucket of `letter` ('A'..'Z') through open_bucket(letter, "a+b")
  // and counts them in written(). A short write (a full disk) is kCreateFileFailed.
  void append(char letter, const unsigned char* bytes, std::size_t size);

  // What a slot holds, for inspection: its letter (kFreeSlot when free) and use count.
  char slot_letter(int slot) const { return slots_[static_cast<std::size_t>(slot)].letter; }
  long slot_use_count(int slot) const { return slots_[static_cast<std::size_t>(slot)].use_count; }

 private:
  struct Slot {
    char letter = kFreeSlot;
    long use_count = 0;
    File file;
  };

  std::FILE* take_slot(Slot& slot, char letter, const char* mode);

  ProgressLog& log_;
  std::filesystem::path dir_;
  std::array<Slot, kSlotCount> slots_;
  WrittenBuckets written_{};
};

}  // namespace palmdex
