#include "builder/sort_buckets.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/bucket_sort.h"
#include "builder/memory_budget.h"
#include "builder/worker_pool.h"
#include "shared/file.h"
#include "shared/index_entry.h"

namespace palmdex {

namespace {

// Sorts the buckets on `workers` threads of their own, the largest first (so that the longest
// sort starts at once), sharing one budget of memory, while the driving thread waits for them
// letter by letter. The destructor lets the threads finish the bucket in hand, takes no more,
// and joins them.
class SortThreads {
 public:
  SortThreads(std::vector<BucketJob>& jobs, const std::filesystem::path& dir,
              const std::filesystem::path& word_index_path, const SortLimits& limits,
              unsigned workers)
      : jobs_(jobs), memory_(limits.memory_bytes), context_{dir,
                                                            word_index_path,
                                                            limits,
                                                            memory_,
                                                            sort_share_beside_others(limits),
                                                            &write_turn_} {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      if (jobs_[i].exists) order_.push_back(i);
    }
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return jobs_[a].entries > jobs_[b].entries;
    });
    // The threads never wait on each other: nothing to wake.
    pool_.start(
        workers, [this](const std::stop_token& stop, unsigned) { work(stop); }, nullptr);
  }
  SortThreads(const SortThreads&) = delete;
  SortThreads& operator=(const SortThreads&) = delete;

  // Waits until the bucket of `job` is sorted; passes on what its sort logged and what ended it.
  void wait_for(BucketJob& job, ProgressLog& log) {
    if (!job.exists) return;  // no bucket of this letter
    {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return job.done; });
    }
    job.log.pass_on(log);
    if (job.failure) std::rethrow_exception(job.failure);
  }

 private:
  void work(const std::stop_token& stop) {
    for (;;) {
      BucketJob* job = nullptr;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stop.stop_requested() || next_ == order_.size()) return;
        job = &jobs_[order_[next_++]];
      }
      try {
        sort_bucket(job->log, *job, context_);
      } catch (...) {
        job->failure = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    }
  }

  std::vector<BucketJob>& jobs_;
  SharedMemory memory_;
  std::mutex write_turn_;  // whose staged entries go into the word index now
  const SortContext context_;
  std::vector<std::size_t> order_;  // the jobs with a bucket, largest first
  std::mutex mutex_;
  std::condition_variable finished_;
  std::size_t next_ = 0;  // in order_
  WorkerPool pool_;       // last: its threads are stopped and joined before the rest goes
};

// Opens the buckets that the extraction wrote ("rb") and lays out where each one's sorted
// entries go. A bucket that cannot be opened or does not have the size it was written with is
// kCreateFileFailed.
std::vector<BucketJob> open_buckets(ProgressLog& log, const std::filesystem::path& dir,
                                    const WrittenBuckets& written) {
  std::vector<BucketJob> jobs(kLetterCount);
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    BucketJob& job = jobs[i];
    job.bucket.letter = static_cast<char>('A' + i);
    job.bucket.path = dir / bucket_file_name(job.bucket.letter);
    job.bucket.known = written[i];
    job.entries = written[i].entries;
    job.exists = job.entries > 0;
    if (!job.exists) continue;
    job.bucket.file = open_regular_file(job.bucket.path, "rb", Links::refuse);
    if (!job.bucket.file ||
        file_size(job.bucket.file.get()) != static_cast<std::int64_t>(job.entries * kEntrySize))
      report_build_error(log, BuildErrorCode::kCreateFileFailed);
    job.index_at = at;
    at += job.entries * kEntrySize;
  }
  return jobs;
}

}  // namespace

bool index_size_allowed(std::uint64_t entries) { return entries <= kMaxIndexEntries; }

void sort_buckets(ProgressLog& log, const std::filesystem::path& bucket_dir,
                  const std::filesystem::path& word_index_path, const WrittenBuckets& written,
                  const SortLimits& limits) {
  append_log(log, "\nSort index ");
  // A word index that some browser could not read whole is never written.
  std::uint64_t entries = 0;
  for (const BucketContents& bucket : written) entries += bucket.entries;
  if (!index_size_allowed(entries)) report_build_error(log, BuildErrorCode::kCreateFileFailed);
  // Created new, after what stood at its name (a file of an earlier build, a link, a FIFO) is
  // removed: nothing that was there is ever written through.
  remove_unless_directory(word_index_path);
  File index = create_new_file(word_index_path);
  if (!index) report_build_error(log, BuildErrorCode::kCreateFileFailed);
  std::vector<BucketJob> jobs = open_buckets(log, bucket_dir, written);
  const auto buckets = static_cast<unsigned>(std::count_if(
      jobs.begin(), jobs.end(), [](const BucketJob& job) { return job.entries > 0; }));
  const unsigned workers = std::min(limits.workers, buckets);
  if (workers <= 1) {
    SharedMemory memory(limits.memory_bytes);
    const SortContext context{bucket_dir, word_index_path,          limits,
                              memory,     sort_share_alone(limits), nullptr};
    for (BucketJob& job : jobs) {
      append_log(log, std::string_view(&job.bucket.letter, 1));
      sort_bucket(log, job, context);
    }
  } else {
    SortThreads threads(jobs, bucket_dir, word_index_path, limits, workers);
    for (BucketJob& job : jobs) {
      append_log(log, std::string_view(&job.bucket.letter, 1));
      threads.wait_for(job, log);
    }
  }
  // A word index cut short by a full disk must not pass for a complete one; a complete one is on
  // the disk before it replaces the previous one.
  if (std::fflush(index.get()) != 0 || std::ferror(index.get()) != 0 ||
      !flush_to_disk(index.get()) || std::fclose(index.release()) != 0)
    report_build_error(log, BuildErrorCode::kCreateFileFailed);
}

}  // namespace palmdex
