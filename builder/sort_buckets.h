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

// How much memory one bucket's sort may take.
struct SortLimits {
  std::size_t max_distinct_words = std::size_t{1} << 18;      // words counted before runs are used
  std::size_t output_entries = (std::size_t{16} << 20) / 26;  // entries per output buffer / run
};

// Logs "\nSort index ", creates the word index `word_index_path` empty ("w+b"), then appends the
// sorted entries of the bucket files A.ydb..Z.ydb of `bucket_dir` in letter order (logging each
// letter), deleting each bucket file after it has been read. A missing bucket is no error; a
// trailing piece shorter than 26 bytes is ignored.
// Failures: kCreateFileFailed when the word index or a scratch file cannot be created or written,
// kOutOfMemoryForSort when memory for the sort cannot be had (the bucket being sorted stays on
// disk).
void sort_buckets(ProgressLog& log, const std::filesystem::path& bucket_dir,
                  const std::filesystem::path& word_index_path, const SortLimits& limits = {});

}  // namespace palmdex
