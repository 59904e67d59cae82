// The screen toolkit on the emulated machine: machine check, start and end, drawing state and
// its resend, windows (save sizes, titles, restoring, no memory), bars, message box, pane frame.
#include "palmtop/face/toolkit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "golden.h"
#include "palmtop/host/emulated_machine.h"
#include "palmtop/host/headless_host.h"
#include "palmtop/host/key_names.h"
#include "tests/palmtop/noise.h"

namespace palmdex {
namespace {

using palmdex::test::matches_golden;

// Drives the toolkit against an emulated machine and checks what reaches it: the logged service
// calls, the pixels, and the drawing state the toolkit keeps. Fixture declares the machine and the
// output stream before the toolkit because members are built in that order and the toolkit is
// given both. Tests that open windows enter graphics first, then draw, and often compare the
// screen with a copy taken earlier. A program's end arrives as an exception, so a test can look at
// the machine afterwards.
struct Fixture {
  EmulatedMachine machine;
  std::ostringstream out;
  Toolkit tk{machine, out};
};

// Returns copies in the order the calls were made, so the result stays usable after the log is
// cleared or grows.
std::vector<ServiceCall> calls_of(const EmulatedMachine& m, ServiceId id) {
  std::vector<ServiceCall> found;
  for (const ServiceCall& c : m.calls())
    if (c.id == id) found.push_back(c);
  return found;
}

TEST(MachineCheck, AcceptsOnlyTheSupportedIdentity) {
  struct Case {
    std::uint16_t first, second;
    bool passes;
  };
  // The first word must be 4850h exactly and the second at most 0102h. The last case has a second
  // word in range and fails on the first alone.
  const Case cases[] = {
      {0x4850, 0x0102, true},  {0x4850, 0x0000, true},  {0x4850, 0x0103, false},
      {0x4850, 0xFFFF, false},  // compared unsigned: FFFFh is not "at most 0102h"
      {0x4851, 0x0102, false}, {0x0000, 0x0000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.first << "/" << c.second);
    Fixture f;
    f.machine.set_identity({c.first, c.second});
    if (c.passes) {
      EXPECT_NO_THROW(f.tk.check_machine());
      EXPECT_EQ(f.out.str(), "");
    } else {
      // The refusal ends the program by throwing, so a normal return from the check has to be
      // reported as a failure here.
      try {
        f.tk.check_machine();
        ADD_FAILURE() << "check_machine did not end the program";
      } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_code, 1);
      }
      EXPECT_EQ(f.out.str(), "This program runs only on the HP100LX palmtop.\n");
      // 46 characters of text and the newline.
      EXPECT_EQ(f.out.str().size(), 47u);
      EXPECT_TRUE(f.machine.display_modes().empty()) << "the screen mode must not change";
    }
  }
}

TEST(StartAndEnd, GraphicsThenSystemCodesThenTextMode) {
  Fixture f;
  f.tk.enter_graphics();
  f.tk.send_system_code(0x20);
  // A reference to the live state; the three values below are what entering graphics leaves.
  const DrawingState& s = f.tk.drawing_state();
  EXPECT_EQ(s.colour, 1);
  EXPECT_EQ(s.line_style, kLineSolid);
  EXPECT_EQ(s.rule, kRuleReplace);
  try {
    f.tk.leave_program(0);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
  }
  // The 20h was sent above; leave_program adds the 60h on its own.
  EXPECT_EQ(f.machine.system_codes(), (std::vector<std::uint8_t>{0x20, 0x60}));
  EXPECT_EQ(f.machine.display_modes(), (std::vector<std::uint8_t>{kGraphicsMode, kTextMode}));
  // 60h goes before the switch to text mode.
  std::vector<ServiceId> order;
  // The two lists above keep codes and modes apart and cannot show which came first, so the order
  // is taken from the common log.
  for (const ServiceCall& c : f.machine.calls())
    if (c.id == ServiceId::kSystemCode || c.id == ServiceId::kDisplayMode) order.push_back(c.id);
  EXPECT_EQ(order, (std::vector<ServiceId>{ServiceId::kDisplayMode, ServiceId::kSystemCode,
                                           ServiceId::kSystemCode, ServiceId::kDisplayMode}));
}

