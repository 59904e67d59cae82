#include "builder/build.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/entry_files.h"
#include "builder/extract_words.h"
#include "builder/one_thread_stream.h"
#include "builder/parallel_scan.h"
#include "builder/scan_file.h"
#include "builder/sort_buckets.h"
#include "shared/build_lock.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/page_buffer.h"
#include "shared/record_text.h"
#include "shared/settings.h"

namespace palmdex {

namespace {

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

void append_time(ProgressLog& log, const char* label, const BuildOptions& options) {
  const ClockTime now = options.clock ? options.clock() : local_clock_time();
  char line[48];
  std::snprintf(line, sizeof line, "\n%s: %2d:%02d:%02d.%02d", label, now.hours, now.minutes,
                now.seconds, now.hundredths);
  append_log(log, line);
}

// Buckets sorted at the same time at most: beyond this the sort gains little (the host writes
// into the word index one write at a time, and the sorts share one budget of memory).
constexpr unsigned kMaxSortThreads = 8;

unsigned build_threads(const BuildOptions& options) {
  return options.threads != 0 ? options.threads : usable_cores();
}

// The record text file is written through a buffer of this size: fewer, larger writes.
constexpr std::size_t kRecordTextBuffer = std::size_t{1} << 20;

void remove_quietly(const std::filesystem::path& path) { remove_unless_directory(path); }

// The caller's log, through which the build also looks for a stop asked for: every stage logs at
// each of its steps (a file, a run of records, a letter), and the first append after the stop
// throws BuildStopped, which unwinds the build as an error does. Disarmed once the commit begins.
class StoppableLog : public ProgressLog {
 public:
  StoppableLog(ProgressLog& log, const std::atomic<bool>* stop) : log_(log), stop_(stop) {}

  void append(std::string_view oem_text) override {
    throw_if_stopped();
    log_.append(oem_text);
  }
  void diagnostic(std::string_view text) override { log_.diagnostic(text); }
  void hint(std::string_view text) override { log_.hint(text); }

  void throw_if_stopped() const {
    if (stop_ != nullptr && stop_->load()) throw BuildStopped();
  }
  void disarm() { stop_ = nullptr; }

 private:
  ProgressLog& log_;
  const std::atomic<bool>* stop_;
};

// The hint of a file of the pair that another program holds open.
std::string in_use_hint(const char* name) {
  return std::string(name) +
         " is in use by another program (an index browser?): close it and build again";
}

// Every name a build may have left behind, so that nothing of a killed build joins this one or
// stays for good. A commit that stopped half way is first made whole (mend_stopped_commit); both
// happen under the folder's IndexLock held exclusively, so that a search that mends the pair as
// it opens it never meets the names half cleared.
void remove_leftovers(const BuildState& state) {
  const IndexLock lock(state.options.working_dir, IndexLock::Mode::exclusive);
  mend_stopped_commit(state.options.working_dir);
  remove_quietly(state.in_dir(kTemporaryRecordTextName));
  remove_quietly(state.in_dir(kTemporaryWordIndexName));
  for (const char* parked : kParkedWordIndexNames) remove_quietly(state.in_dir(parked));
  remove_scratch_files(state.options.working_dir);
  remove_bucket_files(state.options.working_dir);
}

// A file of the pair that another program holds open could not be replaced at the commit: that
// is found now, before the scan, so that nobody waits for a build that cannot end. Under the
// folder's IndexLock, as the commit's renames are: where the host finds it out by opening the file
// for deletion (Windows), a search opening the pair at that moment would be refused.
void check_pair_replaceable(const BuildState& state) {
  const IndexLock lock(state.options.working_dir, IndexLock::Mode::exclusive);
  for (const char* name : {kRecordTextFileName, kWordIndexFileName}) {
    if (in_use_elsewhere(state.in_dir(name)))
      report_build_error(state.log, BuildErrorCode::kCreateFileFailed, in_use_hint(name));
  }
}

// Owns the files of a build in progress. Unless the build got as far as commit(), its
// destructor closes the record text file and removes the temporaries and the bucket files, so
// that a failed build leaves the working directory as it found it.
class BuildFiles {
 public:
  explicit BuildFiles(BuildState& state) : state_(state) {}
  BuildFiles(const BuildFiles&) = delete;
  BuildFiles& operator=(const BuildFiles&) = delete;

