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
// bounded runs that are merged. Scratch, partition and run files are named palmdex-run0.ydb,
// palmdex-run1.ydb, ... in the working directory and removed again on every path.
#pragma once

#include <cstddef>

#include "builder/build.h"

namespace palmdex {

// How much memory one bucket's sort may take.
struct SortLimits {
  std::size_t max_distinct_words = std::size_t{1} << 18;  // words counted before runs are used
  std::size_t output_entries = (std::size_t{16} << 20) / 26;  // entries per output buffer / run
};

// Logs "\nSort index ", creates state.word_index_path empty, then appends the sorted entries of
// A.ydb..Z.ydb in letter order (logging each letter), deleting each bucket file after it has been
// read. A missing bucket is no error; a trailing piece shorter than 26 bytes is ignored.
// Failures: build error 1 when the word index or a run file cannot be created or written,
// 13 when memory for the sort cannot be had (the bucket being sorted stays on disk).
void sort_buckets(BuildState& state);
void sort_buckets(BuildState& state, const SortLimits& limits);

}  // namespace palmdex
