// Sorting a bucket too varied for the counting sort: sorted runs of bounded size in scratch files,
// merged 64 at a time as they come (so that few files are open at once) until one merge writes
// the output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

#include "builder/bucket_files.h"
#include "builder/build_error.h"

namespace palmdex {

// Appends the entries of `bucket` (read from its start: exactly `known`, as EntryReader reads a
// bucket) to `out` in entry_less order, holding at most `run_entries` entries in memory. Scratch
// files lie in `scratch_dir`, named after the bucket's `letter`, and are removed on return, on
// every path. A bucket that fits one run is sorted in memory and written directly. Failures:
// kCreateFileFailed when a scratch file cannot be created, written or read back, `out` cannot be
// written, or the bucket cannot be read or does not hold `known`; std::bad_alloc when the run
// buffer cannot be had.
void sort_in_runs(ProgressLog& log, std::FILE* bucket, const BucketContents& known, std::FILE* out,
                  const std::filesystem::path& scratch_dir, char letter, std::size_t run_entries);

}  // namespace palmdex
