// The screen toolkit of the palmtop viewer: every drawing, key read and window of the viewer goes
// through a Toolkit. It wraps the system services (palmtop/face/services.h) so that the last value
// of every drawing setting is remembered and sent again after each key read, opens and closes
// framed pop-up windows that save and restore the screen beneath them, draws the title bar, the
// function-key bar, the error message box and the pane frames, checks the machine and ends the
// program.
//
// Coordinates are pixels, x 0-639 from the left, y 0-199 from the top; rectangles are given by
// their upper-left and lower-right corners, both inclusive. The 10 x 11 font (kFont10x11) is the
// resting font: each window, bar and frame operation leaves it selected.
//
// The toolkit itself is the C89 core of palmtop/core/ (the code that runs on the palmtop); this
// header is its C++ face for the emulated machine's hosts and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "palmtop/core/toolkit.h"
#include "palmtop/face/services.h"

namespace palmdex {

// Ending the program. leave_program and a failed check_machine throw it instead of exiting; the
// program's main (or the headless runner) catches it and ends with `exit_code`.
struct ProgramEnd {
  int exit_code = 0;
};

// The checkerboard of window shadows: one byte per row.
inline constexpr FillPattern kShadowPattern = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

// The message that check_machine writes on another machine (47 characters, the line end included).
inline constexpr std::string_view kWrongMachineMessage = WRONG_MACHINE_MESSAGE;

// Window slots: 12, numbered 0 to 11. The slots the viewer uses.
inline constexpr int kWindowSlots = WINDOW_SLOTS;
inline constexpr int kSlotMessage = SLOT_MESSAGE;
inline constexpr int kSlotAbout = SLOT_ABOUT;
inline constexpr int kSlotHelp = SLOT_HELP;
inline constexpr int kSlotSettings = SLOT_SETTINGS;

// Frame styles.
inline constexpr int kFrameDouble =
    FRAME_DOUBLE;                                // a double outline, the title in a band, a shadow
inline constexpr int kFrameThick = FRAME_THICK;  // a border of 13 nested outlines, the title in it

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

// The C++ face of the viewer core's toolkit (palmtop/core/toolkit.h): the hosts and the tests
// drive the very C code that runs on the palmtop through it. It binds the core's service table
// to a Services object, gives the core its save buffers from the heap (within an optional
// limit), its files from a directory, and turns the core's end of the program into ProgramEnd.
class Toolkit {
 public:
  // `services` and `out` must outlive the toolkit. `out` receives the wrong-machine message
  // (standard output in the programs). Files are opened in the current directory until
  // set_directory.
  Toolkit(Services& services, std::ostream& out);
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // The directory whose palmdex.cfg, palmdex.xdb and palmdex.ydb the core opens.
  void set_directory(const std::filesystem::path& dir) { dir_ = dir; }

  // ---- Start and end (see palmtop/core/toolkit.h for each operation)

  // Throws ProgramEnd{1} after writing kWrongMachineMessage on another machine.
  void check_machine();
  void enter_graphics();
  void send_system_code(std::uint8_t code);
  // Throws ProgramEnd{exit_code} after system code 60h and text mode.
  [[noreturn]] void leave_program(int exit_code);

  // ---- Drawing state
  void set_font(std::uint16_t code);
  void set_rule(std::uint16_t rule);
  void set_colour(std::uint16_t colour);
  void set_line_style(std::uint16_t style);
  void set_fill_pattern(const FillPattern& pattern);
  void move_to(std::int16_t x, std::int16_t y);

  // ---- Drawing
  void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
  // Text up to its first zero byte.
  void draw_text(std::int16_t x, std::int16_t y, std::string_view text);

  // ---- Keyboard
  std::uint16_t read_key();
  bool key_waiting();
  std::uint8_t last_character() const { return core_.last_character; }
  std::uint8_t last_key_code() const { return core_.last_key_code; }
  Key last_key() const { return Key{core_.last_character, core_.last_key_code}; }

  // ---- Windows and bars
  int open_window(int slot, int style, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                  std::int16_t y2, std::string_view title);
  void close_window(int slot);
  bool window_open(int slot) const;
  void draw_title_bar(std::string_view text);
  void draw_key_bar(std::string_view labels);
  void show_message(std::string_view text);
  void draw_pane_frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                       std::string_view caption);

  // ---- For the viewer, tests and hosts

  // The core's toolkit, for the core's panes, form and key loop.
  ::toolkit* core() { return &core_; }
  DrawingState drawing_state() const;
  Services& services() { return services_; }
  // Limits the bytes that open save buffers may take together, as the palmtop's memory would
  // (unlimited by default). An opening that would pass it fails as one with no memory does.
  void set_memory_limit(std::size_t bytes) { memory_limit_ = bytes; }

 private:
  struct Binding;

  Services& services_;
  std::ostream& out_;
  std::filesystem::path dir_ = ".";
  palmtop_services table_{};
  ::toolkit core_{};
  std::size_t memory_limit_ = std::numeric_limits<std::size_t>::max();
  std::size_t memory_used_ = 0;
  std::map<void*, std::size_t> buffers_;
  FillPattern stored_pattern_{};  // what the core's remembered fill pattern points to
};

}  // namespace palmdex
