// palmdex-cli: the command line, and its build command.
//
//   palmdex-cli [-C DIR] [--drive X=DIR]... build
//   palmdex-cli [-C DIR] search [--json] TEXT
//   palmdex-cli --help | --version
//
// Exit status: 0 on success, 1 after a build error (or a failed search), 2 for a command line
// that cannot be used (the message and a hint go to the error stream).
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
// flushed after every piece), then a line end. The reader's type diagnostics and the patterns
// whose drive is not mapped go to `err`. Returns 0 after "Ready ", 1 after a build error.
int run_build_command(const BuildOptions& options, std::ostream& out, std::ostream& err);

}  // namespace palmdex
