// The index build: the driver, the progress log, the build errors and the state every stage reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/file.h"
#include "shared/record_block.h"

namespace palmdex {

// Where the build reports its progress: control 105 of the scan dialog in palmdexw, standard
// output in palmdex-cli. Texts are code page 850; a text that starts a new line begins with "\n".
class ProgressLog {
 public:
  virtual ~ProgressLog() = default;
  virtual void append(std::string_view oem_text) = 0;
  // The reader's type diagnostic ("Expected record type %d, got %d"). Standard output by default.
  virtual void diagnostic(std::string_view text);
};

// A numbered build error 0..13. Raised by report_build_error, caught at the program's edge.
class BuildError : public std::runtime_error {
 public:
  explicit BuildError(int number);
  int number() const { return number_; }

 private:
  int number_;
};

// The fixed message of build error `number` ("Open file failed", ...).
std::string_view build_error_message(int number);

// Appends "\nError: " and the message to the log, then throws BuildError(number).
[[noreturn]] void report_build_error(ProgressLog& log, int number);

inline void append_log(ProgressLog& log, std::string_view text) { log.append(text); }

// A local time of day as the start and end lines of the log show it.
struct ClockTime {
  int hours = 0;       // 0..23
  int minutes = 0;     // 0..59
  int seconds = 0;     // 0..59
  int hundredths = 0;  // 0..99
};

// The host's local time, to the hundredth of a second as its clock gives it.
ClockTime local_clock_time();

// Drive letters (upper case) mapped to host directories, for patterns such as "c:\_dat\*.adb"
// on hosts without drives. Unused on Windows, where drive letters are real.
using DriveMap = std::map<char, std::filesystem::path>;

struct BuildOptions {
  std::filesystem::path working_dir = ".";  // where palmdex.cfg, .xdb, .ydb and buckets lie
  DriveMap drives;
  // Told about a pattern whose drive is not mapped (the console tool prints it on stderr).
  std::function<void(std::string_view pattern)> unmapped_drive;
  // Told about a non-empty pattern that found no file, with the host folder it looked in (a
  // pattern whose drive is not mapped goes to unmapped_drive instead).
  std::function<void(std::string_view pattern, const std::filesystem::path& folder)> no_file_found;
  // The clock of the start and end lines; the host's local time when empty.
  std::function<ClockTime()> clock;
  // For tests: the size the record text file counts as holding before the first block, so that
  // its 4 GiB limit can be met without writing gigabytes. 0 in every real build.
  std::uint64_t record_text_size_before = 0;
  // For tests: called by the commit between replacing the word index and the record text file,
  // while it holds the folder's lock.
  std::function<void()> between_renames;
};

// While a build runs, the record text file and the word index are written under these names in
// the working directory. Their extensions keep them out of every scan (X and Y are skipped).
inline constexpr char kTemporaryRecordTextName[] = "palmdex~.xdb";
inline constexpr char kTemporaryWordIndexName[] = "palmdex~.ydb";
// The previous word index, parked while the new pair moves into place.
inline constexpr char kPreviousWordIndexName[] = "palmdex~0.ydb";
// Scratch files of the sort: kRunFilePrefix, a number, kRunFileSuffix.
inline constexpr char kRunFilePrefix[] = "palmdex-run";
inline constexpr char kRunFileSuffix[] = ".ydb";

// What every stage of one build reads and writes. Set up afresh by run_build.
struct BuildState {
  BuildState(ProgressLog& log_, const BuildOptions& options_) : log(log_), options(options_) {}

  ProgressLog& log;
  const BuildOptions& options;
  int min_word_length = 3;
  bool date_option = true;

  // The record text file being written (under a temporary name) and the writer of its blocks.
  std::filesystem::path record_text_path;
  File record_text;
  std::optional<RecordTextWriter> writer;
  // The word index being written by the sort (under a temporary name).
  std::filesystem::path word_index_path;

  int files_scanned = 0;          // database files exported so far
  char application_code = '3';  // of the file being scanned
  std::string file_name;        // the found name, as written into headers

  std::filesystem::path in_dir(std::string_view name) const { return options.working_dir / name; }
};

// Runs a whole build in options.working_dir and logs it: the start time, "\nScan <name> " for
// each file scanned, the extraction and the sort, the end time and "\nReady ". Both palmdex.xdb
// and palmdex.ydb are written under temporary names, put on the disk, and replace the previous
// pair only when the build is complete, under the folder's IndexLock. After a build error
// (BuildError, already in the log) the previous pair is untouched and no temporary, run or bucket
// file is left. Short memory is build error 2; any other exception is passed on after the same
// cleaning up.
//
// Before anything else the build clears what a killed build may have left: a commit that
// stopped half way is finished or undone (so the pair is whole again), then every temporary,
// run and bucket file name is removed. Only files are removed; a directory of such a name is
// left alone (and makes the build fail where it stands in the way). A record text file that
// would pass kMaxRecordTextSize bytes, a failed write, and anything but a file (or nothing) at
// palmdex.xdb or palmdex.ydb are build error 1.
struct BuildSummary {
  int files_scanned = 0;  // database files exported; 0 means the new index is empty
};
BuildSummary run_build(ProgressLog& log, const BuildOptions& options);

// Scans the files of settings line `line` (read with `default_kind`) and exports each, choosing
// the application code and the export by the first letter of the found name's extension:
// A appointments ('0'), P phone book ('1'), N NoteTaker ('2'), X and Y skipped unopened and
// unlogged, anything else or no extension a database ('3').
// Requires: state.writer is set (run_build sets it up).
void scan_pattern(BuildState& state, int default_kind, int line);

}  // namespace palmdex
