// palmdex: the palmtop viewer in an SDL window, in the current directory. Closing the window
// ends the program as F3 does.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "palmtop/host/sdl_host.h"
#include "palmtop/toolkit.h"
#include "palmtop/viewer/viewer.h"

namespace {

// Where no display is set, SDL quietly falls back to an invisible offscreen screen and the
// viewer would wait for keys nobody can type. Unless a video driver was chosen on purpose, say so
// and stop instead.
bool display_missing() {
#ifdef __APPLE__
  return false;
#else
  return std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
         std::getenv("WAYLAND_DISPLAY") == nullptr;
#endif
}

}  // namespace

int main() {
  if (display_missing()) {
    std::cerr << "palmdex: cannot open a window (no display?): neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set\n";
    return 1;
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