  ~BuildFiles() {
    if (committed_) return;
    state_.writer.reset();
    state_.record_text.reset();
    remove_quietly(state_.record_text_path);
    remove_quietly(state_.word_index_path);
    remove_bucket_files(state_.options.working_dir);
  }

  // Moves the finished pair over palmdex.xdb and palmdex.ydb while holding the folder's lock, so
  // that no browser opens a word index of one build with the record text of another. The word
  // index goes first, with the previous one parked until the record text file has followed;
  // when a move fails the previous pair is restored and the failure is kCreateFileFailed.
  // Anything but a file at either name (a directory, say) is kCreateFileFailed before anything
  // moves. The folder is put on the disk last.
  // Requires: both files are closed and on the disk.
  void commit() {
    const std::filesystem::path record_text = state_.in_dir(kRecordTextFileName);
    const std::filesystem::path word_index = state_.in_dir(kWordIndexFileName);
    const std::filesystem::path previous = state_.in_dir(kPreviousWordIndexName);
    {
      const IndexLock lock(state_.options.working_dir, IndexLock::Mode::exclusive);
      if (standing_at(record_text) == Standing::other ||
          standing_at(word_index) == Standing::other ||
          standing_at(previous) != Standing::nothing) {
        report_build_error(state_.log, BuildErrorCode::kCreateFileFailed);
      }
      const bool had_word_index = standing_at(word_index) == Standing::file;
      if (had_word_index && !replace_file(word_index, previous))
        report_replace_failed(kWordIndexFileName);
      bool moved = replace_file(state_.word_index_path, word_index);
      if (moved && state_.options.between_renames) state_.options.between_renames();
      moved = moved && replace_file(state_.record_text_path, record_text);
      if (!moved) {
        if (had_word_index) {
          replace_file(previous, word_index);
        } else {
          remove_quietly(word_index);
        }
        report_replace_failed(standing_at(state_.word_index_path) == Standing::nothing
                                  ? kRecordTextFileName
                                  : kWordIndexFileName);
      }
      committed_ = true;
    }
    flush_directory(state_.options.working_dir);
    remove_quietly(previous);
  }

 private:
  // kCreateFileFailed for a file of the pair that could not be replaced, with the hint when
  // another program holds it open.
  [[noreturn]] void report_replace_failed(const char* name) {
    if (in_use_elsewhere(state_.in_dir(name)))
      report_build_error(state_.log, BuildErrorCode::kCreateFileFailed, in_use_hint(name));
    report_build_error(state_.log, BuildErrorCode::kCreateFileFailed);
  }

