#include "builder/bucket_sort.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "builder/disk_writeback.h"
#include "builder/merge_runs.h"
#include "builder/one_thread_stream.h"
#include "shared/file.h"
#include "shared/index_entry.h"

namespace palmdex {

namespace {

// Opens the word index once more for one bucket's entries and positions it where they go. Each
// bucket writes through a handle of its own, so buckets sorted at the same time never share one.
File open_index_at(ProgressLog& log, const std::filesystem::path& word_index_path,
                   std::uint64_t at) {
  File out = open_regular_file(word_index_path, "r+b", Links::refuse);
  if (!out || !seek_to(out.get(), static_cast<std::int64_t>(at)))
    report_build_error(log, BuildErrorCode::kCreateFileFailed);
  std::setvbuf(out.get(), nullptr, _IOFBF, kIndexHandleBuffer);
  use_from_one_thread(out.get());  // the merge of runs writes it an entry at a time
  return out;
}

// Sorts the bucket of sorts with more distinct words than the counting sort takes: in runs of
// at most output_entries entries, and of no more than the share of memory it can have.
void sort_bucket_in_runs(const BucketSortContext& context, BucketJob& job, std::size_t share) {
  // The readers of a merge of 64 runs, and the output buffers of the runs.
  constexpr std::size_t kMergeBytes = std::size_t{7} << 20;
  const std::uint64_t wanted =
      std::min<std::uint64_t>(job.entries, std::max<std::size_t>(context.limits.output_entries, 1));
  const std::uint64_t room = share > kMergeBytes ? (share - kMergeBytes) / kEntrySize : 0;
  const auto run_entries = static_cast<std::size_t>(
      std::max(std::min<std::uint64_t>(wanted, kLeastSlots), std::min(wanted, room)));
  context.memory.take(kMergeBytes + run_entries * kEntrySize);
  sort_in_runs(context.log, job.bucket.file.get(), job.bucket.known, context.out,
               context.scratch_dir, job.bucket.letter, run_entries);
}

}  // namespace

void sort_bucket(ProgressLog& log, BucketJob& job, const SortContext& context) {
  if (!job.exists) return;  // no word of this letter
  if (job.entries > 0) {
    File out = open_index_at(log, context.word_index_path, job.index_at);
    try {
      bool sorted = false;
      {
        // Gone, with its scratch files and memory, before the runs begin.
        const SortPlan plan = plan_sort(job.entries, context.limits, context.share);
        MemoryShare held(context.memory);
        held.take(plan.bytes);
        const BucketSortContext counting{
            log, out.get(), context.write_turn, context.bucket_dir, context.limits, held};
        sorted = sort_by_counting(counting, job.bucket, plan);
      }
      if (!sorted) {
        MemoryShare held(context.memory);
        const BucketSortContext runs{
            log, out.get(), context.write_turn, context.bucket_dir, context.limits, held};
        sort_bucket_in_runs(runs, job, context.share);
      }
    } catch (const std::bad_alloc&) {
      report_build_error(log, BuildErrorCode::kOutOfMemoryForSort);
    }
    // A word index cut short by a full disk must not pass for a complete one.
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()) != 0)
      report_build_error(log, BuildErrorCode::kCreateFileFailed);
    // The bucket's entries start on their way to the disk now, while other buckets are sorted:
    // the word index's flush at the end then waits for little.
    start_writeback(out.get(), job.index_at, job.entries * kEntrySize);
    if (std::fclose(out.release()) != 0) report_build_error(log, BuildErrorCode::kCreateFileFailed);
  }
  if (job.bucket.file) {
    job.bucket.file.reset();
    std::error_code ignored;
    std::filesystem::remove(job.bucket.path, ignored);
  }
}

}  // namespace palmdex
