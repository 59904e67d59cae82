/*
 * Keeps the count under one mutex; giving back or releasing wakes the waiting takers, which test
 * the rule afresh.
 */
#include "builder/memory_budget.h"

namespace palmdex {

void SharedMemory::take(std::size_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] { return budget_.fits(bytes); });
  budget_.take(bytes);
}

void SharedMemory::add(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  budget_.add(bytes);
}

void SharedMemory::give_back(std::size_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    budget_.give_back(bytes);
  }
  // Wakes all: waiters want different sizes, and a single wake-up could go to one that still does
  // not fit.
  freed_.notify_all();
}

void SharedMemory::release(std::size_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    budget_.release(bytes);
  }
  // Even releasing 0 bytes can end a wait: with no holders left, any size fits.
  freed_.notify_all();
}

}  // namespace palmdex
