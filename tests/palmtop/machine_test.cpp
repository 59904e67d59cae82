// The emulated machine's services: rules, fills, line styles, images, text and fonts, the key
// queue with held keys, and the end of a scripted run.
#include "palmtop/host/emulated_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "palmtop/host/fonts.h"
#include "palmtop/host/headless_host.h"
#include "palmtop/host/key_names.h"
#include "tests/palmtop/noise.h"

namespace palmdex {
namespace {

// Checks the emulated machine by calling its services and reading the framebuffer, the call log or
// the key queue afterwards. graphics_machine returns a fresh machine with the mode, colour, rule
// and line style set, so a test changes only the state it is about. Drawing tests compare pixels
// with a saved copy of the screen or with a font's own glyph bits. The key tests use drawing calls
// and repeated polls as the passing of time, because held keys arrive by those counts and a run
// without keys ends by an exception.
EmulatedMachine graphics_machine() {
  EmulatedMachine m;
  m.display_mode(kGraphicsMode);
  m.colour(1);
  m.rule(kRuleReplace);
  m.line_style(kLineSolid);
  return m;
}

// Runs each drawing twice under exclusive-or over noise. A drawing sets its own position, style
// and font where it needs them, so both runs hit the same pixels.
TEST(Rules, ExclusiveOrDrawnTwiceUndoesItself) {
  const std::pair<const char*, std::function<void(EmulatedMachine&)>> drawings[] = {
      {"solid",
       [](EmulatedMachine& m) {
         m.move_to(10, 10);
         m.rectangle(300, 150, RectFill::kSolid);
       }},
      {"outline",
       [](EmulatedMachine& m) {
         m.move_to(7, 3);
         m.rectangle(200, 120, RectFill::kOutline);
       }},
      {"one-row outline",
       [](EmulatedMachine& m) {
         m.move_to(7, 3);
         // Top and bottom fall on the same row here. If that row were flipped once for each side,
         // the two flips would cancel and the outline would vanish, which the check for a changed
         // screen catches.
         m.rectangle(200, 3, RectFill::kOutline);
       }},
      {"pattern",
       [](EmulatedMachine& m) {
         m.fill_pattern({0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA});
         m.move_to(3, 5);
         m.rectangle(77, 66, RectFill::kPattern);
       }},
      {"dotted line",
       [](EmulatedMachine& m) {
         m.line_style(kLineDotted);
         m.move_to(0, 0);
         m.line(639, 199);
       }},
      {"point", [](EmulatedMachine& m) { m.point(5, 5); }},
      {"text",
       [](EmulatedMachine& m) {
         m.select_font(m.get_font(kFont10x11));
         m.text(13, 40, "Palmdex \x82\xDB");
       }},
  };
  for (const auto& [name, draw] : drawings) {
    SCOPED_TRACE(name);
    // A new machine for each drawing, so that the line style or pattern of one does not reach the
    // next.
    EmulatedMachine m = graphics_machine();
    test::fill_with_noise(m.screen(), 777);
    // This must be a copy: screen() shows the live picture, which the drawing changes.
    const Framebuffer before = m.screen();
    m.rule(kRuleXor);
    draw(m);
    // Without this check a drawing that did nothing would pass the comparison below.
    EXPECT_NE(m.screen(), before) << "the drawing changed nothing";
    draw(m);
    EXPECT_EQ(m.screen(), before);
  }
}

TEST(Text, TextRuleBlankErasesItsCellAndExclusiveOrTouchesOnlyGlyphPixels) {
  EmulatedMachine m = graphics_machine();
  m.select_font(m.get_font(kFont10x11));
  m.move_to(0, 0);
  m.rectangle(100, 30, RectFill::kSolid);  // black ground
  m.rule(kRuleText);
  m.text(20, 5, " ");
  // The blank's cell in the 10x11 font covers x 20 to 29 and y 5 to 15; the line after the loops
  // looks just outside it at x 19, x 30 and y 16.
  for (int y = 5; y < 16; ++y)
    for (int x = 20; x < 30; ++x) ASSERT_FALSE(m.screen().get(x, y)) << x << "," << y;
  EXPECT_TRUE(m.screen().get(19, 5) && m.screen().get(30, 5) && m.screen().get(20, 16));

  // Under exclusive-or a glyph shows white on black, the rest of its cell stays black.
  m.rule(kRuleXor);
  m.text(50, 5, "A");
  const BitmapFont& font = font_10x11();
  // The ground is black, so a glyph pixel flips from set to clear and the expected value is the
  // inverse of the font's bit.
  for (int y = 0; y < font.height; ++y)
    for (int x = 0; x < font.width; ++x)
      ASSERT_EQ(m.screen().get(50 + x, 5 + y), !font.pixel('A', x, y)) << x << "," << y;

  // Colour 0 under the text rule: light on dark.
  EmulatedMachine w = graphics_machine();
  w.select_font(w.get_font(kFont8x8));
  w.rule(kRuleText);
  w.colour(0);
  // With colour 0 the text rule paints the cell's ground black and leaves the glyph white, the
  // reverse of colour 1.
  w.text(0, 0, "K");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(w.screen().get(x, y), !font_8x8().pixel('K', x, y));
}

TEST(Text, EndsAtAZeroByteAndUsesTheSelectedFont) {
  EmulatedMachine m = graphics_machine();
  m.select_font(m.get_font(kFont8x8));
  m.rule(kRuleText);
  // The explicit length carries the zero byte and the CD behind it into the call. A plain literal
  // would already be cut at the zero, and the machine's own stop would go untested.
  m.text(0, 0, std::string_view("AB\0CD", 5));
  EXPECT_EQ(m.calls().back().text, "AB");
  bool drawn_after = false;
  // AB fills columns 0 to 15 in 8-pixel cells; columns 16 to 39 are where the other three bytes
  // would have been drawn.
  for (int x = 16; x < 40; ++x)
    for (int y = 0; y < 8; ++y) drawn_after = drawn_after || m.screen().get(x, y);
  EXPECT_FALSE(drawn_after);
  // An unknown font code: no handle, and the font stays.
  EXPECT_EQ(m.get_font(0x0909), 0u);
  // Handle 0 is what an unknown font code returns, so passing it on unchecked must keep the font
  // selected before.
  m.select_font(0);
  EXPECT_EQ(m.current_font(), kFont8x8);
}

TEST(Fonts, EveryVisibleCodeHasAGlyphInBothFonts) {
  for (const BitmapFont* font : {&font_8x8(), &font_10x11()}) {
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
      int pixels = 0;
      for (int y = 0; y < font->height; ++y)
        for (int x = 0; x < font->width; ++x)
          pixels += font->pixel(static_cast<std::uint8_t>(code), x, y);
      // Blank: 00h, the blank 20h and the no-break space FFh.
      const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
      // Compares both ways: a visible code without pixels fails, and so does a blank code with
      // some.
      EXPECT_EQ(pixels == 0, blank) << "font " << std::hex << font->code << " code " << code;
    }
  }
  // Box-drawing lines run to the cell's edges so that they join.
  const BitmapFont& big = font_10x11();
  bool left = false, right = false;
  // Code CDh is a horizontal box line; its pixels must reach column 0 and column 9, the last of
  // the 10.
  for (int y = 0; y < big.height; ++y) {
    left = left || big.pixel(0xCD, 0, y);
    right = right || big.pixel(0xCD, 9, y);
  }
  EXPECT_TRUE(left && right);
}

TEST(LineStyle, DotsFollowTheSixteenBitPattern) {
  for (const std::uint16_t style : {kLineDotted, std::uint16_t{0xF0F0}, std::uint16_t{0x8001}}) {
    EmulatedMachine m = graphics_machine();
    m.line_style(style);
    m.move_to(3, 2);
    m.line(50, 2);
    // Both ends are drawn, so x 3 to 50 is 48 pixels, three rounds of the pattern. Bit 15 belongs
    // to the line's first pixel, not to a screen column: style 8001h sets pixels 0, 15, 16, 31, 32
    // and 47.
    for (int i = 0; i < 48; ++i)
      ASSERT_EQ(m.screen().get(3 + i, 2), ((style >> (15 - i % 16)) & 1) != 0)
          << "style " << std::hex << style << " pixel " << std::dec << i;
  }
}

TEST(Fill, PatternTouchesOnlyItsSetBits) {
  EmulatedMachine m = graphics_machine();
  m.move_to(0, 0);
  m.rectangle(31, 15, RectFill::kSolid);
  m.colour(0);
  // Colour 0 on a black ground makes each set bit clear its pixel. Zero bits must leave the black
  // alone even though the replace rule is in force.
  m.fill_pattern({0xFF, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00});
  m.rectangle(31, 15, RectFill::kPattern);  // from the current position (0, 0)
  EXPECT_FALSE(m.screen().get(5, 0));       // row 0: all bits set, cleared
  EXPECT_TRUE(m.screen().get(5, 1));        // row 1: no bits, untouched
  EXPECT_FALSE(m.screen().get(8, 2));       // row 2: bit 7 (x mod 8 = 0)
  EXPECT_TRUE(m.screen().get(9, 2));
  EXPECT_FALSE(m.screen().get(15, 10));  // row 10 uses byte 2: bit 0 (x mod 8 = 7)
}

TEST(Images, GetThenPutRestoresEveryPixelAnywhere) {
  struct Case {
    int x1, y1, x2, y2, to_x, to_y;
  };
  const Case cases[] = {
      {0, 0, 639, 199, 0, 0},          // the whole screen
      {13, 7, 29, 9, 13, 7},           // unaligned, 17 pixels wide
      {3, 100, 3, 100, 3, 100},        // one pixel
      {600, 150, 650, 210, 600, 150},  // past the screen's edge
      {40, 40, 80, 60, 200, 120},      // put elsewhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
    EmulatedMachine m = graphics_machine();
    test::fill_with_noise(m.screen(), 777);
    const Framebuffer before = m.screen();
    // The size is worked out from the full rectangle, including any part past the screen's edge.
    std::vector<std::uint8_t> buffer(image_buffer_size(c.x1, c.y1, c.x2, c.y2));
    m.get_image(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
                static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2), buffer);
    m.move_to(0, 0);
    // Blackens the whole screen, so that a pixel that matches afterwards came from the buffer and
    // not from the old picture.
    m.rectangle(639, 199, RectFill::kSolid);
    m.put_image(static_cast<std::int16_t>(c.to_x), static_cast<std::int16_t>(c.to_y), buffer);
    for (int y = c.y1; y <= c.y2; ++y)
      for (int x = c.x1; x <= c.x2; ++x) {
        // Maps a source pixel to its place in the target: in the last case x = 50 lies 10 to the
        // right of x1 = 40 and lands at 210. Targets past the edge are skipped.
        const int tx = c.to_x + x - c.x1;
        const int ty = c.to_y + y - c.y1;
        if (tx < kScreenWidth && ty < kScreenHeight) {
          ASSERT_EQ(m.screen().get(tx, ty), before.get(x, y)) << x << "," << y;
        }
      }
    // Around the put rectangle nothing changed (still black).
    if (c.to_x > 0) {
      EXPECT_TRUE(m.screen().get(c.to_x - 1, c.to_y));
    }
  }
}

