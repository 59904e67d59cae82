/*
 * Keeps a count of bytes under one mutex; no memory is allocated here.
 */
#include "builder/sort_memory.h"

namespace palmdex {

void SortMemory::take(std::size_t bytes) {
  if (bytes == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // A budget of 40 admits a request for 50 once used_ is 0; otherwise it would wait for ever.
  freed_.wait(lock, [&] { return used_ + bytes <= budget_ || used_ == 0; });
  used_ += bytes;
}

void SortMemory::add(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  used_ += bytes;
}

void SortMemory::give_back(std::size_t bytes) {
  if (bytes == 0) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    used_ -= bytes;
  }
  freed_.notify_all();
}

}  // namespace palmdex
