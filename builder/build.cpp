#include "builder/build.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "builder/db_file.h"
#include "builder/dos_search.h"
#include "builder/exporters.h"
#include "builder/extract_words.h"
#include "builder/sort_buckets.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/settings.h"

namespace palmdex {

namespace {

constexpr const char* kBuildErrorMessages[] = {
    "Open file failed",
    "Create file failed",
    "Out of memory",
    "Database read signature failed",
    "Database signature mismatch",
    "Read record header failed",
    "Read record failed",
    "Missing loopkup table. Database not closed ?",
    "Seek to lookup failed",
    "Read typefirst failed",
    "No field definitions found",
    "Out of memory for fielddef table",
    "Out of memory for linkdef table",
    "Out of memory for sort",
};
constexpr int kBuildErrorCount = static_cast<int>(std::size(kBuildErrorMessages));

constexpr int kMinWordLengthLine = 8;
constexpr int kMinWordLengthKind = 4;
constexpr int kDateOptionLine = 9;
constexpr int kDateOptionKind = 5;

// The eight patterns in scan order, as (default kind, settings line).
constexpr int kScanOrder[kPatternCount][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3},
                                              {0, 4}, {1, 5}, {2, 6}, {3, 7}};

void append_time(ProgressLog& log, const char* label, const BuildOptions& options) {
  const ClockTime now = options.clock ? options.clock() : local_clock_time();
  char line[48];
  std::snprintf(line, sizeof line, "\n%s: %2d:%02d:%02d.%02d", label, now.hours, now.minutes,
                now.seconds, now.hundredths);
  append_log(log, line);
}

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void remove_quietly(const std::filesystem::path& path) { remove_unless_directory(path); }

void remove_bucket_files(const BuildState& state) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char name[] = {letter, '.', 'y', 'd', 'b', '\0'};
    remove_quietly(state.in_dir(name));
  }
}

bool is_run_file_name(const std::string& name) {
  const std::string_view prefix = kRunFilePrefix;
  const std::string_view suffix = kRunFileSuffix;
  return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
         name.ends_with(suffix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                     name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                     [](char c) { return c >= '0' && c <= '9'; });
}

