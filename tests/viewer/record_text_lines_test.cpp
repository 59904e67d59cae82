// How the text pane breaks an excerpt into lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palmtop/viewer/record_text_lines.h"

namespace palmdex {
namespace {

using Lines = std::vector<std::string>;

// The first `n` lines of `lines`; checks that the rest are empty.
Lines leading(const Lines& lines, std::size_t n) {
  // The check is non-fatal, so one run reports each stray line. The caller must make sure that `n`
  // is not above lines.size(), since the copy below would then run past the end.
  for (std::size_t i = n; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "") << "line " << i << " should be empty";
  }
  return Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
}

struct Case {
  const char* name;
  std::string bytes;
  std::int64_t word_distance;
  Lines expected;  // the leading lines; all following lines must be empty
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(RecordTextLines, BreaksAndMarksAsThePaneShowsThem) {
  // A line holds 55 characters, and the three of the marker count among them. After 50 characters
  // the marker and "ke" fill the line (50 + 3 + 2 = 55) and "y" wraps. After 51 the marker is left
  // out altogether, while after 55 the line is already closed, so the marker opens the next one.
  const std::vector<Case> cases = {
      {"CR LF line ends show as a trailing blank",
       "milk\r\nbread\r\nkey\r\n",
       0,
       {"milk ", "bread ", "key ", ""}},
      {"120 characters without a line feed: 55, 55 and 10",
       repeat('a', 120),
       0,
       {repeat('a', 55), repeat('a', 55), repeat('a', 10)}},
      {"a line feed before the word starts the line with the marker",
       "Locksmith\nKey shop",
       10,
       {"Locksmith", "==>Key shop"}},
      {"the marker in the middle of a line", "the key", 4, {"the ==>key"}},
      {"no marker when the excerpt starts at the word", "key shop", 0, {"key shop"}},
      {"no marker when the line already holds 51 characters",
       repeat('x', 51) + "key",
       51,
       {repeat('x', 51) + "key"}},
      {"the marker still fits after 50 characters",
       repeat('x', 50) + "key",
       50,
       {repeat('x', 50) + "==>ke", "y"}},
      {"a marker after a full line opens the next line",
       repeat('x', 55) + "key",
       55,
       {repeat('x', 55), "==>key"}},
      {"the end mark ends the text and its '&' leaves the line",
       "text&@  TITLE OF THE NEXT BLOCK",
       0,
       {"text"}},
      {"an end mark whose '@' would be the 55th character",
       repeat('b', 53) + "&@next block",
       0,
       {repeat('b', 53)}},
      {"an '&' that closed a full line stays on it",
       repeat('c', 54) + "&@next block",
       0,
       {repeat('c', 54) + "&"}},
      {"an '&' after a CR is not an end mark", "a&\r@b", 0, {"a& @b"}},
      {"a lone '@' is a character", "mail@home", 0, {"mail@home"}},
      {"a zero byte counts as a character of its line",
       std::string("ab\0cd", 5) + repeat('e', 52) + "fg",
       0,
       {std::string("ab\0cd", 5) + repeat('e', 50), "eefg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines lines = record_text_lines(c.bytes, c.word_distance, 16);
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(leading(lines, c.expected.size()), c.expected);
  }
}

TEST(RecordTextLines, StopsAtTheLastLineOfTheView) {
  std::string many_lines;
  for (int i = 0; i < 30; ++i) many_lines += "line " + std::to_string(i) + "\n";
  const Lines split = record_text_lines(many_lines, 0, 5);
  ASSERT_EQ(split.size(), 6u);
  EXPECT_EQ(split.front(), "line 0");
  EXPECT_EQ(split.back(), "line 5");

  // 17 lines of 55 take 935 characters, so 2000 fill each line and leave a rest that must not
  // appear.
  const Lines detail = record_text_lines(repeat('z', 2000), 0, 16);
  ASSERT_EQ(detail.size(), 17u);
  for (const std::string& line : detail) EXPECT_EQ(line, repeat('z', 55));
}

TEST(RecordTextLines, EmptyExcerptGivesEmptyLines) {
  // Lines(6) is six empty strings, not a list holding a 6: the size depends on the view and not on
  // the text.
  EXPECT_EQ(record_text_lines("", 0, 5), Lines(6));
  // Bytes that end right at the end mark.
  EXPECT_EQ(record_text_lines("&@", 0, 5), Lines(6));
}

}  // namespace
}  // namespace palmdex
