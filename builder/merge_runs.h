// Sorting a bucket too varied for the counting sort: sorted runs of bounded size in scratch files,
// merged at most 64 at a time until one merge writes the output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

#include "builder/build_error.h"

namespace palmdex {

// Appends the entries of `bucket` (read from its start) to `out` in entry_less order, holding at
// most `run_entries` entries in memory. Scratch files lie in `scratch_dir` and are removed on
// return, on every path. A bucket that fits one run is sorted in memory and written directly.
// Failures: kCreateFileFailed when a scratch file cannot be created or written, or `out` cannot
// be written; std::bad_alloc when the run buffer cannot be had.
void sort_in_runs(ProgressLog& log, std::FILE* bucket, std::FILE* out,
                  const std::filesystem::path& scratch_dir, std::size_t run_entries);

}  // namespace palmdex