TEST(Images, TooSmallOrForeignBuffersDoNothing) {
  EmulatedMachine m = graphics_machine();
  // One byte short of the need, and filled with ABh so that even a write to the first byte would
  // show.
  std::vector<std::uint8_t> small(image_buffer_size(0, 0, 99, 99) - 1, 0xAB);
  m.get_image(0, 0, 99, 99, small);
  EXPECT_EQ(small[0], 0xAB) << "a too small buffer is left alone";
  const Framebuffer before = m.screen();
  m.put_image(0, 0, small);  // its header claims 0xABAB x 0xABAB pixels
  std::vector<std::uint8_t> tiny(4, 0);
  m.put_image(0, 0, tiny);
  EXPECT_EQ(m.screen(), before);
}

TEST(Keys, HeldKeyArrivesAfterDrawingCallsButReadKeyWaitsForIt) {
  EmulatedMachine m = graphics_machine();
  m.push_key(Key{'a', 0x1E});
  // The 3 counts drawing calls: the key arrives with the third point below, and the polls in
  // between do not bring it nearer.
  m.push_key(Key{'b', 0x30}, 3);
  EXPECT_TRUE(m.key_waiting());
  EXPECT_EQ(m.read_key(), (Key{'a', 0x1E}));
  EXPECT_FALSE(m.key_waiting());
  m.point(1, 1);
  m.point(2, 2);
  EXPECT_FALSE(m.key_waiting());
  m.point(3, 3);
  EXPECT_TRUE(m.key_waiting());
  EXPECT_EQ(m.keys_left(), 1u) << "key_waiting leaves the key";

  m.push_key(Key{'c', 0x2E}, 1000);
  // Takes the b that the poll above left in the queue, so that the held c is next.
  m.read_key();
  EXPECT_EQ(m.read_key(), (Key{'c', 0x2E})) << "read_key waits for a held key";
}

