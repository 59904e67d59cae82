#include "shared/settings.h"

#include <climits>
#include <cstdio>

#include "shared/file.h"
#include "shared/plain_file.h"

namespace palmdex {

namespace {

// The built-in default of a default kind for settings line `line`.
std::string default_setting(int line, int default_kind) {
  static constexpr const char* kDefaultPatterns[] = {
      "c:\\_dat\\*.adb", "c:\\_dat\\*.pdb", "c:\\_dat\\*.ndb", "c:\\_dat\\*.gdb"};
  if (default_kind >= 0 && default_kind <= 3) {
    return line <= 3 ? kDefaultPatterns[default_kind] : "";
  }
  if (default_kind == 4) return "3";
  if (default_kind == 5) return "1";
  return "";
}

// A settings line never holds more than kSettingMaxLength characters, and never a line end:
// a pattern with a CR or LF in it would otherwise shift every line behind it.
std::string_view as_line(std::string_view text) {
  text = text.substr(0, text.find_first_of("\r\n"));
  return text.substr(0, kSettingMaxLength);
}

}  // namespace

std::string read_setting(const std::filesystem::path& dir, int line, int default_kind) {
  const std::filesystem::path path = dir / kSettingsFileName;
  // A hidden or system file, or a directory, of that name counts as no settings file.
  if (!is_plain_file(path)) return default_setting(line, default_kind);

  File file = open_regular_file(path, "rb");
  if (!file) return "";

  // Read byte by byte: a line ends at LF; a CR directly in front of the LF belongs to the line
  // end. Every other byte (255 and a lone CR included) is a character of its line.
  std::string current;
  int number = 0;
  bool pending_cr = false;
  bool closed = false;
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    if (c == '\n') {
      if (number == line) {
        closed = true;
        break;
      }
      current.clear();
      pending_cr = false;
      ++number;
      continue;
    }
    // Bytes beyond the 40 that a line keeps are not collected: a huge line costs no memory.
    if (pending_cr && current.size() <= kSettingMaxLength) current.push_back('\r');
    pending_cr = c == '\r';
    if (!pending_cr && current.size() <= kSettingMaxLength) current.push_back(static_cast<char>(c));
  }
  if (number != line) return "";
  // A CR at the very end of the file, without its LF, is a character of the last line.
  if (pending_cr && !closed) current.push_back('\r');
  if (current.size() > kSettingMaxLength) current.resize(kSettingMaxLength);
  return current;
}

long leading_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Saturate instead of overflowing: such a number is out of every range its readers accept.
    if (value > (LONG_MAX - digit) / 10) {
      value = LONG_MAX;
    } else {
      value = value * 10 + digit;
    }
  }
  return negative ? -value : value;
}

void write_settings(const std::filesystem::path& dir,
                    const std::array<std::string, kPatternCount>& patterns,
                    std::string_view min_word_length_field, bool date_option) {
  File file = open_file(dir / kSettingsFileName, "wb");
  if (!file) return;

  std::string text;
  for (const std::string& pattern : patterns) {
    text += as_line(pattern);
    text += "\r\n";
  }
  long min_word_length = leading_number(min_word_length_field);
  if (min_word_length < 2 || min_word_length > 10) min_word_length = 3;
  char number[8];
  std::snprintf(number, sizeof number, "%2d", static_cast<int>(min_word_length));
  text += number;
  text += "\r\n";
  text += date_option ? "1\r\n" : "0\r\n";
  std::fwrite(text.data(), 1, text.size(), file.get());
}

}  // namespace palmdex
