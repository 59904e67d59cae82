// The pair palmdex.xdb / palmdex.ydb of one folder, opened as one: a search never sees the word
// index of one build with the record text file of another.
//
// A build replaces the two files by two renames. Its commit holds the folder's IndexLock
// exclusively from the first rename to the last; a browser holds it shared while it opens the
// two files, and lets go as soon as both are open (its open files stay those of one build
// whatever is renamed later). The lock lives in the host, not in a file: nothing is left in the
// folder, and a program that dies lets go of it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "shared/file.h"

namespace palmdex {

class IndexLock {
 public:
  enum class Mode { shared, exclusive };

  // Waits until the lock of folder `dir` is had in `mode`. On a host or file system that offers
  // no such lock for the folder, holds nothing and does not wait.
  IndexLock(const std::filesystem::path& dir, Mode mode);
  ~IndexLock();
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;

 private:
  std::intptr_t handle_ = -1;  // the host's handle of the lock; -1 when none is held
};

// Why a pair could not be opened.
enum class IndexPairStatus {
  opened,
  no_record_text,  // palmdex.xdb is missing or is no regular file ("Database not found")
  no_word_index,   // palmdex.ydb is missing or is no regular file ("Index not found")
};

struct IndexPair {
  IndexPairStatus status = IndexPairStatus::no_record_text;
  File record_text;  // palmdex.xdb, "rb"; empty unless opened
  File word_index;   // palmdex.ydb, "rb"; empty unless opened
};

// Opens palmdex.xdb, then palmdex.ydb, of folder `dir` for reading, under the folder's lock held
// shared. Only regular files are opened (links followed); a FIFO, device or directory of either
// name counts as missing, and nothing blocks. On failure both files are empty.
IndexPair open_index_pair(const std::filesystem::path& dir);

}  // namespace palmdex
