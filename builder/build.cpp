#include "builder/build.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <new>
#include <system_error>

#include "builder/db_file.h"
#include "builder/dos_search.h"
#include "builder/exporters.h"
#include "builder/extract_words.h"
#include "builder/sort_buckets.h"
#include "shared/index_entry.h"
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

// Keeps the previous word index while the new pair moves into place, so that it can be put back
// when the record text file cannot follow.
constexpr char kPreviousWordIndexName[] = "palmdex~0.ydb";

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

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void remove_bucket_files(const BuildState& state) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char name[] = {letter, '.', 'y', 'd', 'b', '\0'};
    remove_quietly(state.in_dir(name));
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
    remove_bucket_files(state_);
  }

  // Moves the finished pair over palmdex.xdb and palmdex.ydb. The word index goes first, with
  // the previous one kept aside until the record text file has followed; when either move
  // fails the previous pair is restored and the failure is build error 1.
  // Requires: the record text file is closed.
  void commit() {
    const std::filesystem::path record_text = state_.in_dir(kRecordTextFileName);
    const std::filesystem::path word_index = state_.in_dir(kWordIndexFileName);
    const std::filesystem::path previous = state_.in_dir(kPreviousWordIndexName);
    std::error_code error;
    remove_quietly(previous);
    const bool had_word_index = std::filesystem::exists(word_index, error);
    if (had_word_index) {
      std::filesystem::rename(word_index, previous, error);
      if (error) report_build_error(state_.log, 1);
    }
    std::filesystem::rename(state_.word_index_path, word_index, error);
    if (!error) std::filesystem::rename(state_.record_text_path, record_text, error);
    if (error) {
      std::error_code ignored;
      if (had_word_index) {
        std::filesystem::rename(previous, word_index, ignored);
      } else {
        std::filesystem::remove(word_index, ignored);
      }
      report_build_error(state_.log, 1);
    }
    remove_quietly(previous);
    committed_ = true;
  }

 private:
  BuildState& state_;
  bool committed_ = false;
};

// Closes the record text file; a write that failed on the way (a full disk) is build error 1,
// for the word index would point past what the file holds.
void close_record_text(BuildState& state) {
  state.writer.reset();
  std::FILE* file = state.record_text.release();
  const bool written = std::ferror(file) == 0;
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
  BuildFiles files(state);
  // Buckets left by a build that was killed would join this index.
  remove_bucket_files(state);

  state.record_text = open_file(state.record_text_path, "w+b");
  if (!state.record_text) report_build_error(state.log, 1);
  state.writer.emplace(state.record_text.get());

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
