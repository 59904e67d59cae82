// palmdex-cli: the command line, and its build command.
//
//   palmdex-cli [-C DIR] [--drive X=DIR]... [--wait SECONDS] build
//   palmdex-cli [-C DIR] search [--json] [--all] TEXT
//   palmdex-cli --help | --version
//
// Options may stand before or after the command ("palmdex-cli --json search key"); after "--"
// every argument is a word (a TEXT that begins with '-').
//
// Exit status: 0 on success, 1 after a build error (or a failed search, or a build that gave up
// waiting for another), 128 + the signal's number for a build stopped by a signal, 2 for a
// command line that cannot be used (the message and a hint go to the error stream).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "builder/build.h"

namespace palmdex {

// The text that --help prints: every command and option.
std::string cli_usage();

// Runs palmdex-cli with its arguments (without the program's own name), writing what it prints
// to `out` and `err`. Returns the exit status.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Runs a build with `options` and prints its progress log to `out` as it grows (in UTF-8,
// flushed after every piece), then a line end. The reader's type diagnostics, the patterns whose
// drive is not mapped, the patterns that found no file (with the host folder they looked in) and,
// after a build that found no file at all, the news that the index is now empty go to `err`, a
// line each, and so do the hint of a build error (a file held open by a browser), the news that
// the build waits for another build of the folder, and that it gave up waiting. Unless
// options.stop is set, SIGINT, SIGTERM and SIGHUP (Windows: Ctrl+C, Ctrl+Break, closing the
// console) stop the build cleanly while it runs (StopSignals). Returns 0 after "Ready ", 1 after a
// build error or when another build kept the folder past options.wait_for_other_build, and
// 128 + the signal's number after a signal.
int run_build_command(const BuildOptions& options, std::ostream& out, std::ostream& err);

}  // namespace palmdex
