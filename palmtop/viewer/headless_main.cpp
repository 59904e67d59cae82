// palmdex-headless: the palmtop viewer on the emulated machine, for scripts and checks.
//
//   palmdex-headless [-C DIR] [--identity BX,CX] [--keys KEYS] [--screenshot FILE]
//
// Runs the viewer in DIR (default: the current directory) with the keys of KEYS (key names
// separated by blanks), and when the keys are used up or the viewer ends, writes the screen as it
// stands to FILE (.pbm: PBM, otherwise PNG). Each key arrives when the viewer waits for one. The
// exit status is the viewer's, 0 when the keys ran out; 2 for a bad command line or a screenshot
// that could not be written. -h or --help prints the usage and ends with status 0.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "palmtop/face/toolkit.h"
#include "palmtop/host/emulated_machine.h"
#include "palmtop/host/headless_host.h"
#include "palmtop/host/key_names.h"
#include "palmtop/viewer/viewer.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr std::uint32_t kArriveWhenAsked = 0xFFFFFFFFu;

constexpr std::string_view kUsage =
    "usage: palmdex-headless [-C DIR] [--identity BX,CX] [--keys KEYS] [--screenshot FILE]\n";

constexpr std::string_view kHelp =
    "\n"
    "Runs the palmtop viewer on an emulated palmtop without a window, in DIR (default: the\n"
    "current directory), and writes the screen as it stands to FILE when the keys are used\n"
    "up or the viewer ends: PBM for .pbm, otherwise PNG.\n"
    "\n"
    "  -C DIR             run in DIR, where palmdex.xdb, palmdex.ydb and palmdex.cfg lie\n"
    "  --keys KEYS        key names separated by blanks: a letter, digit or punctuation\n"
    "                     character, or Space, Enter, Tab, Esc, Backspace, Del, Up, Down,\n"
    "                     Left, Right, Home, End, PgUp, PgDn, F1 to F10\n"
    "  --screenshot FILE  where the screen is written\n"
    "  --identity BX,CX   the machine identity in hexadecimal (default 4850,0102)\n"
    "  -h, --help         print this help and exit\n"
    "\n"
    "Exit status: the viewer's (0 after F3 or when the keys ran out, 1 on another machine);\n"
    "2 for a bad command line, an unknown key name, a missing DIR or a screenshot that could\n"
    "not be written.\n";

struct Options {
  std::filesystem::path dir = ".";
  palmdex::MachineIdentity identity;  // 4850,0102 unless given
  std::string keys;
  std::filesystem::path screenshot;
  bool help = false;
};

// One hexadecimal 16-bit number of 1 to 4 digits.
std::optional<std::uint16_t> parse_hex16(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::uint16_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  return value;
}

std::optional<palmdex::MachineIdentity> parse_identity(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto first = parse_hex16(text.substr(0, comma));
  const auto second = parse_hex16(text.substr(comma + 1));
  if (!first || !second) return std::nullopt;
  return palmdex::MachineIdentity{*first, *second};
}

// Fills `options` from the command line; writes the reason to standard error and returns false
// when it cannot.
bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    const bool takes_value =
        arg == "-C" || arg == "--identity" || arg == "--keys" || arg == "--screenshot";
    if (!takes_value) {
      std::cerr << "palmdex-headless: unknown option " << arg << "\n" << kUsage;
      return false;
    }
    if (i + 1 >= argc) {
      std::cerr << "palmdex-headless: " << arg << " needs a value\n" << kUsage;
      return false;
    }
    const std::string_view value = argv[++i];
    if (arg == "-C") {
      options.dir = std::filesystem::path(value);
    } else if (arg == "--identity") {
      const auto identity = parse_identity(value);
      if (!identity) {
        std::cerr << "palmdex-headless: --identity wants two hexadecimal numbers BX,CX, not "
                  << value << "\n";
        return false;
      }
      options.identity = *identity;
    } else if (arg == "--keys") {
      options.keys = value;
    } else {
      options.screenshot = std::filesystem::path(value);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) return kUsageStatus;
  if (options.help) {
    std::cout << kUsage << kHelp;
    return 0;
  }

  std::error_code ec;
  if (!std::filesystem::is_directory(options.dir, ec)) {
    std::cerr << "palmdex-headless: no such directory: " << options.dir.string() << "\n";
    return kUsageStatus;
  }
  const palmdex::KeyScript script = palmdex::parse_key_script(options.keys);
  if (!script.error.empty()) {
    std::cerr << "palmdex-headless: " << script.error << "\n";
    return kUsageStatus;
  }

  try {
    palmdex::EmulatedMachine machine;
    machine.set_identity(options.identity);
    machine.set_recording(false);
    // Each key arrives when the viewer asks for one, so that every screen is drawn to its end
    // (the viewer skips drawing for keys that are already waiting).
    for (const palmdex::Key& key : script.keys) machine.push_key(key, kArriveWhenAsked);
    const palmdex::HeadlessResult result = palmdex::run_headless(
        machine,
        [&options](palmdex::Services& services) -> int {
          palmdex::Toolkit toolkit(services, std::cout);
          palmdex::set_up_screen(toolkit);
          palmdex::run_viewer(toolkit, options.dir);
        },
        options.screenshot);
    if (!options.screenshot.empty() && !result.screenshot_written) {
      std::cerr << "palmdex-headless: cannot write the screenshot " << options.screenshot.string()
                << "\n";
      return kUsageStatus;
    }
    return result.exit_code;
  } catch (const std::exception& e) {
    std::cerr << "palmdex-headless: " << e.what() << "\n";
    return 1;
  }
}
