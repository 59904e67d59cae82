/*
 * Turns build error codes into fixed messages and reports them through the progress log. Log line
 * and exception text come from the same table lookup, so they agree. Both reporters throw last, so
 * a caught BuildError is already logged.
 */
#include "builder/build_error.h"

#include <array>
#include <cstdio>
#include <string>

#include "shared/build_error_messages.h"

namespace palmdex {

namespace {

// Indexed by BuildErrorCode.
constexpr std::array<std::string_view, kBuildErrorCount> kBuildErrorMessages =
    PALMDEX_BUILD_ERROR_MESSAGES;
static_assert(static_cast<std::size_t>(BuildErrorCode::kOutOfMemoryForSort) + 1 ==
              kBuildErrorCount);

}  // namespace

void ProgressLog::diagnostic(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A text without a line end could otherwise sit in the buffer of stdout.
  std::fflush(stdout);
}

std::string_view build_error_message(BuildErrorCode code) {
  // The cast picks the int overload; without it this function would call itself forever.
  return build_error_message(static_cast<int>(code));
}

std::string_view build_error_message(int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= kBuildErrorCount)
    return "Unknown build error";
  return kBuildErrorMessages[static_cast<std::size_t>(number)];
}

BuildError::BuildError(BuildErrorCode code)
    : std::runtime_error(std::string(build_error_message(code))), code_(code) {}

void ProgressLog::hint(std::string_view text) {
  append("\n");
  append(text);
}

void report_build_error(ProgressLog& log, BuildErrorCode code) {
  // An append may throw too: after a stop, StoppableLog's BuildStopped leaves here instead of
  // BuildError.
  append_log(log, "\nError: ");
  append_log(log, build_error_message(code));
  throw BuildError(code);
}

void report_build_error(ProgressLog& log, BuildErrorCode code, std::string_view hint) {
  append_log(log, "\nError: ");
  append_log(log, build_error_message(code));
  log.hint(hint);
  throw BuildError(code);
}

}  // namespace palmdex
