// palmdex: the palmtop viewer in an SDL window, in the current directory. Closing the window
// ends the program as F3 does. Without a display it says so and ends with status 1 (the SDL
// front refuses SDL's invisible fallback drivers unless SDL_VIDEODRIVER names them).
// -h or --help prints the usage and --version the version, without opening a window; both end
// with status 0.
#include <exception>
#include <iostream>
#include <string_view>

#include "palmtop/face/toolkit.h"
#include "palmtop/host/sdl_host.h"
#include "palmtop/viewer/viewer.h"
#include "shared/version.h"

namespace {

constexpr int kUsageStatus = 2;

constexpr std::string_view kUsage =
    "usage: palmdex [-h | --help | --version]\n"
    "\n"
    "Shows the palmtop's index browser (640 x 200) in a window. Reads palmdex.xdb and\n"
    "palmdex.ydb in the current directory, built by palmdexw or by 'palmdex-cli build';\n"
    "F5 edits palmdex.cfg there. Without them it says \"Start first palmidx.\", shows the\n"
    "settings form and ends.\n"
    "\n"
    "Keys: type letters and digits to search (accented letters find their plain words);\n"
    "Up, Down, PgUp, PgDn, Home, End move through the words; Backspace or Left deletes a\n"
    "character, Esc or Del the whole text; F1 help, F2 About, F3 quit, F5 settings,\n"
    "F6 next view (Detail, the view it starts in, then Overview, Split), F7 and F8 first\n"
    "and last word, F9 and F10 four words back and forward. Closing the window quits.\n"
    "\n"
    "Needs a display (an X server or Wayland): without one it says so and ends with\n"
    "status 1. palmdex-headless runs the same viewer without a window.\n"
    "\n"
    "Exit status: 0 after F3 or closing the window, 1 without a display, 2 for a bad\n"
    "command line.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "palmdex " PALMDEX_VERSION "\n";
      return 0;
    }
    std::cerr << "palmdex: unknown argument " << arg << "\n"
              << "usage: palmdex [-h | --help | --version]\n";
    return kUsageStatus;
  }
  try {
    palmdex::SdlOptions options;
    options.title = "palmdex";
    return palmdex::run_in_sdl_window(
        [](palmdex::Services& services) -> int {
          palmdex::Toolkit toolkit(services, std::cout);
          palmdex::set_up_screen(toolkit);
          palmdex::run_viewer(toolkit, ".");
        },
        options);
  } catch (const std::exception& e) {
    std::cerr << "palmdex: " << e.what() << "\n";
    return 1;
  }
}