TEST(Keys, WaitingWithoutDrawingLetsAHeldKeyArriveOrEndsTheRun) {
  EmulatedMachine m = graphics_machine();
  m.push_key(kKeyEnter, 50);
  int polls = 0;
  while (!m.key_waiting()) ++polls;
  // The loop counts only polls that answered no. The successful one is added here: a held key
  // arrives on the poll that reaches the limit, although nothing was drawn.
  EXPECT_EQ(polls + 1, static_cast<int>(EmulatedMachine::kIdlePollLimit));
  m.read_key();
  // With no key left, held or not, endless polling must end in an exception; it is the loop's only
  // way out.
  EXPECT_THROW(
      {
        for (;;) m.key_waiting();
      },
      KeysExhausted);
  EXPECT_THROW(m.read_key(), KeysExhausted);
}

TEST(Keys, AWindowFrontWaitsForAPersonInsteadOfSpinning) {
  // A front that can wait (the SDL window) installs a key wait; a program that only polls
  // key_waiting, as the message box does, is then held there until a key comes, and the key
  // stays unread.
  EmulatedMachine m = graphics_machine();
  int waits = 0;
  int pumps = 0;
  m.set_key_poller([&] {
    ++pumps;
    return false;
  });
  m.set_key_wait([&] {
    ++waits;
    m.push_key(kKeyEsc);
  });
  // The bound keeps the test from hanging if the key wait is not called.
  int polls = 0;
  while (!m.key_waiting() && polls < 5 * static_cast<int>(EmulatedMachine::kIdlePollLimit)) ++polls;
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(polls + 1, static_cast<int>(EmulatedMachine::kIdlePollLimit));
  // The poller ran once for each poll, including the last one, which found the key.
  EXPECT_EQ(pumps, static_cast<int>(EmulatedMachine::kIdlePollLimit));
  EXPECT_EQ(m.keys_left(), 1u);
  EXPECT_EQ(m.read_key(), kKeyEsc);
}

