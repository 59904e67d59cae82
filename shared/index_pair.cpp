#include "shared/index_pair.h"

#include "shared/index_entry.h"
#include "shared/record_text.h"

namespace palmdex {

IndexPair open_index_pair(const std::filesystem::path& dir) {
  IndexPair pair;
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
