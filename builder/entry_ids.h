// The word id of every entry of a bucket, in bucket order, noted by the counting sort's count so
// that placing an entry needs no second lookup of its word.
//
// Held in memory, 16 bits per entry and, once a word id needs them, 2 bits more (ids stay below
// WordTable::kMaxWords); for a bucket whose ids would take too much of the sort's memory, in a
// scratch file that is read back in step with the bucket, a chunk at a time. The file holds the
// ids as this process wrote them and is never read by anything else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builder/build_error.h"
#include "builder/entry_files.h"
#include "shared/file.h"
#include "shared/page_buffer.h"

namespace palmdex {

class EntryIds {
 public:
  // The bytes the ids of `entries` entries take in memory, 2 bits an entry beyond 16 included.
  static std::size_t memory_bytes(std::uint64_t entries);

  // Ids for `entries` entries, in memory or in a scratch file of `files`, handed out at most
  // `chunk_entries` at a time. Requires: the sort's memory holds memory_bytes(entries) for ids
  // in memory.
  EntryIds(ScratchFiles& files, std::uint64_t entries, bool in_memory, std::size_t chunk_entries);

  // Notes the id of the next entry. Inline: the count calls it for every entry.
  void put(std::uint32_t id) {
    if (file_) {
      chunk_[chunked_++] = id;
      if (chunked_ == chunk_entries_) write_chunk();
      return;
    }
    const std::size_t at = put_++;
    low_[at] = static_cast<std::uint16_t>(id);
    if (id > 0xFFFFu) {
      if (high_.empty()) high_ = PageArray<std::uint8_t>(high_size_);
      high_[at / 4] |= static_cast<std::uint8_t>((id >> 16) << (at % 4 * 2));
    }
  }

  // Ends the count: the ids still waiting go to the file.
  void finish();

  // Hands out the ids from the first entry again.
  void rewind();

  // The ids of the next `count` entries (at most chunk_entries). Requires: they were put.
  // A scratch file that cannot be written or read back is kCreateFileFailed.
  const std::uint32_t* next(std::size_t count);

 private:
  void write_chunk();

  ProgressLog& log_;
  File file_;
  PageArray<std::uint16_t> low_;  // in memory: the low 16 bits of every id
  PageArray<std::uint8_t> high_;  // in memory: bits 16 and 17 of every id, once one has them
  std::size_t high_size_ = 0;
  std::size_t put_ = 0;             // in memory: ids put
  PageArray<std::uint32_t> chunk_;  // the ids handed out last, or waiting for the file
  std::size_t chunk_entries_;
  std::size_t chunked_ = 0;  // ids waiting in chunk_ for the file
  std::size_t next_ = 0;
};

}  // namespace palmdex
