#include "palmtop/viewer/record_text_lines.h"

namespace palmdex {

namespace {

// The marker goes in only where it and a few characters of the word still fit on the line.
constexpr std::size_t kMarkerRoom = 50;

}  // namespace

std::vector<std::string> record_text_lines(std::string_view bytes, std::int64_t word_distance,
                                           int last_line) {
  std::vector<std::string> lines(static_cast<std::size_t>(last_line) + 1);
  std::size_t line_number = 0;
  const std::size_t line_count = lines.size();
  std::string current;
  bool have_previous = false;
  char previous = '\0';

  // Shows the current line and starts the next one; false once the pane is full.
  auto next_line = [&]() {
    lines[line_number] = std::move(current);
    current.clear();
    ++line_number;
    return line_number < line_count;
  };

  for (std::size_t k = 0; k < bytes.size(); ++k) {
    char c = bytes[k];
    if (c == '@' && have_previous && previous == '&') {
      // The end mark: its '&' leaves the line it was put on, unless that line is already shown.
      if (!current.empty() && current.back() == '&') current.pop_back();
      break;
    }
    if (c == '\r') c = ' ';
    if (c == '\n') {
      if (!next_line()) return lines;
    } else {
      current.push_back(c);
      if (current.size() == kTextPaneLineLength && !next_line()) return lines;
    }
    previous = c;
    have_previous = true;
    if (word_distance > 0 && static_cast<std::int64_t>(k) == word_distance - 1 &&
        current.size() <= kMarkerRoom) {
      current.append(kWordMarker);
    }
  }
  lines[line_number] = std::move(current);
  return lines;
}

}  // namespace palmdex