TEST(DrawingState, StartsZeroAndIsResentAfterEveryKeyRead) {
  Fixture f;
  // Before any setting the font is 0 and the fill pattern is absent, not a pattern of zeros; an
  // absent pattern is left out of the resend.
  EXPECT_EQ(f.tk.drawing_state().font, 0);
  EXPECT_FALSE(f.tk.drawing_state().fill_pattern.has_value());

  f.tk.set_font(kFont8x8);
  f.tk.set_rule(kRuleText);
  f.tk.set_colour(0);
  f.tk.draw_line(5, 6, 100, 6);  // leaves the position at (5, 6)
  f.tk.set_line_style(kLineDotted);
  f.machine.push_key(Key{'k', 0x25});
  // Clears the log so that it holds nothing but the key read and what the toolkit sends again
  // after it.
  f.machine.clear_calls();
  // The key code is in the high byte and the character in the low one: 25h and 6Bh, the letter k,
  // give 256Bh.
  EXPECT_EQ(f.tk.read_key(), 0x256B);
  EXPECT_EQ(f.tk.last_character(), 'k');
  EXPECT_EQ(f.tk.last_key_code(), 0x25);

  // Turns each call into a line of name and first argument in decimal, with the second added for a
  // move. So 107 is the letter k, 2056 is 0808h for the 8x8 font and 21845 is 5555h for the dotted
  // style.
  std::vector<std::string> sent;
  for (const ServiceCall& c : f.machine.calls())
    sent.push_back(std::string(service_name(c.id)) + " " + std::to_string(c.a) +
                   (c.id == ServiceId::kMoveTo ? "," + std::to_string(c.b) : ""));
  // The key first, then font, rule, colour, position, line style; no fill pattern was ever set.
  EXPECT_EQ(sent,
            (std::vector<std::string>{"read_key 107", "get_font 2056", "select_font 2056", "rule 8",
                                      "colour 0", "move_to 5,6", "line_style 21845"}));
  EXPECT_EQ(f.machine.current_font(), kFont8x8);

  // Once set, the fill pattern is resent last.
  f.tk.set_fill_pattern(kShadowPattern);
  // A second read, now with a pattern set, shows that the pattern comes after all the other state.
  f.machine.push_key(kKeyEnter);
  f.machine.clear_calls();
  f.tk.read_key();
  EXPECT_EQ(f.machine.calls().back().id, ServiceId::kFillPattern);
}

// The size covers the window and a shadow of 6 pixels to the right and below. The message box is
// 327 by 67 pixels with its shadow: 41 bytes a row make 2747, and 10 more bytes give 2757.
TEST(Windows, SaveBufferSizes) {
  struct Case {
    int x1, y1, x2, y2;
    std::size_t size;
  };
  const Case cases[] = {
      {10, 10, 630, 182, 14151},  // help
      {100, 50, 500, 150, 5467},  // About
      {5, 10, 630, 190, 14783},   // settings form
      {160, 60, 480, 120, 2757},  // message box
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_save_size(c.x1, c.y1, c.x2, c.y2), c.size);
    // The buffer holds the get-image of the window and its shadow.
    EXPECT_GE(c.size, image_buffer_size(c.x1, c.y1, c.x2 + 6, c.y2 + 6));
  }
}

TEST(Windows, TitlesAreCentredInTenPixelCells) {
  // Five characters are 50 pixels wide and start 25 to the left of the middle, 320.
  EXPECT_EQ(title_x(160, 480, 5), 295);
  // The exact middle would put these 210 pixels at 212; the expected start is 210, so a change to
  // pixel-exact centring fails here.
  EXPECT_EQ(title_x(5, 630, 21), 210);

  Fixture f;
  f.tk.enter_graphics();
  ASSERT_EQ(f.tk.open_window(kSlotSettings, kFrameDouble, 5, 10, 630, 190, "Palmdex konfiguration"),
            0);
  const auto texts = calls_of(f.machine, ServiceId::kText);
  // The title is the only text that opening a window draws; it stands 2 pixels below the window's
  // top edge at 10.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].a, 210);
  EXPECT_EQ(texts[0].b, 12);
}

