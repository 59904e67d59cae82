// palmdex: the palmtop viewer in an SDL window, in the current directory. Closing the window
// ends the program as F3 does. Without a display it says so and ends with status 1 (the SDL
// front refuses SDL's invisible fallback drivers unless SDL_VIDEODRIVER names them).
// --version prints the version and ends with status 0.
#include <exception>
#include <iostream>
#include <string_view>

#include "palmtop/host/sdl_host.h"
#include "palmtop/toolkit.h"
#include "palmtop/viewer/viewer.h"
#include "shared/version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "palmdex " PALMDEX_VERSION "\n";
    return 0;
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
