// The progress log and the build errors: what every stage of the build reports to.
//
// A build error is one of fourteen fixed failures, each with its number and its message. The
// stage that meets one appends "\nError: <message>" to the progress log and throws BuildError,
// which unwinds the build (removing its unfinished files on the way) to the program's edge: the
// scan dialog of palmdexw, the build command of palmdex-cli.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "shared/build_error_messages.h"

namespace palmdex {

// Where the build reports its progress: control 105 of the scan dialog in palmdexw, standard
// output in palmdex-cli. Texts are code page 850; a text that starts a new line begins with "\n".
class ProgressLog {
 public:
  virtual ~ProgressLog() = default;
  virtual void append(std::string_view oem_text) = 0;
  // The reader's type diagnostic ("Expected record type %d, got %d"). Standard output by default.
  virtual void diagnostic(std::string_view text);
  // What the user can do about the build error just logged, one line of text (no line end): by
  // default a line of the log; palmdex-cli puts it on its error stream.
  virtual void hint(std::string_view text);
};

inline void append_log(ProgressLog& log, std::string_view text) { log.append(text); }

// The exporters and the extraction log a progress mark ". " once every this many records or
// blocks.
inline constexpr int kProgressMarkEvery = 30;

// The build errors. The number of each is fixed (the log's message table in build_error.cpp is
// indexed by it, and the tests and programs name errors by it).
enum class BuildErrorCode : int {
  kOpenFileFailed = 0,       // a database file cannot be opened for reading
  kCreateFileFailed = 1,     // a file of the build cannot be created, written or moved into place
  kOutOfMemory = 2,          // a database file's buffers or the extraction's buffers
  kReadSignatureFailed = 3,  // fewer than 4 signature bytes
  kSignatureMismatch = 4,    // the signature is not "hcD" and a zero byte
  kReadRecordHeaderFailed = 5,  // a record header cut short
  kReadRecordFailed = 6,        // a record cut short, or shorter than its own header
  kMissingLookupTable = 7,      // the header record's lookup offset is 0
  kSeekToLookupFailed = 8,  // the lookup record (or, for appointments, the start) cannot be reached
  kReadTypeFirstFailed = 9,  // fewer than 64 type-first bytes behind the lookup record
  kNoFieldDefinitions = 10,  // no field definition counted
  kOutOfMemoryForFieldDefinitions = 11,
  kOutOfMemoryForLinkDefinitions = 12,
  kOutOfMemoryForSort = 13,
};
inline constexpr std::size_t kBuildErrorCount = PALMDEX_BUILD_ERROR_COUNT;

// The fixed message of a build error ("Open file failed", ...), typos included: the log and the
// tests that read it depend on the exact text.
std::string_view build_error_message(BuildErrorCode code);

// The message of build error `number`; "Unknown build error" for a number outside 0..13.
std::string_view build_error_message(int number);

// One build error, thrown by report_build_error and caught at the program's edge.
class BuildError : public std::runtime_error {
 public:
  explicit BuildError(BuildErrorCode code);
  BuildErrorCode code() const { return code_; }
  int number() const { return static_cast<int>(code_); }

 private:
  BuildErrorCode code_;
};

// Appends "\nError: " and the message to the log, then throws BuildError(code).
[[noreturn]] void report_build_error(ProgressLog& log, BuildErrorCode code);

// The same, with a hint (ProgressLog::hint) after the message: what stood in the way and what to
// do about it.
[[noreturn]] void report_build_error(ProgressLog& log, BuildErrorCode code, std::string_view hint);

// Thrown when the caller asked a build to stop (BuildOptions::stop). It unwinds the build as a
// build error does, with the same cleaning up, but it is no build error: nothing is logged.
class BuildStopped : public std::runtime_error {
 public:
  BuildStopped() : std::runtime_error("the build was stopped") {}
};

}  // namespace palmdex
