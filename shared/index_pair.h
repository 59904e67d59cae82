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
#include "shared/file_layouts.h"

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

// While a build runs, the record text file and the word index are written under these names in
// the folder. Their extensions keep them out of every scan (X and Y are skipped).
inline constexpr char kTemporaryRecordTextName[] = PALMDEX_TEMPORARY_RECORD_TEXT_NAME;
inline constexpr char kTemporaryWordIndexName[] = PALMDEX_TEMPORARY_WORD_INDEX_NAME;
// The previous word index, parked while the new pair moves into place: the word index goes
// first (the previous one parked under this name), then the record text file follows it.
inline constexpr char kPreviousWordIndexName[] = PALMDEX_PREVIOUS_WORD_INDEX_NAME;
// Where earlier versions parked it (not an 8.3 name); still mended and removed.
inline constexpr char kEarlierPreviousWordIndexName[] = PALMDEX_EARLIER_PREVIOUS_WORD_INDEX_NAME;
inline constexpr const char* kParkedWordIndexNames[] = {kPreviousWordIndexName,
                                                        kEarlierPreviousWordIndexName};

// Puts together again a pair whose commit stopped half way (the program was killed, the power
// failed), which the parked word index betrays. When the new word index never took its place
// the parked one goes back; when it did, the new record text file follows it (it was on the disk
// before the first rename). Once the pair is whole the parked index is removed. Does nothing
// when no word index is parked, nor where a rename is refused (a read-only folder). A word index
// parked under the name of earlier versions is mended the same way.
// Requires: the caller holds the folder's IndexLock exclusively, and no build of this folder
// is between its start and its commit (a build mends under the lock before it writes).
void mend_stopped_commit(const std::filesystem::path& dir);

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
// shared. A parked word index (a commit stopped half way) is first mended under the lock held
// exclusively (mend_stopped_commit), so that what is opened is always one build's pair. Only
// regular files are opened (links followed); a FIFO, device or directory of either name counts as
// missing, and nothing blocks. On failure both files are empty.
IndexPair open_index_pair(const std::filesystem::path& dir);

}  // namespace palmdex
