// The screen toolkit of the palmtop viewer: every drawing, key read and window of the viewer goes
// through a Toolkit. It wraps the system services (palmtop/services.h) so that the last value of
// every drawing setting is remembered and sent again after each key read, opens and closes framed
// pop-up windows that save and restore the screen beneath them, draws the title bar, the
// function-key bar, the error message box and the pane frames, checks the machine and ends the
// program.
//
// Coordinates are pixels, x 0-639 from the left, y 0-199 from the top; rectangles are given by
// their upper-left and lower-right corners, both inclusive. The 10 x 11 font (kFont10x11) is the
// resting font: each window, bar and frame operation leaves it selected.
//
// The toolkit is a context object: it holds the services, the drawing state, the window slots and
// the last key, and is passed explicitly to whatever draws. It keeps no global state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "palmtop/services.h"

namespace palmdex {

// Ending the program. leave_program and a failed check_machine throw it instead of exiting; the
// program's main (or the headless runner) catches it and ends with `exit_code`.
struct ProgramEnd {
  int exit_code = 0;
};

// The checkerboard of window shadows: one byte per row.
inline constexpr FillPattern kShadowPattern = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

// The text cursor's shape record: 00h 00h; 32 rows of two bytes (11 rows 80h 0Fh, 21 rows
// FFh FFh); 32 rows (11 rows 7Fh F0h, 21 rows 00h 00h).
extern const CursorShape kCursorShape;

// The message that check_machine writes on another machine (47 characters, the line end included).
inline constexpr std::string_view kWrongMachineMessage =
    "This program runs only on the HP100LX palmtop.\n";

// Window slots: 12, numbered 0 to 11. The slots the viewer uses.
inline constexpr int kWindowSlots = 12;
inline constexpr int kSlotMessage = 0;
inline constexpr int kSlotAbout = 1;
inline constexpr int kSlotHelp = 2;
inline constexpr int kSlotSettings = 3;

// Frame styles.
inline constexpr int kFrameDouble = 1;  // a double outline, the title in an inverted band, a shadow
inline constexpr int kFrameThick = 2;   // a border of 13 nested outlines with the title in it

// The last value sent of each drawing setting. All zero, and no fill pattern, until first set.
struct DrawingState {
  std::uint16_t font = 0;
  std::uint16_t rule = 0;
  std::uint16_t colour = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t line_style = 0;
  std::optional<FillPattern> fill_pattern;
};

// Bytes of the save buffer of a window (x1, y1)-(x2, y2): it covers the window and its shadow,
// (x1, y1)-(x2 + 6, y2 + 6): ((x2 - x1 + 14) >> 3) x (y2 - y1 + 7) + 10, the shift taken on the
// unsigned value.
std::size_t window_save_size(int x1, int y1, int x2, int y2);

// x of a window title of `length` characters: x1 + 5 x ((x2 - x1) / 10 - length), the division
// truncating toward zero (the title centred in 10-pixel cells).
int title_x(int x1, int x2, int length);

class Toolkit {
 public:
  // `services` and `out` must outlive the toolkit. `out` receives the wrong-machine message
  // (standard output in the programs).
  Toolkit(Services& services, std::ostream& out);
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // ---- Start and end

  // Refuses any machine but the supported palmtop: the identity must answer 4850h first and at
  // most 0102h (unsigned) second. Otherwise writes kWrongMachineMessage to `out` and throws
  // ProgramEnd{1}; the display mode has not been changed. Call first, before enter_graphics.
  void check_machine();

  // Display mode 6 (the blank graphics screen), then set_colour 1, set_line_style FFFFh, set_rule 0.
  void enter_graphics();

  // The system-code service; nothing is returned. 20h right after enter_graphics, 60h on leaving.
  void send_system_code(std::uint8_t code);

  // send_system_code 60h, display mode 3 (text), then throws ProgramEnd{exit_code}.
  [[noreturn]] void leave_program(int exit_code);

  // ---- Drawing state: each stores its argument, then sends it.

  // Asks the machine for the font of `code` (kFont8x8, kFont10x11) and makes it current.
  void set_font(std::uint16_t code);
  void set_rule(std::uint16_t rule);
  void set_colour(std::uint16_t colour);
  void set_line_style(std::uint16_t style);
  void set_fill_pattern(const FillPattern& pattern);
  // Stores and sends the current position.
  void move_to(std::int16_t x, std::int16_t y);

  // ---- Drawing. draw_rectangle and draw_line move the position through move_to;
  // invert_rectangle leaves the rule at 0; nothing else changes the drawing state.

