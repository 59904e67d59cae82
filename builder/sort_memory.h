// The memory that the buckets sorted at the same time share: one budget of bytes. The sort of a
// bucket takes what its plan needs before it starts, waiting while that does not fit beside what
// the others hold, and adds the growth of its word table as it goes, without waiting (so that
// sorts never wait on each other); a sort starts only when the memory held is back within the
// budget. Each gives back what it took when it is done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace palmdex {

class SortMemory {
 public:
  explicit SortMemory(std::size_t bytes) : budget_(bytes) {}
  SortMemory(const SortMemory&) = delete;
  SortMemory& operator=(const SortMemory&) = delete;

  // Takes `bytes` for a sort that holds nothing yet; waits until they fit, or until no sort
  // holds any memory.
  void take(std::size_t bytes);

  // Adds `bytes` that a running sort needs now, beyond the budget if need be.
  void add(std::size_t bytes);

  // Gives back `bytes` that were taken or added.
  void give_back(std::size_t bytes);

 private:
  const std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t used_ = 0;
};

// What one sort holds of the shared memory, given back when the object goes.
class MemoryShare {
 public:
  explicit MemoryShare(SortMemory& memory) : memory_(memory) {}
  MemoryShare(const MemoryShare&) = delete;
  MemoryShare& operator=(const MemoryShare&) = delete;
  ~MemoryShare() { give_back(held_); }

  // Requires: nothing held yet (a sort waits only before it holds memory).
  void take(std::size_t bytes) {
    memory_.take(bytes);
    held_ += bytes;
  }
  void add(std::size_t bytes) {
    memory_.add(bytes);
    held_ += bytes;
  }
  void give_back(std::size_t bytes) {
    if (bytes == 0) return;
    memory_.give_back(bytes);
    held_ -= bytes;
  }

 private:
  SortMemory& memory_;
  std::size_t held_ = 0;
};

}  // namespace palmdex
