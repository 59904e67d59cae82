/*
 * Checks the conversions between code page 850 and both UTF-8 and Windows-1252, in each direction.
 * Tables of sample bytes pin single characters, and loops over byte ranges then check that
 * converting there and back loses nothing. Characters the target lacks become a similar plain
 * character on the way to Windows-1252, and a question mark on the way to code page 850.
 */
#include "shared/cp850.h"

#include <gtest/gtest.h>

#include <string>

namespace palmdex {
namespace {

std::string byte(int value) { return std::string(1, static_cast<char>(value)); }

TEST(Cp850, ToUtf8) {
  struct Case {
    int oem;
    const char* utf8;
  };
  // The soft hyphen and the no-break space are written as escapes because they could not be told
  // from other characters in the source.
  const Case cases[] = {
      {0x80, "Ç"}, {0x81, "ü"},      {0x82, "é"},      {0x84, "ä"}, {0x8E, "Ä"}, {0x94, "ö"},
      {0x99, "Ö"}, {0x9A, "Ü"},      {0x9B, "ø"},      {0x9C, "£"}, {0x9D, "Ø"}, {0x9E, "×"},
      {0x9F, "ƒ"}, {0xA4, "ñ"},      {0xA8, "¿"},      {0xB0, "░"}, {0xB3, "│"}, {0xB5, "Á"},
      {0xC4, "─"}, {0xC9, "╔"},      {0xCF, "¤"},      {0xD5, "ı"}, {0xDB, "█"}, {0xE1, "ß"},
      {0xE6, "µ"}, {0xEE, "¯"},      {0xF0, "\u00AD"}, {0xF2, "‗"}, {0xF8, "°"}, {0xFD, "²"},
      {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  // oem is an int, so std::hex prints it as a number, not as a raw character.
  for (const Case& c : cases) EXPECT_EQ(cp850_to_utf8(byte(c.oem)), c.utf8) << std::hex << c.oem;
}

TEST(Cp850, AsciiAndControlBytesStayAsTheyAre) {
  std::string all_low;
  // Starts at 0, so a conversion that stopped at a zero byte would fail.
  for (int b = 0; b < 0x80; ++b) all_low += byte(b);
  EXPECT_EQ(cp850_to_utf8(all_low), all_low);
  EXPECT_EQ(cp850_to_windows1252(all_low), all_low);
  EXPECT_EQ(cp850_to_utf8("Scan M\x81ller.gdb \n"), "Scan Müller.gdb \n");
}

TEST(Cp850, ToWindows1252) {
  struct Case {
    int oem;
    int ansi;
  };
  const Case cases[] = {
      {0x80, 0xC7},
      {0x81, 0xFC},
      {0x8E, 0xC4},
      {0x9C, 0xA3},
      {0x9E, 0xD7},
      {0x9F, 0x83},
      {0xE1, 0xDF},
      {0xFF, 0xA0},
      {0xF0, 0xAD},
      // Box drawing and blocks, which Windows-1252 lacks: the nearest plain character.
      {0xB3, '|'},
      {0xBA, '|'},
      {0xC4, '-'},
      {0xCD, '='},
      {0xC5, '+'},
      {0xC9, '+'},
      {0xD9, '+'},
      {0xB0, '#'},
      {0xDB, '#'},
      {0xFE, '#'},
      {0xD5, 'i'},
      {0xF2, '_'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp850_to_windows1252(byte(c.oem)), byte(c.ansi)) << std::hex << c.oem;
  }
}

TEST(Cp850, EveryByteRoundTripsThroughUtf8) {
  // Also proves the table holds 128 distinct characters.
  std::string all;
  for (int b = 0; b < 256; ++b) all += byte(b);
  // If two bytes shared a character, both would come back as the same byte and one would differ.
  EXPECT_EQ(utf8_to_cp850(cp850_to_utf8(all)), all);
}

TEST(Cp850, FromWindows1252UndoesToWindows1252ForEveryCharacterBothHave) {
  // What a Windows edit holds comes back as the palmtop's bytes: every code page 850 byte whose
  // character Windows-1252 has (not the box drawing, which became plain characters).
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string ansi = cp850_to_windows1252(byte(b));
    // A result below 0x80 is a replacement: 0xB3 became '|' and could not return as 0xB3. The cast
    // matters where char is signed, as 0xC7 would then be negative and wrongly skipped.
    if (static_cast<unsigned char>(ansi[0]) < 0x80) continue;
    EXPECT_EQ(windows1252_to_cp850(ansi), byte(b)) << std::hex << b;
  }
  EXPECT_EQ(windows1252_to_cp850("M\xFCller caf\xE9 \xDC"), "M\x81ller caf\x82 \x9A");
  EXPECT_EQ(windows1252_to_cp850("\x80\x99"), "??") << "the euro and the trade mark sign";
}

TEST(Cp850, FromUtf8ReplacesWhatItCannotShow) {
  // The euro takes three bytes in UTF-8 but gives one question mark, as replacement goes by
  // character.
  EXPECT_EQ(utf8_to_cp850("Müller €"), "M\x81ller ?");
  EXPECT_EQ(utf8_to_cp850("a\xC3"), "a?") << "a sequence cut short";
  // Decoded loosely, these two bytes would give a slash. They are refused, and each yields its own
  // question mark.
  EXPECT_EQ(utf8_to_cp850("\xC0\xAF"), "??") << "an overlong form";
  EXPECT_EQ(utf8_to_cp850("\xF0\x9F\x98\x80!"), "?!") << "outside the table";
}

}  // namespace
}  // namespace palmdex