TEST(Windows, OpenThenCloseRestoresEveryPixelOfWindowAndShadow) {
  struct Case {
    int slot, style, x1, y1, x2, y2;
  };
  const Case cases[] = {
      {kSlotHelp, kFrameThick, 10, 10, 630, 182},
      {kSlotAbout, kFrameDouble, 100, 50, 500, 150},
      {kSlotSettings, kFrameDouble, 5, 10, 630, 190},
      {kSlotMessage, kFrameDouble, 160, 60, 480, 120},
      {5, kFrameThick, 3, 7, 61, 40},  // an odd-sized window at an unaligned x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window " << c.x1 << "," << c.y1);
    Fixture f;
    f.tk.enter_graphics();
    test::fill_with_noise(f.machine.screen(), 12345);
    const Framebuffer before = f.machine.screen();
    ASSERT_EQ(f.tk.open_window(c.slot, c.style, static_cast<std::int16_t>(c.x1),
                               static_cast<std::int16_t>(c.y1), static_cast<std::int16_t>(c.x2),
                               static_cast<std::int16_t>(c.y2), "Title"),
              0);
    EXPECT_TRUE(f.tk.window_open(c.slot));
    // Nothing outside the saved rectangle changed.
    const Framebuffer& open = f.machine.screen();
    // The 6 added to the right and bottom edges is the shadow, which belongs to the saved area. A
    // pixel drawn beyond it could not be restored on closing.
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (x < c.x1 || x > c.x2 + 6 || y < c.y1 || y > c.y2 + 6) {
          ASSERT_EQ(open.get(x, y), before.get(x, y)) << "drawn outside at " << x << "," << y;
        }
    f.tk.close_window(c.slot);
    EXPECT_FALSE(f.tk.window_open(c.slot));
    const auto diff = before.first_difference(f.machine.screen());
    // The message is built only when the check fails, so the difference is read only when there is
    // one.
    EXPECT_FALSE(diff) << "not restored at " << diff->first << "," << diff->second;
  }
}

TEST(Windows, StateAfterOpening) {
  Fixture f;
  f.tk.enter_graphics();
  // Font and rule are first set to other values, so the ones found below must come from opening
  // the window.
  f.tk.set_font(kFont8x8);
  f.tk.set_rule(kRuleText);
  f.tk.open_window(kSlotAbout, kFrameThick, 100, 50, 500, 150, "About Palmdex");
  const DrawingState& s = f.tk.drawing_state();
  EXPECT_EQ(s.font, kFont10x11);
  EXPECT_EQ(s.rule, kRuleReplace);
  EXPECT_EQ(s.colour, 1);
  EXPECT_EQ(s.line_style, kLineSolid);
  // Stops the test if no pattern is set, since the next line reads its value.
  ASSERT_TRUE(s.fill_pattern.has_value());
  EXPECT_EQ(*s.fill_pattern, kShadowPattern);
}

