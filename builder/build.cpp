#include "builder/build.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

#include "builder/bucket_files.h"
#include "builder/db_file.h"
#include "builder/dos_search.h"
#include "builder/exporters.h"
#include "builder/extract_words.h"
#include "builder/sort_buckets.h"
#include "shared/ascii.h"
#include "shared/index_entry.h"
#include "shared/settings.h"

namespace palmdex {

namespace {

// Keeps the previous word index while the new pair moves into place, so that it can be put back
// when the record text file cannot follow.
constexpr char kPreviousWordIndexName[] = "palmdex~0.ydb";

void append_time(ProgressLog& log, const char* label, const BuildOptions& options) {
  const ClockTime now = options.clock ? options.clock() : local_clock_time();
  char line[48];
  std::snprintf(line, sizeof line, "\n%s: %2d:%02d:%02d.%02d", label, now.hours, now.minutes,
                now.seconds, now.hundredths);
  append_log(log, line);
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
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

  // Moves the finished pair over palmdex.xdb and palmdex.ydb. The word index goes first, with
  // the previous one kept aside until the record text file has followed; when either move
  // fails the previous pair is restored and the failure is kCreateFileFailed.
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
      if (error) report_build_error(state_.log, BuildErrorCode::kCreateFileFailed);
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
      report_build_error(state_.log, BuildErrorCode::kCreateFileFailed);
    }
    remove_quietly(previous);
    committed_ = true;
  }

 private:
  BuildState& state_;
  bool committed_ = false;
};

// Closes the record text file; a write that failed on the way (a full disk) is kCreateFileFailed,
// for the word index would point past what the file holds.
void close_record_text(BuildState& state) {
  state.writer.reset();
  std::FILE* file = state.record_text.release();
  const bool written = std::ferror(file) == 0;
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
  BuildFiles files(state);

  state.record_text = open_file(state.record_text_path, "w+b");
  if (!state.record_text) report_build_error(state.log, BuildErrorCode::kCreateFileFailed);
  state.writer.emplace(state.record_text.get());

  for (const std::string& pattern : settings.patterns) scan_pattern(state, pattern);

  extract_words(state.log, state.record_text.get(), options.working_dir, state.words);
  sort_buckets(state.log, options.working_dir, state.word_index_path);
  close_record_text(state);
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

void scan_pattern(BuildState& state, std::string_view pattern) {
  for (const FoundFile& found : find_dos_files(pattern, state.options)) {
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
    const std::string file_name = header_file_name(found.name);

    append_log(state.log, "\nScan ");
    append_log(state.log, found.name);
    append_log(state.log, " ");

    ++state.files_scanned;
    DbFile db = db_open(state.log, found.path);
    const BlockOutput out{*state.writer, application_code, file_name, state.log};
    if (application_code == kAppointmentCode) {
      export_appointments(db, out);
    } else {
      export_database(db, out);
    }
    db_close(db);
  }
}

}  // namespace palmdex
