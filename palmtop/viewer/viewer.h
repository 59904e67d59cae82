// The palmtop viewer's program: the screen set-up and the key loop in which the user searches
// the index by typing the beginning of a word and moves through it with the cursor and function
// keys. Help, About and the settings form pop up over the browser screen and restore it.
//
//   key        command                  key         command
//   Esc, Del   clear the search text    F7, Home    first word
//   Backspace, Left  delete a character F8, End     last word
//   F1         help                     F9, PgUp    minus 4 words
//   F2         About                    F10, PgDn   plus 4 words
//   F3         quit                     Up, Down    minus / plus 1 word
//   F5         settings form            letters, digits  typed into the search text
//   F6         next view
//   accented letters of code page 850 are typed as they are and searched folded (u with
//   diaeresis as U), as the index holds them
//
// The program ends by the toolkit's leave_program, which throws ProgramEnd: the caller (the
// program's main or a test) catches it and ends with its exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "palmtop/toolkit.h"

namespace palmdex {

inline constexpr std::string_view kViewerTitle = "        Palmdex for HP100LX/200LX V1.31";
// Shown when palmdex.xdb or palmdex.ydb is missing: the index is built by palmdexw or palmdex-cli.
inline constexpr std::string_view kStartFirstMessage = "Build index first.";

// check_machine, graphics mode, system code 20h, the title bar and the key bar.
// Throws ProgramEnd{1} on another machine, before the screen is touched.
void set_up_screen(Toolkit& toolkit);

// Opens palmdex.xdb and palmdex.ydb in `dir` and runs the key loop until F3; the settings form
// reads and writes palmdex.cfg in `dir`. Ends through leave_program (ProgramEnd{0}); when either
// index file is missing, after the message "Build index first." and the settings form.
[[noreturn]] void run_viewer(Toolkit& toolkit, const std::filesystem::path& dir);

// The help window; any key closes it.
void show_help(Toolkit& toolkit);

// The About window with the count of index words; any key closes it.
void show_about(Toolkit& toolkit, std::int32_t entry_count);

// The count line of the About window: six blanks, the count right-aligned in seven places,
// " index words".
std::string about_count_line(std::uint32_t entry_count);

}  // namespace palmdex
