#include "shared/settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <vector>

#include "shared/default_patterns.h"
#include "shared/file.h"
#include "shared/plain_file.h"

namespace palmdex {

namespace {

constexpr int kLineCount = kPatternCount + 2;
constexpr int kMinWordLengthLine = kPatternCount;
constexpr int kDateOptionLine = kPatternCount + 1;

constexpr const char* kDefaultPatterns[] = PALMDEX_DEFAULT_PATTERNS;

Settings default_settings() {
  Settings settings;
  std::copy(std::begin(kDefaultPatterns), std::end(kDefaultPatterns), settings.patterns.begin());
  settings.min_word_length = "3";
  settings.date_option = "1";
  return settings;
}

// Lines `first` to `first + count - 1` of the settings file at `path`, which exists; lines the
// file does not reach are empty, and so is every line when the file cannot be opened. Only the
// first kSettingsReadLimit bytes are read: a name that leads to an endless file (a link into
// /proc) is read no further than a file of ten long lines.
std::vector<std::string> read_lines(const std::filesystem::path& path, int first, int count) {
  std::vector<std::string> lines(static_cast<std::size_t>(count));
  File file = open_regular_file(path, "rb");
  if (!file) return lines;
  const long long end = static_cast<long long>(first) + count;
  const auto keep = [&](long long number, const std::string& text) {
    if (number >= first)
      lines[static_cast<std::size_t>(number - first)] = text.substr(0, kSettingMaxLength);
  };

  // Read byte by byte: a line ends at LF; a CR directly in front of the LF belongs to the line
  // end. Every other byte (255 and a lone CR included) is a character of its line.
  std::string current;
  long long number = 0;
  bool pending_cr = false;
  std::size_t remaining = kSettingsReadLimit;
  for (int c = EOF; remaining > 0 && (c = std::fgetc(file.get())) != EOF; --remaining) {
    if (c == '\n') {
      keep(number, current);
      if (++number == end) return lines;
      current.clear();
      pending_cr = false;
      continue;
    }
    // Bytes beyond the 40 that a line keeps are not collected: a huge line costs no memory.
    if (pending_cr && current.size() <= kSettingMaxLength) current.push_back('\r');
    pending_cr = c == '\r';
    if (!pending_cr && current.size() <= kSettingMaxLength) current.push_back(static_cast<char>(c));
  }
  // The last line, without a line end; a CR at the very end of the file is one of its characters.
  if (pending_cr) current.push_back('\r');
  keep(number, current);
  return lines;
}

// A settings line never holds more than kSettingMaxLength characters, and never a line end:
// a pattern with a CR or LF in it would otherwise shift every line behind it.
std::string_view as_line(std::string_view text) {
  text = text.substr(0, text.find_first_of("\r\n"));
  return text.substr(0, kSettingMaxLength);
}

}  // namespace

Settings read_settings(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kSettingsFileName;
  // A hidden or system file, or a directory, of that name counts as no settings file.
  if (!is_plain_file(path)) return default_settings();
  std::vector<std::string> lines = read_lines(path, 0, kLineCount);
  Settings settings;
  std::move(lines.begin(), lines.begin() + kPatternCount, settings.patterns.begin());
  settings.min_word_length = std::move(lines[kMinWordLengthLine]);
  settings.date_option = std::move(lines[kDateOptionLine]);
  return settings;
}

FileSave write_settings(const std::filesystem::path& dir, const Settings& settings) {
  std::string text;
  for (const std::string& pattern : settings.patterns) {
    text += as_line(pattern);
    text += "\r\n";
  }
  long length = leading_number(settings.min_word_length);
  if (length < 2 || length > 10) length = 3;
  char number[8];
  std::snprintf(number, sizeof number, "%2d", static_cast<int>(length));
  text += number;
  text += "\r\n";
  text += date_box_checked(settings) ? "1\r\n" : "0\r\n";
  return save_whole_file(dir / kSettingsFileName, text);
}

int min_word_length(const Settings& settings) {
  const long length = leading_number(settings.min_word_length);
  // The cap only keeps a huge number within an int.
  return length < 2 ? 3 : static_cast<int>(std::min<long>(length, INT_MAX));
}

bool date_option_on(const Settings& settings) { return leading_number(settings.date_option) != 0; }

bool date_box_checked(const Settings& settings) { return settings.date_option == "1"; }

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

}  // namespace palmdex
