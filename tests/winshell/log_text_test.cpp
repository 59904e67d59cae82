/*
 * Checks how append_to_log grows a string and trims it to a capacity. Text within the capacity is
 * kept whole. A full log loses its oldest text, by whole lines while that suffices and otherwise
 * by single characters from the front.
 */
#include "winshell/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace palmdex {
namespace {

TEST(LogText, KeepsEverythingWithinTheCapacity) {
  std::string log;
  append_to_log(log, "\nStarttime: 10:00:00.00", 40);
  append_to_log(log, "\nScan A.GDB ", 40);
  EXPECT_EQ(log, "\nStarttime: 10:00:00.00\nScan A.GDB ");
}

TEST(LogText, DropsTheOldestTextWhenFull) {
  struct Case {
    const char* comment;
    const char* log;
    const char* text;
    const char* expected;
  };
  // Capacity 12 in every row.
  const Case cases[] = {
      {"exactly full: nothing dropped", "\nabcde", "\nfghij", "\nabcde\nfghij"},
      {"one line too many: the oldest goes", "\nabcde\nfghij", "\nk", "\nfghij\nk"},
      {"several old lines go at once", "\nab\ncd\nef\ngh", "\nijklmnop", "\ngh\nijklmnop"},
      {"a line appended piece by piece: its first character goes", "\nabcdefghij", " .",
       "abcdefghij ."},
      {"the newest line alone too long: its end", "\nab", "\nabcdefghijklmnopq", "fghijklmnopq"},
      {"a growing last line", "\nGenerate ", ". . . . ", "ate . . . . "},
  };
  for (const Case& c : cases) {
    std::string log = c.log;
    append_to_log(log, c.text, 12);
    EXPECT_EQ(log, c.expected) << c.comment;
    EXPECT_LE(log.size(), 12u) << c.comment;
  }
}

TEST(LogText, DefaultCapacityIs2027) {
  std::string log;
  for (int i = 0; i < 500; ++i) append_to_log(log, "\nScan FILE.GDB . . ");
  EXPECT_LE(log.size(), kLogCapacity);
  // One append adds 19 characters. Trimming a log of 2027 by whole lines leaves 106 appends, 2014
  // characters, which is just above the bound of 2007.
  EXPECT_GT(log.size(), kLogCapacity - 20);
  EXPECT_EQ(log.substr(0, 6), "\nScan ");
}

}  // namespace
}  // namespace palmdex
