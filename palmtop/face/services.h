// The palmtop's system services as the C++ hosts offer them: the machine calls that the viewer
// core's toolkit (palmtop/core/toolkit.h, bound to this interface by palmtop/face/toolkit.h) makes
// and nothing else makes. One virtual interface, so that the toolkit and the viewer above it never
// know which host they run on: the emulated machine of palmtop/host/ (headless or in an SDL
// window) implements it. On the palmtop itself the same calls are BIOS calls (palmtop/dos/).
//
// Screen: 640 x 200 pixels, x 0-639 left to right, y 0-199 top down, one bit per pixel; colour 1
// sets a pixel (black), colour 0 clears it (white). Coordinates are 16-bit signed; drawing outside
// the screen is clipped.
//
// Graphics state kept by the machine itself (the toolkit remembers its own copy as well): the
// current position, the colour, the rule, the line style, the fill pattern and the current font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "palmtop/core/services.h"

namespace palmdex {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 200;

// The answer of the machine-identity call: the first value (BX) and the second (CX).
// A supported machine answers 4850h and at most 0102h.
struct MachineIdentity {
  std::uint16_t first = 0x4850;
  std::uint16_t second = 0x0102;
};

// One key as the palmtop's keyboard gives it: the character (0 for function and cursor keys)
// and the key code (the PC keyboard scan code).
struct Key {
  std::uint8_t character = 0;
  std::uint8_t key_code = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// The numbers below are the core's (palmtop/core/services.h), given C++ types here.

// Display modes.
inline constexpr std::uint8_t kGraphicsMode =
    GRAPHICS_MODE;                                    // blank 640 x 200 one-bit graphics screen
inline constexpr std::uint8_t kTextMode = TEXT_MODE;  // the text screen

// Drawing rules.
inline constexpr std::uint8_t kRuleReplace = RULE_REPLACE;
inline constexpr std::uint8_t kRuleXor = RULE_XOR;  // a second equal drawing undoes the first
inline constexpr std::uint8_t kRuleText =
    RULE_TEXT;  // text fills its whole cells: a drawn blank erases

// Rectangle fills.
enum class RectFill : std::uint8_t {
  kOutline = FILL_OUTLINE,  // outline in the line style and the colour
  kSolid = FILL_SOLID,      // filled in the colour
  kPattern = FILL_PATTERN,  // the set bits of the fill pattern drawn in the colour, the clear bits
                            // untouched
};

// Line styles: bit 15 is the first pixel of a line, bit 14 the second, and so on, repeating.
inline constexpr std::uint16_t kLineSolid = LINE_SOLID;
inline constexpr std::uint16_t kLineDotted = LINE_DOTTED;

// Fill pattern: 8 bytes, one per screen row (row y uses byte y mod 8); bit 7 is x mod 8 = 0.
using FillPattern = std::array<std::uint8_t, 8>;

// Font codes: width x 256 + height.
inline constexpr std::uint16_t kFont8x8 = FONT_8X8;
inline constexpr std::uint16_t kFont10x11 = FONT_10X11;

// The text cursor's shape record: 130 bytes.
inline constexpr std::size_t kCursorShapeSize = CURSOR_SHAPE_SIZE;
using CursorShape = std::array<std::uint8_t, kCursorShapeSize>;

// Bytes a get-image buffer needs for the rectangle (x1, y1)-(x2, y2), corners inclusive:
// rows x ((width + 7) / 8) + 10. Corners may be given in either order.
constexpr std::size_t image_buffer_size(int x1, int y1, int x2, int y2) {
  const int width = (x2 >= x1 ? x2 - x1 : x1 - x2) + 1;
  const int rows = (y2 >= y1 ? y2 - y1 : y1 - y2) + 1;
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>((width + 7) / 8) + 10;
}

// Thrown by a host's read_key (or key_waiting, see palmtop/host/emulated_machine.h) when a
// scripted run has no keys left: the program cannot go on, and the runner ends it cleanly.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("no keys left in the key script") {}
};

// The machine's services with their C++ types: one declaration for each entry of the core's
// PDX_MACHINE_SERVICES (palmtop/core/services.h), named PALMDEX_SERVICE_<entry>. Services below
// declares exactly these, in the list's order, so that the interface follows from the core's
// list: an entry without its declaration here does not compile, and a declaration without an
// entry is never part of the interface.

// Machine identity: the two values the machine answers.
#define PALMDEX_SERVICE_machine_identity MachineIdentity machine_identity()

// System code: tells the system something (20h once after graphics mode is entered, 60h once
// before text mode). Nothing is returned.
#define PALMDEX_SERVICE_system_code void system_code(std::uint8_t code)

// Read key: waits for a key and takes it from the keyboard buffer.
#define PALMDEX_SERVICE_read_key Key read_key()

// Key waiting: true when a key waits; the key stays unread.
#define PALMDEX_SERVICE_key_waiting bool key_waiting()

// Bell: a beep.
#define PALMDEX_SERVICE_bell void bell()

// Display mode: kGraphicsMode gives a blank graphics screen, kTextMode the text screen.
#define PALMDEX_SERVICE_display_mode void display_mode(std::uint8_t mode)

// Fill pattern for RectFill::kPattern. The machine keeps a copy.
#define PALMDEX_SERVICE_fill_pattern void fill_pattern(const FillPattern& pattern)

// Rectangle from the current position to (x2, y2), both corners inclusive, drawn under the
// rule: outline, solid or pattern (see RectFill). The current position is not changed.
#define PALMDEX_SERVICE_rectangle void rectangle(std::int16_t x2, std::int16_t y2, RectFill fill)

// Line from the current position to (x2, y2) in the colour, the rule and the line style.
// The current position is not changed.
#define PALMDEX_SERVICE_line void line(std::int16_t x2, std::int16_t y2)

// Point: one pixel at (x, y) in the colour under the rule.
#define PALMDEX_SERVICE_point void point(std::int16_t x, std::int16_t y)

// Move to: (x, y) becomes the current position.
#define PALMDEX_SERVICE_move_to void move_to(std::int16_t x, std::int16_t y)

// Colour: 0 or 1. Text in colour 0 shows light on dark.
#define PALMDEX_SERVICE_colour void colour(std::uint8_t colour)

// Rule: kRuleReplace, kRuleXor or kRuleText. Under kRuleXor a second equal drawing undoes the
// first, and text inverts only its glyph pixels; under kRuleText a drawn blank erases its cell.
#define PALMDEX_SERVICE_rule void rule(std::uint8_t rule)

// Line style: a 16-bit pattern (kLineSolid, kLineDotted), used by lines and outlines.
#define PALMDEX_SERVICE_line_style void line_style(std::uint16_t style)

// Get image: saves the rectangle (x1, y1)-(x2, y2), corners inclusive, into `buffer`.
// Requires: buffer.size() >= image_buffer_size(x1, y1, x2, y2) (a smaller buffer saves nothing).
// Pixels outside the screen are saved as 0.
#define PALMDEX_SERVICE_get_image                                                    \
  void get_image(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, \
                 std::span<std::uint8_t> buffer)

// Put image: puts a get-image buffer back with its upper left at (x, y), replacing the pixels
// (put mode 0). Restores exactly the saved pixels. A buffer that is not a get-image buffer of
// this machine (too short for what its header says) draws nothing.
#define PALMDEX_SERVICE_put_image \
  void put_image(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> buffer)

// Text: draws `text` with the upper left of its first cell at (x, y) in the current font,
// colour and rule. The text ends at its first zero byte or at the end of the view. Bytes are
// code page 850 characters, all 256 of which have glyphs.
#define PALMDEX_SERVICE_text void text(std::int16_t x, std::int16_t y, std::string_view text)

// Font, first call: asks for the font of `code` (width x 256 + height) and returns its handle,
// 0 when the machine has no such font.
#define PALMDEX_SERVICE_get_font std::uint32_t get_font(std::uint16_t code)

// Font, second call: the font of a handle from get_font becomes current for text.
// Handle 0 changes nothing.
#define PALMDEX_SERVICE_select_font void select_font(std::uint32_t handle)

// Text cursor on: the cursor calls in their order (shape record, size 9, position); a cursor
// of that shape shows with its upper left at (x, y) until text_cursor_off.
#define PALMDEX_SERVICE_text_cursor_on \
  void text_cursor_on(const CursorShape& shape, std::int16_t x, std::int16_t y)

// Text cursor off: the cursor goes.
#define PALMDEX_SERVICE_text_cursor_off void text_cursor_off()

class Services {
 public:
  virtual ~Services() = default;

#define PALMDEX_DECLARE_SERVICE(entry, Name) virtual PALMDEX_SERVICE_##entry = 0;
  PDX_MACHINE_SERVICES(PALMDEX_DECLARE_SERVICE)
#undef PALMDEX_DECLARE_SERVICE
};

}  // namespace palmdex
