// Memory in chunks of one size, for the database files a build exports ahead: their blocks and
// the entries of their words are chains of chunks (ChunkChain) that come back to the pool once
// written, and serve the next file. Chunks are taken from the host in slabs of their own pages
// (page_buffer.h) and kept until the pool goes, so memory is not faulted in afresh for every file,
// and none of it stays with the process after the pool.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "shared/index_entry.h"
#include "shared/page_buffer.h"
#include "shared/record_text.h"

namespace palmdex {

// 1,260 entries of 26 bytes (about 32 KB): a chunk of entries never splits one.
inline constexpr std::size_t kChunkEntries = 1260;
inline constexpr std::size_t kChunkBytes = kChunkEntries * kEntrySize;

class ChunkPool {
 public:
  ChunkPool() = default;
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // A chunk of kChunkBytes. Throws std::bad_alloc when the host gives no more memory.
  unsigned char* take();
  // Takes a chunk back. Requires: it came from take() of this pool.
  void give(unsigned char* chunk);

 private:
  static constexpr std::size_t kChunksPerSlab = 32;

  std::mutex mutex_;
  std::vector<PageBuffer> slabs_;
  std::vector<unsigned char*> free_;
};

// A share of a pool that several chains together may hold at most: a file exported ahead holds
// no more than its share, whatever its export would grow to. Used from one thread at a time.
struct ChunkShare {
  std::size_t left = 0;  // bytes of chunks that may still be taken
};

// A run of bytes in chunks of a pool, appended to at its end. Gives its chunks back when cleared
// or destroyed. A chain may be moved to another thread; one thread uses it at a time.
class ChunkChain : public TextSink {
 public:
  explicit ChunkChain(ChunkPool& pool) : pool_(&pool) {}
  ChunkChain(const ChunkChain&) = delete;
  ChunkChain& operator=(const ChunkChain&) = delete;
  ChunkChain(ChunkChain&& other) noexcept;
  ChunkChain& operator=(ChunkChain&& other) noexcept;
  ~ChunkChain() override { clear(); }

  // Takes its chunks from now on within `share` (null: no limit): a chunk that does not fit is
  // std::bad_alloc, as when the host has no more memory. The chunks held count in the share, and
  // go back to it when given back. Requires: the share outlives the chain, or a later call with
  // null.
  void hold_within(ChunkShare* share);

  std::size_t size() const { return size_; }
  // The memory its chunks take.
  std::size_t held_bytes() const { return chunks_.size() * kChunkBytes; }
  bool empty() const { return size_ == 0; }

  // Appends `count` bytes, across chunks where they do not fit. Throws std::bad_alloc.
  void append(const char* bytes, std::size_t count) override;

  // Where the next 26-byte entry goes (whole entries never cross a chunk); entry_added() counts
  // it in. Throws std::bad_alloc.
  unsigned char* entry_place() {
    if (room_ < kEntrySize) add_chunk();
    return chunks_.back() + (kChunkBytes - room_);
  }
  void entry_added() {
    size_ += kEntrySize;
    room_ -= kEntrySize;
  }

  // Copies up to `count` bytes from `offset` to `out`; returns how many (fewer at the end).
  std::size_t copy_out(std::size_t offset, unsigned char* out, std::size_t count) const;

  // Calls visit(piece) for the bytes from `from` to `to`, a piece per chunk.
  template <typename Visit>
  void for_each_piece(std::size_t from, std::size_t to, Visit&& visit) const {
    while (from < to) {
      const std::size_t in_chunk = from % kChunkBytes;
      const std::size_t count = std::min(to - from, kChunkBytes - in_chunk);
      visit(std::string_view(reinterpret_cast<const char*>(chunks_[from / kChunkBytes]) + in_chunk,
                             count));
      from += count;
    }
  }

  // The chunks, each full but the last (for entries: whole entries in each).
  std::vector<unsigned char*>& chunks() { return chunks_; }

  // Gives every chunk back; the chain is empty.
  void clear();

 private:
  void add_chunk();

  ChunkPool* pool_;
  ChunkShare* share_ = nullptr;
  std::vector<unsigned char*> chunks_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;  // bytes left in the last chunk
};

}  // namespace palmdex
