#include "winshell/log_text.h"

namespace palmdex {

void append_to_log(std::string& log, std::string_view text, std::size_t capacity) {
  log.append(text);
  if (log.size() <= capacity) return;
  // The first line start that leaves at most `capacity` characters; the line feed that begins
  // a line is kept with it.
  const std::size_t earliest_cut = log.size() - capacity;
  std::size_t cut = log.find('\n', earliest_cut);
  if (cut == std::string::npos) cut = earliest_cut;
  log.erase(0, cut);
}

}  // namespace palmdex