void remove_run_files(const BuildState& state) {
  std::error_code error;
  std::vector<std::filesystem::path> found;
  for (std::filesystem::directory_iterator it(state.options.working_dir, error), end;
       !error && it != end; it.increment(error)) {
    if (is_run_file_name(it->path().filename().string())) found.push_back(it->path());
  }
  for (const auto& path : found) remove_quietly(path);
}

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
  remove_run_files(state);
  remove_bucket_files(state);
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
    remove_bucket_files(state_);
  }

  // Moves the finished pair over palmdex.xdb and palmdex.ydb while holding the folder's lock, so
  // that no browser opens a word index of one build with the record text of another. The word
  // index goes first, with the previous one parked until the record text file has followed;
  // when a move fails the previous pair is restored and the failure is build error 1. Anything
  // but a file at either name (a directory, say) is build error 1 before anything moves. The
  // folder is put on the disk last.
  // Requires: both files are closed and on the disk.
  void commit() {
    const std::filesystem::path record_text = state_.in_dir(kRecordTextFileName);
    const std::filesystem::path word_index = state_.in_dir(kWordIndexFileName);
    const std::filesystem::path previous = state_.in_dir(kPreviousWordIndexName);
    {
      const IndexLock lock(state_.options.working_dir, IndexLock::Mode::exclusive);
      if (what_stands_at(record_text) == 'x' || what_stands_at(word_index) == 'x' ||
          what_stands_at(previous) != '-') {
        report_build_error(state_.log, 1);
      }
      const bool had_word_index = what_stands_at(word_index) == 'f';
      if (had_word_index && !replace_file(word_index, previous)) report_build_error(state_.log, 1);
      bool moved = replace_file(state_.word_index_path, word_index);
      if (moved && state_.options.between_renames) state_.options.between_renames();
      moved = moved && replace_file(state_.record_text_path, record_text);
      if (!moved) {
        if (had_word_index) {
          replace_file(previous, word_index);
        } else {
          remove_quietly(word_index);
        }
        report_build_error(state_.log, 1);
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
// disk) is build error 1, for the word index would point past what the file holds.
void close_record_text(BuildState& state) {
  state.writer.reset();
  std::FILE* file = state.record_text.release();
  const bool written = std::ferror(file) == 0 && flush_to_disk(file);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) report_build_error(state.log, 1);
}

void build(BuildState& state) {
  const BuildOptions& options = state.options;
  append_time(state.log, "Starttime", options);

  const long min_word_length =
      leading_number(read_setting(options.working_dir, kMinWordLengthLine, kMinWordLengthKind));
  // No upper bound applies (a number beyond every word's length indexes nothing); the cap only
  // keeps a huge number within an int.
  state.min_word_length =
      min_word_length < 2
          ? 3
          : static_cast<int>(std::min<long>(min_word_length, std::numeric_limits<int>::max()));
  state.date_option =
      leading_number(read_setting(options.working_dir, kDateOptionLine, kDateOptionKind)) != 0;

  state.record_text_path = state.in_dir(kTemporaryRecordTextName);
  state.word_index_path = state.in_dir(kTemporaryWordIndexName);
  remove_leftovers(state);
  BuildFiles files(state);

  state.record_text = create_new_file(state.record_text_path);
  if (!state.record_text) report_build_error(state.log, 1);
  // A failed write ends the build at once: a runaway export must not fill the disk.
  state.writer.emplace(state.record_text.get(), [&state] { report_build_error(state.log, 1); },
                       options.record_text_size_before);

  for (const auto& [kind, line] : kScanOrder) scan_pattern(state, kind, line);

  extract_words(state);
  sort_buckets(state);
  close_record_text(state);
  files.commit();

  append_time(state.log, "Endtime", options);
  append_log(state.log, "\nReady ");
}

}  // namespace

void ProgressLog::diagnostic(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

BuildError::BuildError(int number)
    : std::runtime_error(std::string(build_error_message(number))), number_(number) {}

std::string_view build_error_message(int number) {
  if (number < 0 || number >= kBuildErrorCount) return "Unknown build error";
  return kBuildErrorMessages[number];
}

void report_build_error(ProgressLog& log, int number) {
  append_log(log, "\nError: ");
  append_log(log, build_error_message(number));
  throw BuildError(number);
}

BuildSummary run_build(ProgressLog& log, const BuildOptions& options) {
  BuildState state(log, options);
  try {
    build(state);
  } catch (const std::bad_alloc&) {
    // The build's files are already cleaned up; short memory ends it like any build error.
    report_build_error(log, 2);
  }
  return BuildSummary{state.files_scanned};
}

void scan_pattern(BuildState& state, int default_kind, int line) {
  const std::string pattern = read_setting(state.options.working_dir, line, default_kind);
  for (const FoundFile& found : find_dos_files(pattern, state.options)) {
    const std::string_view extension = name_extension(found.name);
    const char first = extension.empty() ? '\0' : upper_ascii(extension[0]);
    if (first == 'X' || first == 'Y') continue;  // the builder's own files
    switch (first) {
      case 'A': state.application_code = kAppointmentCode; break;
      case 'P': state.application_code = kPhoneBookCode; break;
      case 'N': state.application_code = kNoteTakerCode; break;
      default: state.application_code = kDatabaseCode; break;
    }
    state.file_name = header_file_name(found.name);

    append_log(state.log, "\nScan ");
    append_log(state.log, found.name);
    append_log(state.log, " ");

    ++state.files_scanned;
    DbFile db = db_open(state.log, found.path);
    if (state.application_code == kAppointmentCode) {
      export_appointments(state, db);
    } else {
      export_database(state, db);
    }
    db_close(db);
  }
}

}  // namespace palmdex
