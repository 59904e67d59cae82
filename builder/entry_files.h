// Files of index entries as the sort reads and writes them: a chunked reader, the writer that
// reports a short write, the entry order, and the sort's scratch files.
//
// Scratch files (the word ids of a large bucket, partition files, sorted runs) are named after
// their bucket's letter, palmdex-runA0.ydb, palmdex-runA1.ydb, ... in the working directory, so
// that buckets sorted at the same time never share a name; their extension .ydb keeps them out
// of every scan, like the bucket files, should a killed build leave them behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/build_error.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/page_buffer.h"

namespace palmdex {

// Scratch files are named kRunFilePrefix, their bucket's letter, a number, kRunFileSuffix.
inline constexpr char kRunFilePrefix[] = "palmdex-run";
inline constexpr char kRunFileSuffix[] = ".ydb";

// Removes every scratch file (palmdex-run<letter><digits>.ydb, and palmdex-run<digits>.ydb of
// earlier versions) from `dir`; only files, a directory of such a name is left alone. Failures
// are ignored.
void remove_scratch_files(const std::filesystem::path& dir);

using EntryBytes = std::array<unsigned char, kEntrySize>;

// Word order, then ascending word offset: a total order on the entries of a sound bucket.
bool entry_less(const unsigned char* a, const unsigned char* b);

// Appends `count` entries of 26 bytes from `bytes` to `out`; a short write is kCreateFileFailed.
void write_entries(ProgressLog& log, std::FILE* out, const unsigned char* bytes, std::size_t count);

// Reads a file of fixed-size items (entries, or entries with their slot) from its start in chunks
// of whole items. A read or a positioning that fails is kCreateFileFailed: what could not be read
// must not pass for the end of the file.
//
// Without known contents it reads to the end of the file, and a trailing piece shorter than an
// item is never returned. With them (a bucket file, whose contents the extraction noted) every
// pass from rewind() yields exactly those entries and no more, whatever happens to the file
// meanwhile: a file that holds fewer or more, or other bytes, is kCreateFileFailed at the end of
// the pass, before anything of it is used beyond what was read.
class EntryReader {
 public:
  // Requires: `log` outlives the reader.
  EntryReader(ProgressLog& log, std::FILE* file, std::size_t chunk_items,
              std::size_t item_size = kEntrySize)
      : log_(log), file_(file), item_size_(item_size), buffer_(chunk_items * item_size) {}
  EntryReader(ProgressLog& log, std::FILE* file, std::size_t chunk_items,
              const BucketContents& known)
      : EntryReader(log, file, chunk_items) {
    known_ = known;
    has_known_ = true;
  }

  // Goes back to the start of the file.
  void rewind();

  // Reads the next chunk; returns its number of items, 0 at the end.
  std::size_t next() { return read_into(buffer_.data(), buffer_.size() / item_size_); }

  // Reads up to `items` items into `out` (instead of the reader's own chunk); returns how many,
  // 0 at the end.
  std::size_t read_into(unsigned char* out, std::size_t items);

  // Item `i` of the chunk last read by next(). Requires: i < what next() returned.
  const unsigned char* item(std::size_t i) const { return buffer_.data() + i * item_size_; }

 private:
  void end_pass();

  ProgressLog& log_;
  std::FILE* file_;
  std::size_t item_size_;
  PageArray<unsigned char> buffer_;
  bool done_ = false;
  bool has_known_ = false;
  BucketContents known_;  // what every pass must find, when has_known_
  BucketContents seen_;   // what this pass has read so far, when has_known_
};

// The scratch files of one bucket's sort, removed when the object goes, on every path.
class ScratchFiles {
 public:
  // The files of the bucket of `letter` ('A'..'Z'). Requires: `log` outlives the object.
  ScratchFiles(ProgressLog& log, std::filesystem::path dir, char letter)
      : log_(log), dir_(std::move(dir)), letter_(letter) {}
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;
  ~ScratchFiles();

  // Creates the next scratch file, new (whatever stood at its name is removed first and never
  // written through), for reading and writing; one that cannot be created is kCreateFileFailed.
  File create();

  ProgressLog& log() const { return log_; }

 private:
  ProgressLog& log_;
  std::filesystem::path dir_;
  char letter_;
  std::vector<std::filesystem::path> paths_;
};

}  // namespace palmdex
