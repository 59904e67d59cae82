// The index build's driver: reads the settings, runs the stages (dos_search, db_file, the
// exporters, extract_words, sort_buckets) in order, and puts the finished pair in place. The
// stages know nothing of the driver: each takes what it uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"
#include "builder/build_options.h"
#include "builder/extract_words.h"
#include "shared/file.h"
#include "shared/index_pair.h"
#include "shared/page_buffer.h"
#include "shared/record_text.h"

namespace palmdex {

// What the driver keeps during one build. Set up afresh by run_build.
struct BuildState {
  BuildState(ProgressLog& log_, const BuildOptions& options_) : log(log_), options(options_) {}

  ProgressLog& log;
  const BuildOptions& options;
  WordOptions words;  // from the settings

  // The record text file being written (under a temporary name) and the writer of its blocks.
  std::filesystem::path record_text_path;
  File record_text;
  std::optional<RecordTextWriter> writer;
  // The word index being written by the sort (under a temporary name).
  std::filesystem::path word_index_path;

  int files_scanned = 0;  // database files exported so far
  // The memory the database files exported here are read through, kept from file to file.
  PageBuffer db_window;

  std::filesystem::path in_dir(std::string_view name) const { return options.working_dir / name; }
};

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

// A database file that a pattern found, and how it is exported.
struct ScanFile {
  std::string found_name;       // as found, for the "Scan" line
  std::filesystem::path path;   // where to open it
  char application_code = '3';  // '0' appointments .. '3' database
  std::string header_name;      // the name written into its block headers
};

// The files of one database pattern in the order they are scanned, each with the application
// code and export of the first letter of its extension: A appointments ('0'), P phone book
// ('1'), N NoteTaker ('2'), anything else or no extension a database ('3'); X and Y (the
// builder's own files) are left out.
// A listing that fails is kOpenFileFailed, reported to `log`.
std::vector<ScanFile> scan_files(ProgressLog& log, std::string_view pattern,
                                 const BuildOptions& options);

// Logs "\nScan <name> " for a file about to be exported and counts it in state.files_scanned.
void begin_file(BuildState& state, const ScanFile& file);

// Opens one database file, exports its records to `writer` and closes it; errors go to `log`.
// `window`, when given, lends and takes back the memory the file is read through (db_open).
void export_file(ProgressLog& log, const ScanFile& file, RecordTextWriter& writer,
                 PageBuffer* window = nullptr);

// Scans the files of one database pattern and exports each, choosing the application code and
// the export by the first letter of the found name's extension: A appointments ('0'),
// P phone book ('1'), N NoteTaker ('2'), X and Y skipped unopened and unlogged, anything else or
// no extension a database ('3').
// Requires: state.writer is set (run_build sets it up).
void scan_pattern(BuildState& state, std::string_view pattern);

}  // namespace palmdex
