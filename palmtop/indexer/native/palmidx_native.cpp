// palmidx-native: the palmtop's index build (the C89 code of PALMIDX.COM) over the host's files,
// for the tests that run it beside palmdex-cli. Not installed.
//
//   palmidx-native [-C DIR] [--drive X=DIR]... [--memory BYTES] [--clock HH:MM:SS.CC]
//
// Prints the progress log as palmdex-cli prints it (UTF-8, then a line end; the reader's
// diagnostics a line each on stderr), and ends with 0
// after "Ready ", 1 after a build error, 130 when stopped, 2 for a command line it cannot use,
// 3 when the build did not give back all of its block memory. --memory bounds the block memory
// the build may hold at once; --clock fixes the time of the start and end lines. The most block
// memory held at once goes to stderr with --peak.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/native/native_host.h"
#include "shared/cp850.h"

namespace {

int usage(const std::string& message) {
  std::cerr << "palmidx-native: " << message << "\n"
            << "Usage: palmidx-native [-C DIR] [--drive X=DIR]... [--memory BYTES]"
               " [--clock HH:MM:SS.CC] [--peak]\n";
  return 2;
}

bool parse_clock(const std::string& text, palmdex::ClockTime& time) {
  return std::sscanf(text.c_str(), "%d:%d:%d.%d", &time.hours, &time.minutes, &time.seconds,
                     &time.hundredths) == 4;
}

}  // namespace

int main(int argc, char** argv) {
  palmdex::NativeIndexerHost::Options options;
  bool print_peak = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "-C" && has_value) {
      options.working_dir = argv[++i];
    } else if (arg == "--drive" && has_value) {
      const std::string map = argv[++i];
      if (map.size() < 3 || map[1] != '=' || !std::isalpha(static_cast<unsigned char>(map[0])))
        return usage("--drive takes X=DIR");
      options.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(map[0])))] =
          map.substr(2);
    } else if (arg == "--memory" && has_value) {
      char* end = nullptr;
      const unsigned long long bytes = std::strtoull(argv[++i], &end, 10);
      if (end == nullptr || *end != 0) return usage("--memory takes a number of bytes");
      options.memory_bytes = static_cast<std::size_t>(bytes);
    } else if (arg == "--clock" && has_value) {
      palmdex::ClockTime time;
      if (!parse_clock(argv[++i], time)) return usage("--clock takes HH:MM:SS.CC");
      options.clock = [time] { return time; };
    } else if (arg == "--peak") {
      print_peak = true;
    } else {
      return usage("cannot use " + arg);
    }
  }
  // As palmdex-cli prints it: a diagnostic is a line on stderr; a log line still open on stdout
  // is ended first, and the line end that the log's next piece begins with is then left out.
  bool line_open = false;
  bool line_ended_early = false;
  options.log = [&line_open, &line_ended_early](std::string_view oem) {
    if (!oem.empty() && line_ended_early && oem.front() == '\n') oem.remove_prefix(1);
    line_ended_early = false;
    if (oem.empty()) return;
    std::cout << palmdex::cp850_to_utf8(oem);
    std::cout.flush();
    line_open = oem.back() != '\n';
  };
  options.diagnostic = [&line_open, &line_ended_early](std::string_view oem) {
    if (line_open) {
      std::cout << '\n';
      std::cout.flush();
      line_open = false;
      line_ended_early = true;
    }
    std::cerr << palmdex::cp850_to_utf8(oem) << '\n';
  };
  const palmdex::NativeBuildResult result = palmdex::run_native_build(options);
  if (line_open) std::cout << '\n';
  std::cout.flush();
  if (print_peak) std::cerr << "peak block memory: " << result.peak_memory << "\n";
  if (result.left_held != 0) {
    std::cerr << "palmidx-native: the build kept " << result.left_held << " bytes of blocks\n";
    return 3;
  }
  if (result.status == PDX_NO_ERROR) return 0;
  if (result.status == PDX_BUILD_STOPPED) return 130;
  return 1;
}