  BuildState& state_;
  bool committed_ = false;
};

// Closes the record text file and puts it on the disk; a write that failed on the way (a full
// disk) is kCreateFileFailed, for the word index would point past what the file holds.
// `on_disk` is the outcome of a flush already started (see build); without one the file is
// flushed here.
void close_record_text(BuildState& state, std::future<bool>* on_disk) {
  state.writer.reset();
  const bool flushed = on_disk != nullptr && on_disk->valid()
                           ? on_disk->get()
                           : flush_to_disk(state.record_text.get());
  std::FILE* file = state.record_text.release();
  const bool written = std::ferror(file) == 0 && flushed;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) report_build_error(state.log, BuildErrorCode::kCreateFileFailed);
}

// Runs the build; false when another build kept the folder's build lock past the wait allowed.
bool build(BuildState& state, StoppableLog& log) {
  const BuildOptions& options = state.options;
  // Held to the last file operation: declared before everything that removes files when it goes.
  BuildLock lock;
  const BuildLockWait wait{options.wait_for_other_build, options.waiting_for_other_build,
                           options.stop};
  switch (take_build_lock(options.working_dir, wait, lock)) {
    case BuildLockOutcome::held: break;
    case BuildLockOutcome::timed_out: return false;
    case BuildLockOutcome::stopped: throw BuildStopped();
  }
  append_time(state.log, "Starttime", options);

  const Settings settings = read_settings(options.working_dir);
  state.words.min_word_length = min_word_length(settings);
  state.words.date_option = date_option_on(settings);

  state.record_text_path = state.in_dir(kTemporaryRecordTextName);
  state.word_index_path = state.in_dir(kTemporaryWordIndexName);
  remove_leftovers(state);
  BuildFiles files(state);
  check_pair_replaceable(state);

  state.record_text = create_new_file(state.record_text_path);
  if (!state.record_text) report_build_error(state.log, BuildErrorCode::kCreateFileFailed);
  std::setvbuf(state.record_text.get(), nullptr, _IOFBF, kRecordTextBuffer);
  use_from_one_thread(state.record_text.get());  // the exports' many small writes
  // A failed write ends the build at once: a runaway export must not fill the disk.
  state.writer.emplace(
      state.record_text.get(),
      [&state] { report_build_error(state.log, BuildErrorCode::kCreateFileFailed); },
      options.record_text_size_before);
  const ScanOutput scan_output{state.log, *state.writer, state.db_window, state.files_scanned};

  // With a second core the database files are exported and scanned for words on several
  // threads; without one, or when the threads cannot be had, the extraction runs after the
  // exports. Declared after `files`, so that its threads are stopped before the files of a failed
  // build are removed.
  std::optional<ParallelScan> parallel;
  if (build_threads(options) > 1) {
    try {
      const ScanTarget target{scan_output, options, state.words, state.record_text.get(),
                              state.record_text_path};
      parallel.emplace(target, build_threads(options), options.export_ahead_memory);
    } catch (const std::system_error&) {
      // No threads: one after the other.
    }
  }

  if (parallel) {
    for (const std::string& pattern : settings.patterns) parallel->scan_pattern(pattern);
  } else {
    for (const std::string& pattern : settings.patterns)
      scan_pattern(scan_output, pattern, options);
  }

  // With threads, the record text file goes to the disk while the sort runs (nothing writes it
  // any more); its outcome is looked at where the file is closed. The future waits for the flush
  // when it goes, before `files` closes the file of a failed build.
  std::future<bool> record_text_on_disk;
  WrittenBuckets buckets;
  if (parallel) {
    buckets = parallel->finish();
    parallel.reset();
    try {
      record_text_on_disk = std::async(
          std::launch::async, [file = state.record_text.get()] { return flush_to_disk(file); });
    } catch (const std::system_error&) {
      // No thread to be had: the file is flushed when it is closed.
    }
  } else {
    buckets = extract_words(state.log, state.record_text.get(), options.working_dir, state.words);
  }
  SortLimits sort_limits;
  sort_limits.workers = std::min(build_threads(options), kMaxSortThreads);
  sort_buckets(state.log, options.working_dir, state.word_index_path, buckets, sort_limits);
  close_record_text(state, &record_text_on_disk);
  log.throw_if_stopped();
  log.disarm();  // from here on the new pair is put in place whatever comes
  files.commit();

  append_time(state.log, "Endtime", options);
  append_log(state.log, "\nReady ");
  return true;
}

}  // namespace

BuildSummary run_build(ProgressLog& log, const BuildOptions& options) {
  StoppableLog stoppable(log, options.stop);
  BuildState state(stoppable, options);
  bool done = false;
  try {
    done = build(state, stoppable);
  } catch (const std::bad_alloc&) {
    // The build's files are already cleaned up; short memory ends it like any build error.
    report_build_error(log, BuildErrorCode::kOutOfMemory);
  }
  return BuildSummary{state.files_scanned, !done};
}

}  // namespace palmdex
