#include "builder/build.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/db_file.h"
#include "builder/dos_search.h"
#include "builder/entry_files.h"
#include "builder/exporters.h"
#include "builder/extract_words.h"
#include "builder/one_thread_stream.h"
#include "builder/parallel_scan.h"
#include "builder/sort_buckets.h"
#include "shared/ascii.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/settings.h"

namespace palmdex {

namespace {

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

// What is at `path`, without following a link: 'f' a file or a link (a rename replaces the
// link, never what it points to), '-' nothing, 'x' anything else (a directory, a FIFO, ...).
char what_stands_at(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  switch (status.type()) {
    case std::filesystem::file_type::not_found: return '-';
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::symlink: return 'f';
    default: return error ? '-' : 'x';
  }
}

// A commit that stopped half way (the program was killed, the power failed) left the previous
// word index parked. Puts the pair together again: the parked index goes back when the new one
// never took its place; when the new one did, the new record text file follows it (it was on
// the disk before the first rename).
void finish_stopped_commit(const BuildState& state) {
  const std::filesystem::path previous = state.in_dir(kPreviousWordIndexName);
  if (what_stands_at(previous) != 'f') return;
  const IndexLock lock(state.options.working_dir, IndexLock::Mode::exclusive);
  const std::filesystem::path word_index = state.in_dir(kWordIndexFileName);
  const std::filesystem::path new_record_text = state.in_dir(kTemporaryRecordTextName);
  if (what_stands_at(word_index) == '-') {
    replace_file(previous, word_index);
  } else if (what_stands_at(state.in_dir(kTemporaryWordIndexName)) == '-' &&
             what_stands_at(new_record_text) == 'f') {
    replace_file(new_record_text, state.in_dir(kRecordTextFileName));
  }
}

// Every name a build may have left behind, so that nothing of a killed build joins this one or
// stays for good.
void remove_leftovers(const BuildState& state) {
  finish_stopped_commit(state);
  remove_quietly(state.in_dir(kTemporaryRecordTextName));
  remove_quietly(state.in_dir(kTemporaryWordIndexName));
  remove_quietly(state.in_dir(kPreviousWordIndexName));
  remove_scratch_files(state.options.working_dir);
  remove_bucket_files(state.options.working_dir);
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
      if (what_stands_at(record_text) == 'x' || what_stands_at(word_index) == 'x' ||
          what_stands_at(previous) != '-') {
        report_build_error(state_.log, BuildErrorCode::kCreateFileFailed);
      }
      const bool had_word_index = what_stands_at(word_index) == 'f';
      if (had_word_index && !replace_file(word_index, previous))
        report_build_error(state_.log, BuildErrorCode::kCreateFileFailed);
      bool moved = replace_file(state_.word_index_path, word_index);
      if (moved && state_.options.between_renames) state_.options.between_renames();
      moved = moved && replace_file(state_.record_text_path, record_text);
      if (!moved) {
        if (had_word_index) {
          replace_file(previous, word_index);
        } else {
          remove_quietly(word_index);
        }
        report_build_error(state_.log, BuildErrorCode::kCreateFileFailed);
      }
      committed_ = true;
    }
    flush_directory(state_.options.working_dir);
    remove_quietly(previous);
  }

 private:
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

void build(BuildState& state) {
  const BuildOptions& options = state.options;
  append_time(state.log, "Starttime", options);

  const Settings settings = read_settings(options.working_dir);
  state.words.min_word_length = min_word_length(settings);
  state.words.date_option = date_option_on(settings);

  state.record_text_path = state.in_dir(kTemporaryRecordTextName);
  state.word_index_path = state.in_dir(kTemporaryWordIndexName);
  remove_leftovers(state);
  BuildFiles files(state);

  state.record_text = create_new_file(state.record_text_path);
  if (!state.record_text) report_build_error(state.log, BuildErrorCode::kCreateFileFailed);
  std::setvbuf(state.record_text.get(), nullptr, _IOFBF, kRecordTextBuffer);
  use_from_one_thread(state.record_text.get());  // the exports' many small writes
  // A failed write ends the build at once: a runaway export must not fill the disk.
  state.writer.emplace(
      state.record_text.get(),
      [&state] { report_build_error(state.log, BuildErrorCode::kCreateFileFailed); },
      options.record_text_size_before);

  // With a second core the database files are exported and scanned for words on several
  // threads; without one, or when the threads cannot be had, the extraction runs after the
  // exports. Declared after `files`, so that its threads are stopped before the files of a failed
  // build are removed.
  std::optional<ParallelScan> parallel;
  if (build_threads(options) > 1) {
    try {
      parallel.emplace(state, build_threads(options), options.export_ahead_memory);
    } catch (const std::system_error&) {
      // No threads: one after the other.
    }
  }

  if (parallel) {
    for (const std::string& pattern : settings.patterns) parallel->scan_pattern(pattern);
  } else {
    for (const std::string& pattern : settings.patterns) scan_pattern(state, pattern);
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
  files.commit();

  append_time(state.log, "Endtime", options);
  append_log(state.log, "\nReady ");
}

}  // namespace

BuildSummary run_build(ProgressLog& log, const BuildOptions& options) {
  BuildState state(log, options);
  try {
    build(state);
  } catch (const std::bad_alloc&) {
    // The build's files are already cleaned up; short memory ends it like any build error.
    report_build_error(log, BuildErrorCode::kOutOfMemory);
  }
  return BuildSummary{state.files_scanned};
}

std::vector<ScanFile> scan_files(ProgressLog& log, std::string_view pattern,
                                 const BuildOptions& options) {
  std::vector<ScanFile> files;
  for (const FoundFile& found : find_dos_files(log, pattern, options)) {
    const std::string_view extension = name_extension(found.name);
    const char first = extension.empty() ? '\0' : ascii_upper(extension[0]);
    if (first == 'X' || first == 'Y') continue;  // the builder's own files
    char application_code = kDatabaseCode;
    switch (first) {
      case 'A': application_code = kAppointmentCode; break;
      case 'P': application_code = kPhoneBookCode; break;
      case 'N': application_code = kNoteTakerCode; break;
      default: break;
    }
    files.push_back({found.name, found.path, application_code, header_file_name(found.name)});
  }
  return files;
}

void export_file(ProgressLog& log, const ScanFile& file, RecordTextWriter& writer,
                 PageBuffer* window) {
  DbFile db = db_open(log, file.path, window != nullptr ? std::move(*window) : PageBuffer());
  const BlockOutput out{writer, file.application_code, file.header_name, log};
  if (file.application_code == kAppointmentCode) {
    export_appointments(db, out);
  } else {
    export_database(db, out);
  }
  db_close(db, window);
}

void begin_file(BuildState& state, const ScanFile& file) {
  append_log(state.log, "\nScan ");
  append_log(state.log, file.found_name);
  append_log(state.log, " ");
  ++state.files_scanned;
}

void scan_pattern(BuildState& state, std::string_view pattern) {
  for (const ScanFile& file : scan_files(state.log, pattern, state.options)) {
    begin_file(state, file);
    export_file(state.log, file, *state.writer, &state.db_window);
  }
}

}  // namespace palmdex