TEST(Windows, NoMemoryDrawsNothingAndLeavesTheSlot) {
  Fixture f;
  f.tk.enter_graphics();
  // About needs 5467 bytes and the message box 2757; the limit is one byte short of both together.
  f.tk.set_memory_limit(5467 + 2756);  // room for About, not also for the message box
  ASSERT_EQ(f.tk.open_window(kSlotAbout, kFrameDouble, 100, 50, 500, 150, "About Palmdex"), 0);
  const Framebuffer before = f.machine.screen();
  // The count of logged calls shows that the failed opening sends nothing at all, which comparing
  // pixels alone would not prove.
  const std::size_t calls = f.machine.calls().size();
  EXPECT_EQ(f.tk.open_window(kSlotMessage, kFrameDouble, 160, 60, 480, 120, "ERROR"), 1);
  EXPECT_EQ(f.machine.calls().size(), calls) << "nothing may be drawn";
  EXPECT_FALSE(f.tk.window_open(kSlotMessage));
  // Closing the slot whose opening failed does nothing; the open window is untouched.
  f.tk.close_window(kSlotMessage);
  EXPECT_EQ(f.machine.screen(), before);
  EXPECT_TRUE(f.tk.window_open(kSlotAbout));
  // Closing frees the memory for the next window.
  f.tk.close_window(kSlotAbout);
  // The same opening that failed above now succeeds, because closing About gave its bytes back.
  EXPECT_EQ(f.tk.open_window(kSlotMessage, kFrameDouble, 160, 60, 480, 120, "ERROR"), 0);
  EXPECT_EQ(f.tk.open_window(12, kFrameDouble, 0, 0, 10, 10, "x"), 1) << "no slot 12";
}

TEST(Windows, ReopeningAnOpenSlotKeepsTheScreenBeneath) {
  Fixture f;
  f.tk.enter_graphics();
  test::fill_with_noise(f.machine.screen(), 12345);
  const Framebuffer before = f.machine.screen();
  f.tk.open_window(kSlotHelp, kFrameThick, 10, 10, 300, 100, "One");
  // The two windows overlap. If the second opening simply saved the screen over the first buffer,
  // the first window would be saved as background and one closing would leave it standing.
  f.tk.open_window(kSlotHelp, kFrameThick, 200, 50, 630, 180, "Two");
  f.tk.close_window(kSlotHelp);
  EXPECT_EQ(f.machine.screen(), before);
}

// The golden screens: each window, bar and the message box on a blank graphics screen.
TEST(Golden, Style1AndStyle2Windows) {
  Fixture f;
  f.tk.enter_graphics();
  f.tk.open_window(kSlotAbout, kFrameDouble, 100, 50, 500, 150, "About Palmdex");
  // The crop takes in the shadow: x 100 to 506 and y 50 to 156 make 407 by 107 pixels.
  EXPECT_TRUE(matches_golden(f.machine.screen().crop(100, 50, 407, 107), "window_style1"));

  // A second fixture gives a blank screen, so that the first window does not show around or under
  // this one.
  Fixture g;
  g.tk.enter_graphics();
  g.tk.open_window(kSlotHelp, kFrameThick, 10, 10, 630, 182, "Palmdex Help.");
  EXPECT_TRUE(matches_golden(g.machine.screen().crop(10, 10, 627, 179), "window_style2"));
}

TEST(Golden, TitleBarAndKeyBar) {
  Fixture f;
  f.tk.enter_graphics();
  f.tk.draw_title_bar("        Palmdex for HP100LX/200LX V1.31");
  f.tk.draw_key_bar(
      "Help   About   Quit           Konfig  View    Top   Bottom   PgUp    PgDn                 ");
  // Each bar is 10 rows high over the full width: rows 0 to 9 at the top, 190 to 199 at the
  // bottom.
  EXPECT_TRUE(matches_golden(f.machine.screen().crop(0, 0, 640, 10), "title_bar"));
  EXPECT_TRUE(matches_golden(f.machine.screen().crop(0, 190, 640, 10), "key_bar"));
  EXPECT_EQ(f.tk.drawing_state().rule, kRuleXor) << "the key bar leaves rule 3";
  EXPECT_EQ(f.tk.drawing_state().font, kFont10x11);
}

