// palmtop-demo: the palmtop screen toolkit at a glance. Draws the title bar, the key bar, a
// style 2 window and a style 1 window over it; each key closes the top window, the third ends.
//
//   palmtop-demo                       in a window (when built with SDL2)
//   palmtop-demo --screenshot FILE     headless: writes FILE (.png or .pbm) and ends
#include <cstring>
#include <iostream>
#include <string>

#include "palmtop/face/toolkit.h"
#include "palmtop/host/headless_host.h"
#ifdef PALMTOP_DEMO_WINDOW
#include "palmtop/host/sdl_host.h"
#endif

namespace {

int demo(palmdex::Services& services) {
  using namespace palmdex;
  Toolkit tk(services, std::cout);
  tk.check_machine();
  tk.enter_graphics();
  tk.send_system_code(0x20);
  tk.draw_title_bar("        Palmtop screen toolkit demo");
  tk.draw_key_bar(
      "Help   About   Quit           Next                                                       ");
  tk.open_window(kSlotHelp, kFrameThick, 10, 16, 400, 176, "Style 2 window");
  tk.set_font(kFont10x11);
  tk.draw_text(27, 40, "A border of 13 outlines,");
  tk.draw_text(27, 52, "the title white in the border.");
  tk.set_font(kFont8x8);
  tk.draw_text(27, 70, "8 x 8 font: \x82\x85\x8A\x94\x81 \xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB");
  tk.set_font(kFont10x11);
  tk.draw_text(27, 84, "10 x 11: \x82\x85\x8A\x94\x81 \xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB");
  tk.open_window(kSlotAbout, kFrameDouble, 240, 60, 620, 160, "Style 1 window");
  tk.draw_text(260, 87, "A double outline, a shadow,");
  tk.draw_text(260, 99, "the title in an inverted band.");
  tk.draw_text(260, 130, "        Press any key...");
  tk.read_key();
  tk.close_window(kSlotAbout);
  tk.read_key();
  tk.close_window(kSlotHelp);
  tk.read_key();
  tk.leave_program(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) {
    palmdex::EmulatedMachine machine;
    const palmdex::HeadlessResult result = palmdex::run_headless(machine, demo, argv[2]);
    if (!result.screenshot_written) {
      std::cerr << "palmtop-demo: cannot write " << argv[2] << "\n";
      return 1;
    }
    return result.exit_code;
  }
  if (argc != 1) {
    std::cerr << "usage: palmtop-demo [--screenshot FILE]\n";
    return 2;
  }
#ifdef PALMTOP_DEMO_WINDOW
  return palmdex::run_in_sdl_window(demo);
#else
  std::cerr << "palmtop-demo: built without SDL2; use --screenshot FILE\n";
  return 1;
#endif
}
