/*
 * Opens the record text and the word index as a matching pair, first repairing what a stopped
 * commit left behind. A parked word index is the sign of such a stop; which other files stand
 * beside it decides whether the commit is undone or completed. Repair runs under the exclusive
 * lock, opening under the shared one.
 */
#include "shared/index_pair.h"

#include "shared/index_entry.h"
#include "shared/record_text.h"

namespace palmdex {

namespace {

void mend_from(const std::filesystem::path& dir, const std::filesystem::path& previous) {
  if (standing_at(previous) != Standing::file) return;
  const std::filesystem::path word_index = dir / kWordIndexFileName;
  const std::filesystem::path new_record_text = dir / kTemporaryRecordTextName;
  // Stopped before the new index moved in: the old one goes back, beside the record text that was
  // not yet replaced.
  if (standing_at(word_index) == Standing::nothing) {
    replace_file(previous, word_index);
    return;
  }
  if (standing_at(dir / kTemporaryWordIndexName) != Standing::nothing) return;
  if (standing_at(new_record_text) == Standing::file &&
      !replace_file(new_record_text, dir / kRecordTextFileName))
    return;
  // Removed last, so a failed rename above leaves the sign for another try.
  remove_unless_directory(previous);
}

bool parked_word_index_stands(const std::filesystem::path& dir) {
  for (const char* name : kParkedWordIndexNames)
    if (standing_at(dir / name) == Standing::file) return true;
  return false;
}

}  // namespace

void mend_stopped_commit(const std::filesystem::path& dir) {
  for (const char* name : kParkedWordIndexNames) mend_from(dir, dir / name);
}

IndexPair open_index_pair(const std::filesystem::path& dir) {
  IndexPair pair;
  // Checked without a lock, so an ordinary open never needs the exclusive one. The repair looks
  // again once it holds the lock.
  if (parked_word_index_stands(dir)) {
    // This lock ends with the block, before the shared one is taken.
    const IndexLock mending(dir, IndexLock::Mode::exclusive);
    mend_stopped_commit(dir);
  }
  const IndexLock lock(dir, IndexLock::Mode::shared);
  pair.record_text = open_regular_file(dir / kRecordTextFileName, "rb");
  if (!pair.record_text) {
    pair.status = IndexPairStatus::no_record_text;
    return pair;
  }
  pair.word_index = open_regular_file(dir / kWordIndexFileName, "rb");
  if (!pair.word_index) {
    pair.record_text.reset();
    pair.status = IndexPairStatus::no_word_index;
    return pair;
  }
  pair.status = IndexPairStatus::opened;
  return pair;
}

}  // namespace palmdex
