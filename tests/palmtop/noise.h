// A screen full of irregular pixels, so that any pixel a drawing or a window fails to restore
// shows when the screen is compared with what it was.
#pragma once

#include <cstdint>

#include "palmtop/host/framebuffer.h"

namespace palmdex::test {

// Sets every pixel of `screen` from a linear congruential sequence started at `seed`: the same
// seed gives the same picture.
inline void fill_with_noise(Framebuffer& screen, std::uint32_t seed) {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      screen.set(x, y, (seed >> 16) & 1);
    }
  }
}

}  // namespace palmdex::test
