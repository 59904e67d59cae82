// The settings file palmdex.cfg: ten lines, each text followed by CR LF.
//
//   line  meaning                      written as            built-in default (file absent)
//   0-3   database patterns 1-4        the text as typed     "c:\_dat\*.adb" .pdb .ndb .gdb
//   4-7   database patterns 5-8        the text as typed     empty
//   8     minimum word length          "%2d", 2..10          "3"
//   9     date option                  "1" or "0"            "1"
//
// Both programs read it whole with read_settings and rewrite it whole with write_settings.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared/file.h"
#include "shared/file_layouts.h"

namespace palmdex {

inline constexpr char kSettingsFileName[] = PALMDEX_SETTINGS_FILE_NAME;
inline constexpr std::size_t kSettingMaxLength = 40;
inline constexpr int kPatternCount = 8;
// The most of the file that is read: ten lines of 255 bytes and their line ends. What lies
// beyond counts as past the end of the file.
inline constexpr std::size_t kSettingsReadLimit = 10 * (255 + 2);

// The ten lines of palmdex.cfg, each as its text stands in the file (at most kSettingMaxLength
// characters). The two numbers are kept as texts because their readers take them differently:
// the build by their leading number (min_word_length, date_option_on), the settings forms as
// they stand (the edit shows " 3", the date box is checked only by "1": date_box_checked).
struct Settings {
  std::array<std::string, kPatternCount> patterns;  // lines 0..7: database patterns, in scan order
  std::string min_word_length;                      // line 8: "%2d" as written (" 3", "10")
  std::string date_option;                          // line 9: "1" (on) or "0" (off) as written
};

// The settings of palmdex.cfg in `dir`. When no plain file palmdex.cfg exists (a directory, or on
// Windows a hidden or system file, of that name does not count; see is_plain_file), the built-in
// defaults of the table above.
// When the file exists no default applies: a missing line reads as empty, and a file that exists
// but cannot be opened reads as empty throughout. Lines may end in CR LF or in LF alone; every
// other byte, 255 included, belongs to its line; longer lines are cut to kSettingMaxLength. Only
// a regular file is read (never a FIFO or device, which could block), and at most its first
// kSettingsReadLimit bytes.
Settings read_settings(const std::filesystem::path& dir);

// Rewrites palmdex.cfg in `dir` whole with the ten lines, each ended by CR LF: the eight
// patterns as they stand (cut before a line end and to kSettingMaxLength), the leading number of
// settings.min_word_length with "%2d" (3 when below 2 or above 10), then "1" when
// date_box_checked(settings), else "0". The file is replaced in one step (save_whole_file): a
// link, FIFO or device at the name is refused (FileSave::not_a_file), and a save that fails
// leaves the previous file as it was (FileSave::failed); the forms tell the user either way.
FileSave write_settings(const std::filesystem::path& dir, const Settings& settings);

// The minimum word length of a build: the leading number of line 8, 3 when it is below 2. No
// upper bound applies (a length beyond every word indexes nothing); the result fits an int.
int min_word_length(const Settings& settings);

// The date option of a build: on when the leading number of line 9 is not 0.
bool date_option_on(const Settings& settings);

// The date box of the settings forms: checked only when line 9 is exactly "1".
bool date_box_checked(const Settings& settings);

// The leading decimal number of a text: blanks and tabs skipped, an optional sign, digits.
// A text without digits gives 0.
long leading_number(std::string_view text);

}  // namespace palmdex
