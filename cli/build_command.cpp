#include "cli/build_command.h"

#include <cctype>
#include <ostream>
#include <system_error>

#include "cli/search_command.h"
#include "shared/cp850.h"
#include "shared/version.h"

namespace palmdex {

namespace {

constexpr int kUsageError = 2;

// The progress log on an output stream: each piece converted to UTF-8 and flushed at once, so
// that the log grows on the terminal while the build runs.
class StreamLog : public ProgressLog {
 public:
  StreamLog(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void append(std::string_view oem_text) override {
    out_ << cp850_to_utf8(oem_text);
    out_.flush();
  }

  void diagnostic(std::string_view text) override {
    err_ << cp850_to_utf8(text) << '\n';
    err_.flush();
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
};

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
  const char c = text[0];
  if (c >= 'a' && c <= 'z') {
    letter = static_cast<char>(c - 'a' + 'A');
  } else if (c >= 'A' && c <= 'Z') {
    letter = c;
  } else {
    return false;
  }
  dir = path_from_argument(text.substr(2));
  return true;
}

}  // namespace

std::string cli_usage() {
  return "Usage: palmdex-cli [-C DIR] [--drive X=DIR]... build\n"
         "       palmdex-cli [-C DIR] search [--json] TEXT\n"
         "       palmdex-cli --help | --version\n"
         "\n"
         "Builds and searches the word index of the palmtop's databases. The settings\n"
         "palmdex.cfg, the record text file palmdex.xdb and the word index palmdex.ydb lie\n"
         "in one working directory.\n"
         "\n"
         "Commands:\n"
         "  build          Scans the database files that the settings name (without\n"
         "                 palmdex.cfg: c:\\_dat\\*.adb, *.pdb, *.ndb and *.gdb) and writes\n"
         "                 palmdex.xdb and palmdex.ydb. The progress log is printed as it\n"
         "                 grows. A failed build leaves the previous index untouched.\n"
         "                 Exit status 0 after \"Ready\", 1 after a build error.\n"
         "  search TEXT    Looks up the words that begin with TEXT and prints them with\n"
         "                 the record of the first one.\n"
         "\n"
         "Options:\n"
         "  -C DIR         Use DIR as the working directory (default: the current one).\n"
         "  --drive X=DIR  Map drive letter X of the settings' patterns to the directory\n"
         "                 DIR (relative to the current directory); may be repeated.\n"
         "                 A pattern whose drive is not mapped finds no file. Windows\n"
         "                 uses its own drive letters and ignores the map.\n"
         "  --json         (search) Print the answer as JSON.\n"
         "  -h, --help     Print this help and exit.\n"
         "  --version      Print the version and exit.\n"
         "\n"
         "Exit status 2 means the command line could not be used.\n";
}

int run_build_command(const BuildOptions& options, std::ostream& out, std::ostream& err) {
  StreamLog log(out, err);
  BuildOptions with_messages = options;
  if (!with_messages.unmapped_drive) {
    with_messages.unmapped_drive = [&err](std::string_view pattern) {
      const std::string shown = cp850_to_utf8(pattern);
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
      err << "palmdex-cli: drive " << letter << ": of pattern " << shown
          << " is not mapped (use --drive " << letter << "=DIR); no files found\n";
      err.flush();
    };
  }
  int status = 0;
  try {
    run_build(log, with_messages);
  } catch (const BuildError&) {
    status = 1;  // the log already ends with the error's message
  } catch (const std::exception& e) {
    out << '\n';
    err << "palmdex-cli: build failed: " << e.what() << '\n';
    return 1;
  }
  out << '\n';
  out.flush();
  return status;
}

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  BuildOptions options;
  std::size_t i = 0;
  bool have_dir = false;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      out << cli_usage();
      return 0;
    }
    if (arg == "--version") {
      out << "palmdex-cli " PALMDEX_VERSION "\n";
      return 0;
    }
    if (arg == "-C") {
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
        return usage_error(err, "--drive wants a drive letter, '=' and a directory, not '" +
                                    value + "'");
      }
      std::error_code error;
      const std::filesystem::path absolute = std::filesystem::absolute(dir, error);
      options.drives[letter] = error ? dir : absolute;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error(err, "unknown option '" + arg + "'");
    } else {
      break;
    }
  }
  if (i == args.size()) return usage_error(err, "no command given (build or search)");

  if (have_dir) {
    std::error_code error;
    if (!std::filesystem::is_directory(options.working_dir, error)) {
      const std::u8string shown = options.working_dir.u8string();
      return usage_error(err, "-C: '" + std::string(shown.begin(), shown.end()) +
                                  "' is not a directory");
    }
  }

  const std::string& command = args[i++];
  if (command == "build") {
    if (i != args.size()) return usage_error(err, "build takes no arguments");
    return run_build_command(options, out, err);
  }
  if (command == "search") {
    bool json = false;
    bool options_done = false;
    std::vector<std::string> texts;
    for (; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (!options_done && arg == "--json") {
        json = true;
      } else if (!options_done && arg == "--") {
        options_done = true;
      } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
        return usage_error(err, "unknown search option '" + arg + "'");
      } else {
        texts.push_back(arg);
      }
    }
    if (texts.size() != 1) {
      return usage_error(err, texts.empty() ? "search needs a TEXT"
                                            : "search takes one TEXT (quote it if it has blanks)");
    }
    // An empty TEXT is a search too: the browsers answer it as "AAAAA", the first words.
    return run_search_command(options.working_dir, texts[0], json, out, err);
  }
  return usage_error(err, "unknown command '" + command + "'");
}

}  // namespace palmdex