TEST(HeadlessRun, EndsOnProgramEndOrExhaustedKeysAndWritesTheScreenshot) {
  EmulatedMachine m;
  m.push_keys(parse_key_script("a b").keys);
  int keys_read = 0;
  const HeadlessResult r = run_headless(
      m,
      [&](Services& s) {
        s.display_mode(kGraphicsMode);
        s.colour(1);
        s.move_to(0, 0);
        s.rectangle(9, 9, RectFill::kSolid);
        // The program never ends by itself: the third read finds no key and throws before the
        // counter goes up, so two keys are counted and the 7 below is never returned.
        for (;;) {
          s.read_key();
          ++keys_read;
        }
        return 7;
      },
      "shot.pbm");
  EXPECT_EQ(keys_read, 2);
  EXPECT_TRUE(r.keys_exhausted);
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_TRUE(r.screenshot_written);
  const auto shot = read_pbm("shot.pbm");
  ASSERT_TRUE(shot);
  EXPECT_EQ(*shot, m.screen());

  EmulatedMachine m2;
  // Without a file name no screenshot is asked for, and the program's return value becomes the
  // exit code.
  const HeadlessResult r2 = run_headless(m2, [](Services&) { return 3; });
  EXPECT_EQ(r2.exit_code, 3);
  EXPECT_FALSE(r2.keys_exhausted);
}

TEST(Cursor, ShowsAsABlockUntilSwitchedOff) {
  EmulatedMachine m = graphics_machine();
  CursorShape shape{};
  // Each row has two bytes in a first mask from offset 2 and two in a second from offset 66. In
  // rows 0 to 10 the first is 800Fh, clear in columns 1 to 11, and the second 7FF0h, set there;
  // the other rows are FFFFh and 0000h. At (100, 50) this gives a block from (101, 50) to (111,
  // 60).
  for (int row = 0; row < 32; ++row) {
    shape[static_cast<std::size_t>(2 + 2 * row)] = row < 11 ? 0x80 : 0xFF;
    shape[static_cast<std::size_t>(3 + 2 * row)] = row < 11 ? 0x0F : 0xFF;
    shape[static_cast<std::size_t>(66 + 2 * row)] = row < 11 ? 0x7F : 0x00;
    shape[static_cast<std::size_t>(67 + 2 * row)] = row < 11 ? 0xF0 : 0x00;
  }
  m.text_cursor_on(shape, 100, 50);
  const Framebuffer shown = m.displayed_screen();
  EXPECT_TRUE(shown.get(101, 50) && shown.get(111, 60));
  EXPECT_FALSE(shown.get(100, 50) || shown.get(112, 50) || shown.get(101, 61));
  EXPECT_FALSE(m.screen().get(101, 50)) << "the cursor is not part of the framebuffer";
  m.text_cursor_off();
  EXPECT_EQ(m.displayed_screen(), m.screen());
}

}  // namespace
}  // namespace palmdex
