// Turning the palmtop's DOS text into the Windows ANSI text the controls show.
#pragma once

#include <string>
#include <string_view>

#include "shared/cp850.h"

namespace palmdex {

// Record texts, titles, file names and the build's log come from the palmtop, whose DOS code
// page is 850. The system's own OEM conversion would use whatever OEM code page the host has
// (437 on many machines and under Wine), which turns accented letters into box-drawing
// characters; the fixed code page 850 table gives the palmtop's text on every host.
inline std::string oem_to_ansi(std::string_view oem_text) { return cp850_to_windows1252(oem_text); }

// What an edit control holds (ANSI) as the palmtop's code page 850 text.
inline std::string ansi_to_oem(std::string_view ansi_text) {
  return windows1252_to_cp850(ansi_text);
}

}  // namespace palmdex
