// Sorting the bucket files A..Z into the word index file.
//
// Each bucket holds the entries of one first letter in the order their words occur in the record
// text file (ascending word offset). The sort writes them ordered by their 18 word bytes
// (unsigned), entries of the same word by ascending word offset, so the word index is fully
// determined by the record text file.
//
// Memory stays bounded whatever the size of a bucket. A first pass counts the entries of every
// distinct word and notes each entry's word number (in memory for a bucket that fits the output
// buffer, else in a scratch file); the distinct words are sorted and each gets its first output
// slot; further passes stream the bucket and its word numbers again and drop each entry into its
// slot in an output buffer, one range of slots per pass (or, for a very large bucket, through
// partition files). A bucket with more distinct words than the budget allows is sorted instead in
// bounded runs that are merged (merge_runs.h). Scratch, partition and run files are named
// palmdex-run0.ydb, palmdex-run1.ydb, ... beside the buckets and removed again on every path
// (entry_files.h).
#pragma once

#include <cstddef>
#include <filesystem>

#include "builder/build_error.h"

namespace palmdex {

// How much memory the sort may take, and on how many threads it runs.
struct SortLimits {
  std::size_t max_distinct_words = std::size_t{1} << 18;      // words counted before runs are used
  std::size_t output_entries = (std::size_t{16} << 20) / 26;  // entries per output buffer / run
  // Buckets sorted at the same time, each on a thread of its own; 1 sorts them one after the
  // other in the calling thread. With more, each bucket's sort gets a share of the limits above
  // (together about one and a half times the output buffer of a single sort), so that memory
  // stays bounded whatever the number.
  unsigned workers = 1;
};

// Logs "\nSort index ", creates the word index `word_index_path` empty ("w+b"), then writes the
// sorted entries of the bucket files A.ydb..Z.ydb of `bucket_dir` one behind the other in letter
// order (logging each letter), deleting each bucket file after it has been read. A missing bucket
// is no error; a trailing piece shorter than 26 bytes is ignored.
//
// With limits.workers above 1 the buckets are sorted on that many threads at the same time, the
// largest first, each into its own place in the word index (known from the sizes of the buckets);
// the calling thread logs the letters in order as their buckets are done and is the only one to
// touch `log`. The log and the word index are the same, byte for byte, whatever the number of
// threads; an error is reported at its letter, as a single sort would meet it.
// Failures: kCreateFileFailed when the word index or a scratch file cannot be created or written,
// kOutOfMemoryForSort when memory for the sort cannot be had (the bucket being sorted stays on
// disk).
void sort_buckets(ProgressLog& log, const std::filesystem::path& bucket_dir,
                  const std::filesystem::path& word_index_path, const SortLimits& limits = {});

}  // namespace palmdex
