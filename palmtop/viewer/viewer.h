// The palmtop viewer's program (the core's palmtop/core/viewer.h) for the emulated machine's
// hosts and the tests: the screen set-up and the key loop over the index in a directory.
//
// The program ends by the toolkit's leave_program, which throws ProgramEnd: the caller (the
// program's main or a test) catches it and ends with its exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "palmtop/core/viewer.h"
#include "palmtop/face/toolkit.h"

namespace palmdex {

inline constexpr std::string_view kViewerTitle = VIEWER_TITLE;
inline constexpr std::string_view kStartFirstMessage = START_FIRST_MESSAGE;

// check_machine, graphics mode, system code 20h, the title bar and the key bar.
// Throws ProgramEnd{1} on another machine, before the screen is touched.
void set_up_screen(Toolkit& toolkit);

// Opens palmdex.xdb and palmdex.ydb in `dir` and runs the key loop until F3; the settings form
// reads and writes palmdex.cfg in `dir`. Ends through leave_program (ProgramEnd{0}); when either
// index file is missing, after the message "Start first palmidx." and the settings form. The
// files are closed however the run ends (a key script that runs out included).
[[noreturn]] void run_viewer(Toolkit& toolkit, const std::filesystem::path& dir);

// The help window; any key closes it.
void show_help(Toolkit& toolkit);

// The About window with the count of index words; any key closes it.
void show_about(Toolkit& toolkit, std::int32_t entry_count);

// The count line of the About window: six blanks, the count right-aligned in seven places,
// " index words".
std::string about_count_line(std::uint32_t entry_count);

}  // namespace palmdex
