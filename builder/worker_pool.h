// The threads of one stage of a build on several cores: a fixed number of threads, each running
// the same task until the task returns or a stop is asked for.
//
// Every thread gets its own std::stop_token. A task that waits does so on its owner's condition
// variable with a predicate that also looks at the token; the owner gives start() a `wake` that
// notifies those waits under their lock, called once the stop is asked for, so that no wake-up is
// lost. (A wait on the token itself, through std::condition_variable_any, is not used: it hangs
// with the Windows build's thread library.) Wait predicates only read: the state a wait looks at
// changes under the lock, never inside the predicate. The destructor asks every thread to stop and
// then joins them all, so a pool that is declared after what its tasks use (the last member of a
// class) never outlives it.
#pragma once

#include <functional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace palmdex {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { stop_and_join(); }

  // Starts `count` threads, the i-th running task(stop_token, i) for i in [0, count); `wake`
  // wakes the tasks' waits once a stop is asked for. Throws std::system_error when a thread
  // cannot be started, after stopping and joining those that were.
  template <typename Task>
  void start(unsigned count, const Task& task, std::function<void()> wake) {
    wake_ = std::move(wake);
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
    if (!threads_.empty() && wake_) wake_();
    join();
  }

 private:
  std::function<void()> wake_;
  std::vector<std::jthread> threads_;
};

}  // namespace palmdex
