// The settings file palmdex.cfg: ten lines, each text followed by CR LF.
//
//   line  meaning                      written as            built-in default (file absent)
//   0-3   database patterns 1-4        the text as typed     "c:\_dat\*.adb" .pdb .ndb .gdb
//   4-7   database patterns 5-8        the text as typed     empty
//   8     minimum word length          "%2d", 2..10          "3"
//   9     date option                  "1" or "0"            "1"
//
// Both programs read it with read_setting and rewrite it whole with write_settings.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace palmdex {

inline constexpr char kSettingsFileName[] = "palmdex.cfg";
inline constexpr std::size_t kSettingMaxLength = 40;
inline constexpr int kPatternCount = 8;

// The line of palmdex.cfg in `dir` numbered `line` (from 0), at most kSettingMaxLength characters
// (longer lines are cut). When no plain file palmdex.cfg exists (a directory, or on Windows a
// hidden or system file, of that name does not count; see is_plain_file), the built-in default of
// `default_kind` (0..3: the pattern of that kind for lines 0..3, else empty; 4: "3"; 5: "1";
// other: empty). When the file exists, a missing line reads as empty and no default applies;
// a file that exists but cannot be opened reads as empty for every line. Lines may end in CR LF
// or in LF alone; every other byte, 255 included, belongs to its line.
std::string read_setting(const std::filesystem::path& dir, int line, int default_kind);

// The leading decimal number of a text: blanks and tabs skipped, an optional sign, digits.
// A text without digits gives 0.
long leading_number(std::string_view text);

// Creates or truncates palmdex.cfg in `dir` and writes the ten lines with CR LF: the eight
// patterns as they stand, the leading number of `min_word_length_field` with "%2d" (3 when below
// 2 or above 10), then "1" or "0". Fails silently when the file cannot be written.
void write_settings(const std::filesystem::path& dir,
                    const std::array<std::string, kPatternCount>& patterns,
                    std::string_view min_word_length_field, bool date_option);

}  // namespace palmdex
