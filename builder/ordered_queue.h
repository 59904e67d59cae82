// Jobs that workers take in the order they were queued and the consumer takes back in that same
// order, whatever order the workers finish them in: the scan's files, exported ahead on several
// threads and written to the record text file one after the other.
//
// Not locked: its user keeps it under the lock its workers and consumer wait on. Nothing here
// changes state but push, take and pop_front, so a wait predicate can look at it freely.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

namespace palmdex {

template <typename Job>
class OrderedQueue {
 public:
  void push(std::unique_ptr<Job> job) { jobs_.push_back(std::move(job)); }

  bool empty() const { return jobs_.empty(); }
  std::size_t size() const { return jobs_.size(); }
  Job& at(std::size_t i) const { return *jobs_[i]; }

  // Where the next job for a worker stands: the first one after those taken for which
  // skip(job) is false (jobs the consumer does itself are skipped); size() when there is none.
  template <typename Skip>
  std::size_t next_untaken(const Skip& skip) const {
    std::size_t i = next_;
    while (i < jobs_.size() && skip(*jobs_[i])) ++i;
    return i;
  }

  // A worker takes the job at `i` (from next_untaken): it and every job before it count as
  // taken.
  Job& take(std::size_t i) {
    next_ = i + 1;
    return *jobs_[i];
  }

  // The consumer takes back the oldest job. Requires: !empty().
  Job& front() const { return *jobs_.front(); }
  std::unique_ptr<Job> pop_front() {
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (next_ > 0) --next_;
    return job;
  }

 private:
  std::deque<std::unique_ptr<Job>> jobs_;
  std::size_t next_ = 0;  // jobs before it were taken (or skipped past) by a worker
};

}  // namespace palmdex