TEST(KeyBar, BoxesStandInGroupsOfFourFourAndTwo) {
  Fixture f;
  f.tk.enter_graphics();
  // Blank labels keep glyph pixels out of the boxes, where they would disturb the points looked at
  // below.
  f.tk.draw_key_bar(std::string(90, ' '));
  // Boxes are 58 pixels wide and 60 apart, which leaves 2 white columns between them. From one
  // group to the next the step is 64, as from 211 to 275 and from 455 to 519.
  const int starts[] = {31, 91, 151, 211, 275, 335, 395, 455, 519, 579};
  const Framebuffer& s = f.machine.screen();
  for (int x : starts) {
    EXPECT_FALSE(s.get(x - 1, 195)) << x;
    EXPECT_TRUE(s.get(x, 190) && s.get(x + 57, 199)) << x;
    EXPECT_FALSE(s.get(x + 58, 195)) << x;
  }
}

TEST(MessageBox, LeavesItsKeyForTheNextRead) {
  Fixture f;
  f.tk.enter_graphics();
  test::fill_with_noise(f.machine.screen(), 12345);
  const Framebuffer before = f.machine.screen();
  // The key is queued before the box opens, so the box finds it at once by polling and closes
  // without taking it.
  f.machine.push_key(kKeyEsc);
  f.tk.show_message("Start first palmidx.");
  EXPECT_EQ(f.machine.bells(), 1u);
  EXPECT_EQ(f.machine.keys_left(), 1u) << "the key must stay unread";
  EXPECT_EQ(f.machine.screen(), before) << "the box closes and restores the screen";
  const auto texts = calls_of(f.machine, ServiceId::kText);
  // Title and message are the only texts, in that order.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "ERROR");
  EXPECT_EQ(texts[0].a, 295);
  EXPECT_EQ(texts[1].text, "Start first palmidx.");
  EXPECT_EQ(texts[1].a, 240);
  EXPECT_EQ(texts[1].b, 87);
  // The Esc that closed the box is still delivered: key code 01h above character 1Bh.
  EXPECT_EQ(f.tk.read_key(), 0x011B);
}

TEST(MessageBox, GoldenWhileItWaits) {
  // A key that arrives only after a long wait: the box is on the screen meanwhile.
  EmulatedMachine machine;
  Framebuffer shown;
  const HeadlessResult r = run_headless(machine, [&](Services& s) {
    std::ostringstream out;
    Toolkit tk(s, out);
    tk.enter_graphics();
    // No key was queued, so this call does not return: the polling runs into the idle limit and
    // the exception ends the program with the box still open. The machine lives outside the run,
    // and its screen can be compared afterwards.
    tk.show_message("Start first palmidx.");
    return 0;
  });
  EXPECT_TRUE(r.keys_exhausted) << "waiting for a key that never comes ends the run";
  EXPECT_TRUE(matches_golden(machine.screen().crop(160, 60, 327, 67), "message_box"));
}

TEST(PaneFrame, OutlineUnderTheRuleInForceThenTextRule) {
  Fixture f;
  f.tk.enter_graphics();
  f.tk.set_rule(kRuleText);
  f.tk.draw_pane_frame(3, 12, 188, 29, "");
  EXPECT_EQ(f.tk.drawing_state().rule, kRuleText);
  EXPECT_EQ(f.tk.drawing_state().font, kFont10x11);
  // A reference to the live screen, so the checks at the end see the later frames as well.
  const Framebuffer& s = f.machine.screen();
  EXPECT_TRUE(s.get(3, 12) && s.get(188, 29) && s.get(100, 12) && s.get(3, 20));
  // The frame is an outline; its inside stays white.
  EXPECT_FALSE(s.get(100, 20));
  // Drawn twice under exclusive-or the frame goes again.
  f.tk.set_rule(kRuleXor);
  f.tk.draw_pane_frame(3, 75, 188, 187, "");
  // Has to be set again, because drawing a frame leaves the text rule in force. Without it the
  // second frame would be drawn over the first instead of taking it away.
  f.tk.set_rule(kRuleXor);
  f.tk.draw_pane_frame(3, 75, 188, 187, "");
  EXPECT_FALSE(s.get(3, 75) || s.get(188, 187) || s.get(3, 100));
}

}  // namespace
}  // namespace palmdex
