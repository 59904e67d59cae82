// The SDL2 front: runs a palmtop program in a window that looks like the palmtop's LCD (the
// 640 x 200 screen scaled up, dark pixels on a greyish green ground), with the PC keyboard mapped
// to the (character, key code) pairs of the palmtop's keyboard and the bell shown as a flash.
// Closing the window ends the program as F3 does: read_key gets F3 (then Esc and F3 again should
// the program ask for more keys, so that a pop-up or form in the way is left first).
#pragma once

#include <functional>

#include "palmtop/face/services.h"

namespace palmdex {

struct SdlOptions {
  int scale = 2;  // integer scale of the window, 1 to 4
  MachineIdentity identity;
  const char* title = "palmdex";
};

// Runs `program` in an SDL window and returns its exit code: the program's result, or the code of
// a ProgramEnd it throws. Without a display (SDL cannot start its video or open the window) writes
// a line beginning "palmdex: cannot open a window" to standard error and returns 1 without
// running the program.
int run_in_sdl_window(const std::function<int(Services&)>& program, const SdlOptions& options = {});

}  // namespace palmdex
