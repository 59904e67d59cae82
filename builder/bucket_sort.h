// The sort of one bucket file into its place in the word index: by counting (counting_sort.h),
// or, for a bucket with more distinct words than that takes, in runs that are merged
// (merge_runs.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>

#include "builder/counting_sort.h"
#include "builder/deferred_log.h"
#include "builder/memory_budget.h"
#include "builder/sort_buckets.h"

namespace palmdex {

// The share of limits.memory_bytes one sort plans with: 3/4 when the buckets are sorted one after
// the other, 3/8 when several are sorted at the same time (what does not fit takes more passes).
inline std::size_t sort_share_alone(const SortLimits& limits) {
  return limits.memory_bytes / 4 * 3;
}
inline std::size_t sort_share_beside_others(const SortLimits& limits) {
  return limits.memory_bytes / 8 * 3;
}

// One bucket to sort: opened by the driver, which also knows from the sizes of all the buckets
// where in the word index its sorted entries go, so that buckets can be sorted in any order and
// at the same time. What became of it is noted for the driver.
struct BucketJob {
  BucketFile bucket;
  bool exists = false;         // there is a bucket of this letter
  std::uint64_t entries = 0;   // whole entries in the bucket
  std::uint64_t index_at = 0;  // where its sorted entries begin in the word index (bytes)

  // Set by the thread that sorted it.
  DeferredLog log;             // what the sort logged (an error), when it ran on a thread
  std::exception_ptr failure;  // a build error or anything else that ended its sort
  bool done = false;
};

// What the sorts of all buckets share: where they are, where they go, the limits, the memory, and
// (when several run at the same time) the turn to write into the word index.
struct SortContext {
  const std::filesystem::path& bucket_dir;
  const std::filesystem::path& word_index_path;
  const SortLimits& limits;
  SharedMemory& memory;
  std::size_t share;       // what one sort plans with (sort_share_alone, sort_share_beside_others)
  std::mutex* write_turn;  // null when one bucket is sorted at a time
};

// Sorts the bucket of `job` into its place in the word index and deletes it, reporting to `log`.
void sort_bucket(ProgressLog& log, BucketJob& job, const SortContext& context);

}  // namespace palmdex
