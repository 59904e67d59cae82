/*
 * Hands out fixed-size chunks of memory and strings them into byte chains. The pool's free list is
 * guarded by a mutex, so chains on different threads can draw on it; a chain has no lock itself.
 * Clearing a chain returns its chunks to the pool, which must therefore still exist.
 */
#include "builder/chunk_pool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace palmdex {

unsigned char* ChunkPool::take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (free_.empty()) {
    PageBuffer slab;
    slab.resize(kChunkBytes * kChunksPerSlab);
    free_.reserve(free_.size() + kChunksPerSlab);
    // Pushed last to first, so that pop_back hands out a new slab's chunks in rising address
    // order.
    for (std::size_t i = kChunksPerSlab; i > 0; --i)
      free_.push_back(slab.data() + (i - 1) * kChunkBytes);
    slabs_.push_back(std::move(slab));
  }
  unsigned char* chunk = free_.back();
  free_.pop_back();
  return chunk;
}

void ChunkPool::give(unsigned char* chunk) {
  const std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(chunk);
}

ChunkChain::ChunkChain(ChunkChain&& other) noexcept
    : pool_(other.pool_),
      share_(std::exchange(other.share_, nullptr)),
      chunks_(std::move(other.chunks_)),
      size_(other.size_),
      room_(other.room_) {
  // With room_ left above 0, a later append would skip add_chunk and write through back() of an
  // empty vector.
  other.chunks_.clear();
  other.size_ = 0;
  other.room_ = 0;
}

ChunkChain& ChunkChain::operator=(ChunkChain&& other) noexcept {
  if (this != &other) {
    clear();
    pool_ = other.pool_;
    share_ = std::exchange(other.share_, nullptr);
    chunks_ = std::move(other.chunks_);
    size_ = other.size_;
    room_ = other.room_;
    other.chunks_.clear();
    other.size_ = 0;
    other.room_ = 0;
  }
  return *this;
}

void ChunkChain::append(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (room_ == 0) add_chunk();
    // 40,000 bytes into an empty chain: 32,760 fill the first chunk, 7,240 go into a second, and
    // room_ ends at 25,520.
    const std::size_t part = std::min(count, room_);
    std::memcpy(chunks_.back() + (kChunkBytes - room_), bytes, part);
    size_ += part;
    room_ -= part;
    bytes += part;
    count -= part;
  }
}

std::size_t ChunkChain::copy_out(std::size_t offset, unsigned char* out, std::size_t count) const {
  std::size_t done = 0;
  // An offset at or past size_ visits no piece and gives 0.
  for_each_piece(offset, std::min(size_, offset + count), [&](std::string_view piece) {
    std::memcpy(out + done, piece.data(), piece.size());
    done += piece.size();
  });
  return done;
}

void ChunkChain::hold_within(ChunkShare* share) {
  const std::size_t held = held_bytes();
  // Credited before the new share is charged, so passing the same share again changes nothing.
  if (share_ != nullptr) share_->left += held;
  share_ = share;
  if (share_ != nullptr) share_->left -= std::min(share_->left, held);
}

void ChunkChain::add_chunk() {
  if (share_ != nullptr && share_->left < kChunkBytes) throw std::bad_alloc();
  chunks_.reserve(chunks_.size() + 1);  // so that the chunk taken is never lost
  chunks_.push_back(pool_->take());
  // Charged only once take() has succeeded; a throw above leaves share and chain unchanged.
  if (share_ != nullptr) share_->left -= kChunkBytes;
  room_ = kChunkBytes;
}

void ChunkChain::clear() {
  // Must precede chunks_.clear(), since held_bytes() counts chunks_.
  if (share_ != nullptr) share_->left += held_bytes();
  for (unsigned char* chunk : chunks_) pool_->give(chunk);
  chunks_.clear();
  size_ = 0;
  room_ = 0;
}

}  // namespace palmdex
