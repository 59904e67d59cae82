#include "shared/build_lock.h"

#include <thread>
#include <utility>

// The host parts (BuildLock::try_take, BuildLock::release) live in shared/posix/index_lock.cpp
// and shared/win32/index_lock.cpp, beside the folder's other lock.

namespace palmdex {

namespace {

// How often a waiting build looks again: short against any build, long against a system call.
constexpr std::chrono::milliseconds kPollEvery{20};

}  // namespace

BuildLock::BuildLock(BuildLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

BuildLock& BuildLock::operator=(BuildLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

BuildLockOutcome take_build_lock(const std::filesystem::path& dir, const BuildLockWait& wait,
                                 BuildLock& lock) {
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    if (wait.stop != nullptr && wait.stop->load()) return BuildLockOutcome::stopped;
    bool busy = false;
    lock = BuildLock::try_take(dir, busy);
    if (!busy) return BuildLockOutcome::held;
    if (wait.timeout && std::chrono::steady_clock::now() - start >= *wait.timeout)
      return BuildLockOutcome::timed_out;
    if (!told && wait.waiting) wait.waiting();
    told = true;
    std::this_thread::sleep_for(kPollEvery);
  }
}

}  // namespace palmdex
