// Sorting one bucket file by counting, within a plan of the memory it takes.
//
// Sorting by counting takes these passes over the bucket:
//
//   count    numbers the distinct words and notes every entry's word (entry_ids.h); the words
//            are then sorted, and each knows its first slot in the sorted bucket;
//   place    hands every entry, in bucket order, the next slot of its word (so equal words keep
//            the bucket's word-offset order) and copies its offsets there. The slots are then
//            written in order, each with its word's bytes. A bucket whose slots fit the memory
//            the sort has is placed in one pass; a larger one one range of slots per pass
//            (reading it again is cheap: it was just written and is still cached);
//   split    for a much larger bucket: writes each entry's offsets with its slot into the
//            partition file of its slot range; the partitions are then placed one after the
//            other.
// The bucket is closed and deleted as soon as it has been read for the last time, so that the
// host can use its memory for the entries written next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "builder/bucket_files.h"
#include "builder/build_error.h"
#include "builder/memory_budget.h"
#include "builder/sort_buckets.h"
#include "shared/file.h"

namespace palmdex {

// The buffer of a handle on the word index: the merge of runs writes it an entry at a time.
inline constexpr std::size_t kIndexHandleBuffer = std::size_t{1} << 16;
// A sort that cannot have the sorted entries of its whole bucket in memory at once has at least
// this many.
inline constexpr std::size_t kLeastSlots = std::size_t{1} << 18;

// A bucket file being sorted: closed and deleted by its sort once it has been read.
struct BucketFile {
  char letter = 'A';
  std::filesystem::path path;
  BucketContents known;  // what the extraction wrote into it; every pass reads exactly this
  File file;             // empty: no bucket of this letter, or read and deleted
};

// What the sort of one bucket works with besides the bucket itself.
struct BucketSortContext {
  ProgressLog& log;
  std::FILE* out;          // the word index, positioned where the bucket's sorted entries go
  std::mutex* write_turn;  // shared by the buckets sorted at the same time; null for one
  const std::filesystem::path& scratch_dir;
  const SortLimits& limits;
  MemoryShare& memory;  // what this sort holds of the memory all sorts share
};

// How the counting sort of one bucket uses memory, fixed by the bucket's size and the share of
// the budget one sort may plan with, whatever the other sorts hold: its word ids in memory or in
// a scratch file, its slots per pass, and the bytes it takes for them (besides its word table).
struct SortPlan {
  bool ids_in_memory = true;
  std::size_t slots = 1;
  std::size_t bytes = 0;
};

// The plan of the counting sort of a bucket of `entries` entries that plans with `share` bytes.
SortPlan plan_sort(std::uint64_t entries, const SortLimits& limits, std::size_t share);

// Sorts `bucket` by counting and writes its sorted entries to context.out, deleting the bucket
// once it has been read for the last time. False, with nothing written, when the bucket has more
// distinct words than limits.max_distinct_words. Failures: kCreateFileFailed when a scratch file
// or the word index cannot be written, std::bad_alloc when memory runs short.
// Requires: context.memory holds plan.bytes.
bool sort_by_counting(const BucketSortContext& context, BucketFile& bucket, const SortPlan& plan);

}  // namespace palmdex
