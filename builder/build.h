// The index build's driver: reads the settings, runs the stages (scan_file with dos_search,
// db_file and the exporters, or parallel_scan; extract_words, sort_buckets) in order, and puts the
// finished pair in place. The stages know nothing of the driver: each takes what it uses.
#pragma once

#include <filesystem>

#include "builder/build_error.h"
#include "builder/build_options.h"

namespace palmdex {

// What a complete build tells its caller.
struct BuildSummary {
  int files_scanned = 0;  // database files exported; 0 means the new index is empty
  // Another build of the folder kept its build lock past options.wait_for_other_build: this one
  // did nothing at all (no file touched, nothing logged).
  bool other_build_running = false;
};

// Runs a whole build in options.working_dir and logs it: the start time, "\nScan <name> " for
// each file scanned, the extraction and the sort, the end time and "\nReady ". Both palmdex.xdb
// and palmdex.ydb are written under temporary names, put on the disk, and replace the previous
// pair only when the build is complete, under the folder's IndexLock. After a build error
// (BuildError, already in the log) the previous pair is untouched and no temporary, run or bucket
// file is left. Short memory is kOutOfMemory; any other exception is passed on after the same
// cleaning up.
//
// The build holds the folder's build lock (shared/build_lock.h) from its first file operation
// to its last: a second build in the same folder waits for the first to end, as
// options.wait_for_other_build says. A stop asked for by options.stop ends it with BuildStopped.
//
// Before anything else the build clears what a killed build may have left: a commit that
// stopped half way is finished or undone (so the pair is whole again), then every temporary,
// run and bucket file name is removed. Only files are removed; a directory of such a name is
// left alone (and makes the build fail where it stands in the way). A record text file that
// would pass kMaxRecordTextSize bytes, a failed write, and anything but a file (or nothing) at
// palmdex.xdb or palmdex.ydb are kCreateFileFailed; so is either of them held open by another
// program where that keeps it from being replaced (Windows), which is found before the scan,
// and the log's hint names the file.
//
// With options.threads (or the usable cores) above 1 the database files are exported and
// scanned for words on that many threads (parallel_scan.h) and the buckets sorted on several;
// `log` is still called from the calling thread only, with the same texts in the same order, and
// the two files are the same, byte for byte.
BuildSummary run_build(ProgressLog& log, const BuildOptions& options);

}  // namespace palmdex
