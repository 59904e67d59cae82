/*
 * Stores one word id per entry and hands the ids back in the same order, from packed arrays or
 * from a scratch file. The calls go in a fixed order: put for each entry, then finish, then rewind
 * before the first next. In file mode chunk_ is first the write buffer and then the read buffer,
 * so ids still waiting in it would be lost without finish.
 */
#include "builder/entry_ids.h"

#include <cstdio>

namespace palmdex {

std::size_t EntryIds::memory_bytes(std::uint64_t entries) {
  // Ten entries take 20 bytes for the low halves and 10 / 4 + 1 = 3 bytes for the high bits, four
  // entries to a byte.
  return static_cast<std::size_t>(entries) * sizeof(std::uint16_t) +
         static_cast<std::size_t>(entries / 4 + 1);
}

EntryIds::EntryIds(ScratchFiles& files, std::uint64_t entries, bool in_memory,
                   std::size_t chunk_entries)
    : log_(files.log()), chunk_(chunk_entries), chunk_entries_(chunk_entries) {
  if (in_memory) {
    low_ = PageArray<std::uint16_t>(static_cast<std::size_t>(entries));
    high_size_ = static_cast<std::size_t>(entries / 4 + 1);
  } else {
    file_ = files.create();
  }
}

void EntryIds::finish() {
  if (!file_) return;
  write_chunk();
  if (std::fflush(file_.get()) != 0) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
}

void EntryIds::rewind() {
  next_ = 0;
  // Besides going back to the start, the positioning is what C requires between writing a stream
  // and reading it.
  if (file_ && !seek_to(file_.get(), 0))
    report_build_error(log_, BuildErrorCode::kCreateFileFailed);
}

const std::uint32_t* EntryIds::next(std::size_t count) {
  if (file_) {
    if (std::fread(chunk_.data(), sizeof(std::uint32_t), count, file_.get()) != count)
      report_build_error(log_, BuildErrorCode::kCreateFileFailed);
    return chunk_.data();
  }
  const std::uint16_t* low = low_.data() + next_;
  for (std::size_t i = 0; i < count; ++i) chunk_[i] = low[i];
  // An empty high_ means that no id went above 0xFFFF, so the low halves are the whole ids.
  if (!high_.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = next_ + i;
      // Entry 6 has its two bits in byte 1, shifted by 4; a 2 found there adds 0x20000 to the id.
      chunk_[i] |= std::uint32_t{(high_[at / 4] >> (at % 4 * 2)) & 3u} << 16;
    }
  }
  next_ += count;
  // The next call overwrites this buffer, so the caller must be done with the ids by then.
  return chunk_.data();
}

void EntryIds::write_chunk() {
  if (chunked_ > 0 &&
      std::fwrite(chunk_.data(), sizeof(std::uint32_t), chunked_, file_.get()) != chunked_)
    report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  chunked_ = 0;
}

}  // namespace palmdex
