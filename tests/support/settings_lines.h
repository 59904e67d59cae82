// The settings of palmdex.cfg line by line, as the palmtop's C89 core asks for them: its
// agreement test sets each line the core reads beside the same line of read_settings.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "shared/plain_file.h"
#include "shared/settings.h"

namespace palmdex::test {

// Line `line` (from 0) of palmdex.cfg in `dir` as read_settings gives it, empty for a line
// outside the ten. Without a plain file palmdex.cfg, whatever the line, the built-in default of
// `default_kind`: 0..3 the pattern of that kind for lines 0..3 (else empty), 4 the minimum word
// length, 5 the date option, any other kind empty.
inline std::string read_setting(const std::filesystem::path& dir, int line, int default_kind) {
  const Settings settings = read_settings(dir);
  if (!is_plain_file(dir / kSettingsFileName)) {
    if (default_kind >= 0 && default_kind <= 3)
      return line <= 3 ? settings.patterns[static_cast<std::size_t>(default_kind)] : "";
    if (default_kind == 4) return settings.min_word_length;
    if (default_kind == 5) return settings.date_option;
    return "";
  }
  if (line >= 0 && line < kPatternCount) return settings.patterns[static_cast<std::size_t>(line)];
  if (line == kPatternCount) return settings.min_word_length;
  if (line == kPatternCount + 1) return settings.date_option;
  return "";
}

}  // namespace palmdex::test
