// The C++ face of the core's record_text_lines (palmtop/core/text_lines.h), for tests.
// How the record text pane breaks the bytes of an excerpt into lines.
//
// Kept apart from the drawing so that the rules (55 characters a line, CR shown as a blank, LF
// ending a line, the "==>" marker before the word, the end mark "&@" ending the text) can be
// checked without a screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace palmdex {

inline constexpr std::size_t kTextPaneLineLength = 55;
inline constexpr std::string_view kWordMarker = "==>";

// The lines 0..last_line of the text pane for `bytes`, the excerpt as read from its start, whose
// word begins `word_distance` bytes after that start (0 or less: no marker). The result always
// holds last_line + 1 lines; lines after the end of the text are empty. A line may hold a zero
// byte: it counts as a character, and the drawing shows the line only up to it.
// Requires: 0 <= last_line <= 16.
std::vector<std::string> record_text_lines(std::string_view bytes, std::int64_t word_distance,
                                           int last_line);

}  // namespace palmdex
