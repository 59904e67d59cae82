// The program's edge for the signals that ask a build to stop: SIGINT, SIGTERM and SIGHUP on
// POSIX hosts; Ctrl+C, Ctrl+Break and closing the console on Windows. While a StopSignals lives
// they no longer end the program at once: the first one sets the flag that the build looks at
// (BuildOptions::stop) and is kept, so that the build cleans up and the program then ends with
// 128 + its number. The handling the program had before comes back when it goes.
//
// The handlers' flag and number live here, at the edge, in the host part (posix/ or win32/):
// the library keeps no such state. One StopSignals at a time per program.
#pragma once

#include <atomic>

namespace palmdex {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set by the first signal; for BuildOptions::stop.
  const std::atomic<bool>* flag() const;
  // The signal's number (SIGINT 2, SIGTERM 15, SIGHUP 1; on Windows Ctrl+C 2, Ctrl+Break 21,
  // closing the console 1), 0 while none came.
  int signal_number() const;
};

}  // namespace palmdex
