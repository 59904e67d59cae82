// Sorting the bucket files A..Z into the word index file.
//
// Each bucket holds the entries of one first letter in the order their words occur in the record
// text file (ascending word offset). The sort writes them ordered by their 18 word bytes
// (unsigned), entries of the same word by ascending word offset, so the word index is fully
// determined by the record text file.
//
// Memory stays bounded whatever the size of a bucket. A first pass counts the entries of every
// distinct word and notes each entry's word number (in memory, 2 bytes and a little per entry,
// or for a bucket too large for that in a scratch file); the distinct words are sorted and each
// gets its range of output slots; a further pass streams the bucket and its word numbers again
// and drops each entry's two offsets (8 bytes) into its slot, and the slots are written in order,
// each with its word's bytes. A bucket whose slots do not fit the memory the sort has is placed
// one range of slots per pass (or, for a very large bucket, through partition files). A bucket
// with more distinct words than the limit allows is sorted instead in bounded runs that are
// merged (merge_runs.h). The parts: counting_sort.h (with entry_ids.h), bucket_sort.h (one
// bucket, either way), and here the order of the buckets and the threads they are sorted on.
// Scratch, partition and run files are named palmdex-runA0.ydb, palmdex-runA1.ydb, ... beside the
// buckets and removed again on every path (entry_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "builder/bucket_files.h"
#include "builder/build_error.h"
#include "shared/browser_constants.h"

namespace palmdex {

// How much memory the sort may take, and on how many threads it runs.
struct SortLimits {
  // Distinct words of one bucket counted before it is sorted in runs instead (at most 2^18).
  std::size_t max_distinct_words = std::size_t{1} << 18;
  // Sorted entries one bucket holds in memory at most: output slots of one pass, or one run.
  std::size_t output_entries = std::size_t{1} << 23;
  // What the sorts of all buckets take together, about: their word numbers, slots, runs and
  // buffers, planned from each bucket's size before its sort starts (with the share of it that
  // bucket_sort.h names; what does not fit takes more passes), and the growth of
  // their word tables, added as they grow. A sort waits to start until its plan fits beside what
  // the others hold; it never waits once started, so sorts never wait on each other for ever.
  std::size_t memory_bytes = std::size_t{40} << 20;
  // Buckets sorted at the same time, each on a thread of its own; 1 sorts them one after the
  // other in the calling thread.
  unsigned workers = 1;
};

// The most entries a word index may hold: what every browser reads (shared/browser_constants.h).
inline constexpr std::uint64_t kMaxIndexEntries = PALMDEX_MAX_ENTRY_COUNT;

// Whether a word index of `entries` entries is within kMaxIndexEntries.
bool index_size_allowed(std::uint64_t entries);

// Logs "\nSort index ", creates the word index `word_index_path` empty ("w+b"), then writes the
// sorted entries of the bucket files A.ydb..Z.ydb of `bucket_dir` one behind the other in letter
// order (logging each letter), deleting each bucket file once it has been read for the last
// time. Which buckets there are and what each holds is `written`, as the extraction wrote them
// (a letter without entries has no bucket): a bucket that cannot be opened, read or positioned,
// or that does not hold exactly what was written (it was cut short, grew or changed meanwhile),
// is kCreateFileFailed, and so is a word index that would pass kMaxIndexEntries (before anything
// is read).
//
// With limits.workers above 1 the buckets are sorted on that many threads at the same time, the
// largest first, sharing limits.memory_bytes, each into its own place in the word index (known
// from the sizes of the buckets); the calling thread logs the letters in order as their buckets are
// done and is the only one to touch `log`. The log and the word index are the same, byte for byte,
// whatever the number of threads; an error is reported at its letter, as a single sort would meet
// it. Failures: kCreateFileFailed when the word index or a scratch file cannot be created or
// written, kOutOfMemoryForSort when memory for the sort cannot be had (the bucket being sorted
// stays on disk).
void sort_buckets(ProgressLog& log, const std::filesystem::path& bucket_dir,
                  const std::filesystem::path& word_index_path, const WrittenBuckets& written,
                  const SortLimits& limits = {});

}  // namespace palmdex
