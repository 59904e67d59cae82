// The build lock of a folder: one build at a time writes in a folder. A build holds it from its
// first file operation to its last; a second build waits for it, or gives up after a while.
//
// It is a lock of its own, apart from the IndexLock that searches take (index_pair.h): a search
// never waits for a build, only for its commit. On POSIX hosts it is a flock(2) of the file
// palmdex~.ylk in the folder, removed by the build that holds it before it lets go (a waiting
// build that then finds its locked file gone from the folder tries again with a new one); on
// Windows a named mutex made from the folder's identity, which leaves nothing in the folder. A
// program that dies lets go of it. A file system or host that offers no lock lets every build
// through unguarded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace palmdex {

// The lock file on POSIX hosts; its extension keeps it out of every scan, as the builder's own.
inline constexpr char kBuildLockName[] = "palmdex~.ylk";

// A held build lock (or none); lets go when it goes. Move-only.
class BuildLock {
 public:
  BuildLock() = default;
  ~BuildLock() { release(); }
  BuildLock(BuildLock&& other) noexcept;
  BuildLock& operator=(BuildLock&& other) noexcept;
  BuildLock(const BuildLock&) = delete;
  BuildLock& operator=(const BuildLock&) = delete;

  // One attempt, without waiting. `busy` tells whether another build holds the lock; when it
  // is false and nothing is held, the folder offers no lock and the build goes on unguarded.
  static BuildLock try_take(const std::filesystem::path& dir, bool& busy);

  bool held() const { return handle_ != -1; }
  void release();

 private:
  std::intptr_t handle_ = -1;   // the host's handle; -1 when none is held
  std::filesystem::path path_;  // the lock file, removed on release (POSIX)
};

// How long a build waits for another build's lock.
struct BuildLockWait {
  // At most this long; empty: for as long as the other build runs.
  std::optional<std::chrono::milliseconds> timeout;
  // Told once, when the lock is found held by another build.
  std::function<void()> waiting;
  // When it becomes true the wait ends (BuildLockOutcome::stopped).
  const std::atomic<bool>* stop = nullptr;
};

enum class BuildLockOutcome {
  held,       // the lock is `lock`'s (or the folder offers none: nothing is held)
  timed_out,  // another build kept it past the timeout
  stopped,    // wait.stop was set
};

// Takes the build lock of `dir` into `lock`, waiting as `wait` says.
BuildLockOutcome take_build_lock(const std::filesystem::path& dir, const BuildLockWait& wait,
                                 BuildLock& lock);

}  // namespace palmdex
