#include "cli/build_command.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/search_command.h"
#include "cli/stop_signals.h"
#include "shared/ascii.h"
#include "shared/cp850.h"
#include "shared/version.h"

namespace palmdex {

namespace {

constexpr int kUsageError = 2;

// The progress log on an output stream: each piece converted to UTF-8 and flushed at once, so
// that the log grows on the terminal while the build runs. Warnings go to the error stream as
// whole lines: a log line still open on the output is ended first, so that on a terminal a
// warning never runs into it, and the line end that the next piece of the log begins with is
// then left out (the log reads the same, line for line).
class StreamLog : public ProgressLog {
 public:
  StreamLog(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void append(std::string_view oem_text) override {
    if (oem_text.empty()) return;
    if (line_ended_early_ && oem_text.front() == '\n') oem_text.remove_prefix(1);
    line_ended_early_ = false;
    if (oem_text.empty()) return;
    out_ << cp850_to_utf8(oem_text);
    out_.flush();
    line_open_ = oem_text.back() != '\n';
  }

  void diagnostic(std::string_view text) override { warn(cp850_to_utf8(text)); }

  void hint(std::string_view text) override { warn("palmdex-cli: " + cp850_to_utf8(text)); }

  // One line (UTF-8, without its line end) on the error stream.
  void warn(const std::string& line) {
    if (line_open_) {
      out_ << '\n';
      out_.flush();
      line_open_ = false;
      line_ended_early_ = true;
    }
    err_ << line << '\n';
    err_.flush();
  }

  // Ends the log's last line.
  void finish() {
    if (line_open_) out_ << '\n';
    line_open_ = false;
    out_.flush();
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool line_open_ = false;         // the output's last character is not a line end
  bool line_ended_early_ = false;  // warn() ended the output's line
};

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A folder as a message shows it: normalised, without a trailing separator.
std::string folder_shown(const std::filesystem::path& folder) {
  std::filesystem::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return utf8_of(normal);
}

int usage_error(std::ostream& err, const std::string& message) {
  err << "palmdex-cli: " << message << "\n"
      << "Try 'palmdex-cli --help' for more information.\n";
  return kUsageError;
}

// A command-line argument as a path. Arguments come in the host's narrow encoding (UTF-8 on
// POSIX hosts, the ANSI code page on Windows), which is the encoding a path takes from a
// std::string; read as UTF-8, an ANSI name such as "caf\xE9" would not even convert.
std::filesystem::path path_from_argument(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

// "X=DIR" of --drive: the upper-case letter and the directory; false when malformed.
bool parse_drive(std::string_view text, char& letter, std::filesystem::path& dir) {
  if (text.size() < 3 || text[1] != '=') return false;
  if (!is_ascii_letter(text[0])) return false;
  letter = ascii_upper(text[0]);
  dir = path_from_argument(text.substr(2));
  return true;
}

// "SECONDS" of --wait: a whole number of seconds from 0 to a day.
std::optional<std::chrono::milliseconds> parse_seconds(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  long seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds > 86400) return std::nullopt;
  return std::chrono::milliseconds(seconds * 1000);
}

}  // namespace

std::string cli_usage() {
  return "Usage: palmdex-cli [-C DIR] [--drive X=DIR]... [--wait SECONDS] build\n"
         "       palmdex-cli [-C DIR] search [--json] [--all] TEXT\n"
         "       palmdex-cli --help | --version\n"
         "\n"
         "Builds and searches the word index of the palmtop's databases. The settings\n"
         "palmdex.cfg, the record text file palmdex.xdb and the word index palmdex.ydb lie\n"
         "in one working directory. Options may stand before or after the command.\n"
         "\n"
         "Commands:\n"
         "  build          Scans the database files that the settings name (without\n"
         "                 palmdex.cfg: c:\\_dat\\*.adb, *.pdb, *.ndb and *.gdb) and writes\n"
         "                 palmdex.xdb and palmdex.ydb. The progress log is printed as it\n"
         "                 grows; a pattern that finds no file, and a build that found no\n"
         "                 file at all (its index is empty), are reported on stderr.\n"
         "                 A failed build leaves the previous index untouched.\n"
         "                 Exit status 0 after \"Ready\", 1 after a build error.\n"
         "                 One build at a time writes in a folder: a second one waits\n"
         "                 for the first to end (see --wait). SIGINT, SIGTERM and SIGHUP\n"
         "                 (Ctrl+C, Ctrl+Break, closing the console) stop it cleanly:\n"
         "                 no temporary file stays, the index is the previous one (or the\n"
         "                 new one, complete, when it was already being put in place),\n"
         "                 and the exit status is 128 + the signal's number.\n"
         "  search TEXT    Looks up the words that begin with TEXT (an accented letter\n"
         "                 matches the plain capital the index holds it as) and prints the\n"
         "                 nine words around one that does, \"=>\" before it, and its\n"
         "                 record; says so when no word begins with TEXT. Exit status 0.\n"
         "\n"
         "Options:\n"
         "  -C DIR         Use DIR as the working directory (default: the current one).\n"
         "  --drive X=DIR  Map drive letter X of the settings' patterns to the directory\n"
         "                 DIR (relative to the current directory); may be repeated.\n"
         "                 A pattern whose drive is not mapped finds no file. Windows\n"
         "                 uses its own drive letters and ignores the map.\n"
         "  --wait SECONDS (build) Wait at most SECONDS (0: not at all) for another\n"
         "                 build in the same directory to end; then give up, changing\n"
         "                 nothing, with exit status 1. Without it the build waits as long\n"
         "                 as the other one runs.\n"
         "  --json         (search) Print the answer as JSON, with the key \"found\".\n"
         "  --all          (search) Print every entry whose word begins with TEXT, one per\n"
         "                 line in index order: word, date (appointments), application,\n"
         "                 file and title, separated by tabs; with --json one object per\n"
         "                 line with the keys position, word, date, application, file and\n"
         "                 title. Lines are printed as the index is read.\n"
         "  -h, --help     Print this help and exit.\n"
         "  --version      Print the version and exit.\n"
         "\n"
         "Exit status 2 means the command line could not be used; a search without an\n"
         "index in DIR ends with status 1.\n";
}

int run_build_command(const BuildOptions& options, std::ostream& out, std::ostream& err) {
  StreamLog log(out, err);
  BuildOptions with_messages = options;
  std::error_code absolute_error;
  const std::filesystem::path absolute_dir =
      std::filesystem::absolute(options.working_dir, absolute_error);
  const std::string dir_shown = folder_shown(absolute_error ? options.working_dir : absolute_dir);
  if (!with_messages.waiting_for_other_build) {
    with_messages.waiting_for_other_build = [&log, &dir_shown] {
      log.warn("palmdex-cli: another build is running in " + dir_shown + "; waiting for it to end");
    };
  }
  // Signals stop the build (and end the program with 128 + the signal) only after it cleaned
  // up; a caller that brings its own stop flag handles them itself.
  std::optional<StopSignals> signals;
  if (with_messages.stop == nullptr) {
    signals.emplace();
    with_messages.stop = signals->flag();
  }
  const auto stop_status = [&signals]() -> int {
    return signals && signals->signal_number() != 0 ? 128 + signals->signal_number() : 0;
  };
  if (!with_messages.unmapped_drive) {
    with_messages.unmapped_drive = [&log](std::string_view pattern) {
      const std::string shown = cp850_to_utf8(pattern);
      const char letter = ascii_upper(shown[0]);
      log.warn(std::string("palmdex-cli: drive ") + letter + ": of pattern " + shown +
               " is not mapped (use --drive " + letter + "=DIR); no files found");
    };
  }
  if (!with_messages.no_file_found) {
    with_messages.no_file_found = [&log](std::string_view pattern,
                                         const std::filesystem::path& folder) {
      log.warn("palmdex-cli: pattern " + cp850_to_utf8(pattern) + " found no file in " +
               folder_shown(folder));
    };
  }
  int status = 0;
  BuildSummary summary;
  try {
    summary = run_build(log, with_messages);
  } catch (const BuildError&) {
    status = 1;  // the log already ends with the error's message
  } catch (const BuildStopped&) {
    log.finish();
    err << "palmdex-cli: the build was stopped; the index in " << dir_shown
        << " is as it was before\n";
    err.flush();
    return stop_status() != 0 ? stop_status() : 1;
  } catch (const std::exception& e) {
    log.finish();
    err << "palmdex-cli: build failed: " << e.what() << '\n';
    return 1;
  }
  log.finish();
  if (summary.other_build_running) {
    err << "palmdex-cli: another build is still running in " << dir_shown
        << "; nothing was changed (build again once it has ended)\n";
    err.flush();
    return 1;
  }
  // A signal that came once the commit had begun: the new pair is in place, and the program
  // still ends as the signal asked.
  if (stop_status() != 0) return stop_status();
  if (status == 0 && summary.files_scanned == 0) {
    err << "palmdex-cli: no database file was found, so the index in " << dir_shown
        << " is now empty; check the patterns of palmdex.cfg and the --drive mappings\n";
    err.flush();
  }
  return status;
}

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  BuildOptions options;
  bool have_dir = false;
  SearchOptions search;
  bool search_option_given = false;
  bool build_option_given = false;
  bool options_done = false;
  std::vector<std::string> words;  // the command and its arguments
  // Options are taken wherever they stand; "--" makes every later argument a word.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      out << cli_usage();
      return 0;
    } else if (arg == "--version") {
      out << "palmdex-cli " PALMDEX_VERSION "\n";
      return 0;
    } else if (arg == "-C") {
      if (i + 1 == args.size()) return usage_error(err, "option -C needs a directory");
      options.working_dir = path_from_argument(args[++i]);
      have_dir = true;
    } else if (arg == "--drive" || arg.rfind("--drive=", 0) == 0) {
      std::string value;
      if (arg == "--drive") {
        if (i + 1 == args.size()) return usage_error(err, "option --drive needs X=DIR");
        value = args[++i];
      } else {
        value = arg.substr(8);
      }
      char letter = 0;
      std::filesystem::path dir;
      if (!parse_drive(value, letter, dir)) {
        return usage_error(
            err, "--drive wants a drive letter, '=' and a directory, not '" + value + "'");
      }
      std::error_code error;
      const std::filesystem::path absolute = std::filesystem::absolute(dir, error);
      options.drives[letter] = error ? dir : absolute;
    } else if (arg == "--wait" || arg.rfind("--wait=", 0) == 0) {
      std::string value;
      if (arg == "--wait") {
        if (i + 1 == args.size()) return usage_error(err, "option --wait needs SECONDS");
        value = args[++i];
      } else {
        value = arg.substr(7);
      }
      const std::optional<std::chrono::milliseconds> wait = parse_seconds(value);
      if (!wait) return usage_error(err, "--wait wants a number of seconds, not '" + value + "'");
      options.wait_for_other_build = wait;
      build_option_given = true;
    } else if (arg == "--json") {
      search.json = true;
      search_option_given = true;
    } else if (arg == "--all") {
      search.all = true;
      search_option_given = true;
    } else {
      return usage_error(err, "unknown option '" + arg + "'");
    }
  }
  if (words.empty()) return usage_error(err, "no command given (build or search)");

  if (have_dir) {
    std::error_code error;
    if (!std::filesystem::is_directory(options.working_dir, error)) {
      return usage_error(err, "-C: '" + utf8_of(options.working_dir) + "' is not a directory");
    }
  }

  const std::string& command = words[0];
  if (command == "build") {
    if (words.size() != 1) return usage_error(err, "build takes no arguments");
    if (search_option_given) return usage_error(err, "--json and --all are options of search");
    return run_build_command(options, out, err);
  }
  if (build_option_given) return usage_error(err, "--wait is an option of build");
  if (command == "search") {
    if (words.size() != 2) {
      return usage_error(err, words.size() == 1
                                  ? "search needs a TEXT"
                                  : "search takes one TEXT (quote it if it has blanks)");
    }
    // An empty TEXT is a search too: the browsers answer it as "AAAAA", the first words.
    return run_search_command(options.working_dir, search_text_from_argument(words[1]), search, out,
                              err);
  }
  return usage_error(err, "unknown command '" + command + "'");
}

}  // namespace palmdex
