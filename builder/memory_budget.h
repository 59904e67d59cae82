// A budget of bytes that several holders share (the files exported ahead, the buckets sorted at
// the same time), and the one rule of taking from it: a holder that holds nothing yet may take
// what it needs when that fits beside what the others hold, or when no one else holds anything
// (so that one holder larger than the budget still goes, alone); a holder under way may add what
// it needs now beyond the budget, without waiting, so that holders never wait on each other for
// ever.
//
// MemoryBudget is the count and the rule, kept under the lock of its user (the scan waits for a
// job and room for it under one lock); SharedMemory puts a lock around one for holders on several
// threads, and MemoryShare is what one holder has of it, given back when it goes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace palmdex {

struct MemoryBudget {
  std::size_t budget = 0;
  std::size_t used = 0;     // what the holders hold together
  std::size_t holders = 0;  // holders that took and have not yet released

  // Whether a holder that holds nothing yet may take `bytes` now.
  bool fits(std::size_t bytes) const { return holders == 0 || used + bytes <= budget; }

  // A new holder takes `bytes` (Requires: fits(bytes), under the rule above).
  void take(std::size_t bytes) {
    used += bytes;
    ++holders;
  }
  // A holder under way adds `bytes`, or gives back bytes it holds.
  void add(std::size_t bytes) { used += bytes; }
  void give_back(std::size_t bytes) { used -= bytes; }
  // A holder gives back what it still holds and goes.
  void release(std::size_t bytes) {
    used -= bytes;
    --holders;
  }
};

// A MemoryBudget shared by holders on several threads: take waits until the rule lets it.
class SharedMemory {
 public:
  explicit SharedMemory(std::size_t bytes) : budget_{bytes} {}
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // A new holder takes `bytes`; waits until they fit, or until no one else holds anything.
  void take(std::size_t bytes);
  // A holder under way adds `bytes`, beyond the budget if need be, or gives some back.
  void add(std::size_t bytes);
  void give_back(std::size_t bytes);
  // A holder gives back what it still holds and goes.
  void release(std::size_t bytes);

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  MemoryBudget budget_;
};

// What one holder has of a SharedMemory, released when the object goes.
class MemoryShare {
 public:
  explicit MemoryShare(SharedMemory& memory) : memory_(memory) {}
  MemoryShare(const MemoryShare&) = delete;
  MemoryShare& operator=(const MemoryShare&) = delete;
  ~MemoryShare() {
    if (taken_) memory_.release(held_);
  }

  // Requires: nothing taken yet (a holder waits only before it holds memory).
  void take(std::size_t bytes) {
    memory_.take(bytes);
    taken_ = true;
    held_ += bytes;
  }
  // Requires: take() came first.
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
  SharedMemory& memory_;
  bool taken_ = false;
  std::size_t held_ = 0;
};

}  // namespace palmdex