  // move_to(x1, y1), then the rectangle to (x2, y2): kOutline in the line style, kSolid in the
  // colour, kPattern the fill pattern in the colour.
  void draw_rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                      RectFill fill);
  // move_to(x1, y1), then a line to (x2, y2).
  void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
  // One pixel in the colour.
  void draw_point(std::int16_t x, std::int16_t y);
  // set_rule 3, a solid rectangle, set_rule 0. Two equal calls leave the screen as before.
  void invert_rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
  // Text in the current font, colour and rule, up to its first zero byte.
  void draw_text(std::int16_t x, std::int16_t y, std::string_view text);
  // Saves (x1, y1)-(x2, y2) into `buffer`.
  // Requires: buffer.size() >= image_buffer_size(x1, y1, x2, y2).
  void get_image(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                 std::span<std::uint8_t> buffer);
  // Puts a get_image buffer back with its upper left at (x, y), replacing the pixels.
  void put_image(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> buffer);

  // ---- Text cursor (used by the settings form's text boxes)

  // Shows the text cursor (kCursorShape) with its upper left at (x, y).
  void text_cursor_on(std::int16_t x, std::int16_t y);
  void text_cursor_off();

  // ---- Keyboard

  // Waits for a key, then resend_drawing_state, then stores it as the last key.
  // Returns key code x 256 + character.
  std::uint16_t read_key();
  // True when a key is waiting; the key is not read.
  bool key_waiting();
  // The bell.
  void beep();
  // Sends font, rule, colour, position, line style and fill pattern, in this order, each with its
  // remembered value and through its setter. A fill pattern that was never set is not sent.
  void resend_drawing_state();

  // The most recent key read (character 0 for function and cursor keys). Both 0 before the first.
  std::uint8_t last_character() const { return last_key_.character; }
  std::uint8_t last_key_code() const { return last_key_.key_code; }
  Key last_key() const { return last_key_; }

  // ---- Windows and bars

  // Opens a framed window in `slot` (0-11): saves (x1, y1)-(x2 + 6, y2 + 6) in a new buffer of
  // window_save_size bytes, then draws the frame. Returns 0 when done, 1 when there is no memory
  // for the buffer (or the slot number is out of range): then nothing is drawn and the slot is
  // left as it was. A slot that still holds a window is first closed (its screen restored).
  // Afterwards: font 0A0Bh, rule 0, colour 1, line style solid, fill pattern the shadow.
  int open_window(int slot, int style, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                  std::int16_t y2, std::string_view title);
  // Puts the slot's saved screen back and frees its buffer. An empty slot (never opened, already
  // closed, or whose opening failed) or a slot number out of range: nothing happens.
  void close_window(int slot);
  // True while `slot` holds an open window.
  bool window_open(int slot) const;

  // Draws a window frame of `style` (kFrameDouble, kFrameThick) with its shadow and title, without
  // saving anything. Used by open_window.
  void draw_frame(int style, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::string_view title);

  // The title bar: `text` in the 8 x 8 font at (0, 1), light on a black band (0, 0)-(639, 9)
  // with an outline. Leaves rule 0 and font 0A0Bh.
  void draw_title_bar(std::string_view text);
  // The function-key bar: ten black boxes (x, 190)-(x + 57, 199) for F1 to F10 at
  // x = 31, 91, 151, 211, 275, 335, 395, 455, 519, 579, and `labels` (one line of 90 characters
  // in the 8 x 8 font, character k at x = 39 + 8k, y 191) white on them. Leaves rule 3 and font
  // 0A0Bh.
  void draw_key_bar(std::string_view labels);
  // The error message box: a style 1 window in slot 0, (160, 60)-(480, 120), titled "ERROR",
  // `text` at (160 + 4 x (40 - length), 87), the bell, then waits until a key is waiting,
  // without reading it, and closes the window. The key stays for the next read_key.
  void show_message(std::string_view text);
  // A pane frame: set_colour 1, set_font 0A0Bh, the outline under the rule in force, set_rule 8,
  // and `caption` at (x1 + 20, y1 - 5) (the viewer passes empty captions).
  void draw_pane_frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                       std::string_view caption);

  // ---- For tests and hosts

  const DrawingState& drawing_state() const { return state_; }
  Services& services() { return services_; }
  // Limits the bytes that open save buffers may take together, as the palmtop's memory would
  // (unlimited by default). An opening that would pass it fails as one with no memory does.
  void set_memory_limit(std::size_t bytes) { memory_limit_ = bytes; }

 private:
  struct WindowSlot {
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t size = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
  };

  Services& services_;
  std::ostream& out_;
  DrawingState state_;
  Key last_key_;
  std::array<WindowSlot, kWindowSlots> slots_;
  std::size_t memory_limit_ = std::numeric_limits<std::size_t>::max();
  std::size_t memory_used_ = 0;
};

}  // namespace palmdex
