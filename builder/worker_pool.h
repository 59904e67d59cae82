// The threads of one stage of a build on several cores: a fixed number of threads, each running
// the same task until the task returns or a stop is asked for.
//
// Every thread gets its own std::stop_token; a task that waits does so on a
// std::condition_variable_any with that token, so that request_stop() wakes it, and a wait
// predicate only reads (the state a wait looks at changes under the lock, never inside the
// predicate). The destructor asks every thread to stop and then joins them all, so a pool that is
// declared after what its tasks use (the last member of a class) never outlives it.
#pragma once

#include <stop_token>
#include <thread>
#include <vector>

namespace palmdex {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { stop_and_join(); }

  // Starts `count` threads, the i-th running task(stop_token, i) for i in [0, count). Throws
  // std::system_error when a thread cannot be started, after stopping and joining those that
  // were.
  template <typename Task>
  void start(unsigned count, const Task& task) {
    try {
      for (unsigned i = 0; i < count; ++i)
        threads_.emplace_back([task, i](std::stop_token stop) { task(stop, i); });
    } catch (...) {
      stop_and_join();
      throw;
    }
  }

  // Waits for every task to return, the stop not asked for: the tasks end of themselves.
  void join() {
    for (std::jthread& thread : threads_) thread.join();
    threads_.clear();
  }

  // Asks every thread to stop, then waits for them all.
  void stop_and_join() {
    for (std::jthread& thread : threads_) thread.request_stop();
    join();
  }

 private:
  std::vector<std::jthread> threads_;
};

}  // namespace palmdex
