// The emulated palmtop: a 640 x 200 one-bit framebuffer in which every system service has the
// palmtop's effect, a key queue of (character, key code) pairs, a record of the system codes,
// display modes and service calls, and a configurable machine identity. Both fronts (headless and
// SDL) drive one of these; the toolkit sees only its Services interface.
//
// Drawing rules as this machine applies them:
//   rule 0 (replace): lines, points and fills set their pixels to the colour; text fills its
//     whole cells, glyph pixels in the colour and the rest in the other colour.
//   rule 3 (exclusive-or): every pixel drawn is exclusive-or'd with the colour, so a second equal
//     drawing undoes the first; text touches only its glyph pixels.
//   rule 8 (text): like rule 0 (a blank erases its cell to the background).
// Fill pattern fills touch only the pixels whose pattern bit is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "palmtop/face/services.h"
#include "palmtop/host/framebuffer.h"

namespace palmdex {

// Which service a recorded call was.
enum class ServiceId : std::uint8_t {
#define PALMDEX_SERVICE_ID(entry, Name) k##Name,
  PDX_MACHINE_SERVICES(PALMDEX_SERVICE_ID)
#undef PALMDEX_SERVICE_ID
};

// The name of a service ("rectangle", "select_font", ...), for messages.
const char* service_name(ServiceId id);

// One recorded service call and its arguments, in the order of the interface's parameters:
//   system_code, display_mode, colour, rule, line_style: a = the value
//   rectangle: a, b = x2, y2; c = fill     line, point, move_to: a, b = x, y
//   get_image: a, b, c, d = x1, y1, x2, y2  put_image: a, b = x, y
//   text: a, b = x, y; text = the characters drawn   get_font: a = code
//   select_font: a = the font code of the handle (0 for an unknown handle)
//   text_cursor_on: a, b = x, y             read_key: a = character, b = key code
//   key_waiting: a = the answer (0 or 1)
struct ServiceCall {
  explicit ServiceCall(ServiceId id_in, std::int32_t a_in = 0, std::int32_t b_in = 0,
                       std::int32_t c_in = 0, std::int32_t d_in = 0, std::string text_in = {})
      : id(id_in), a(a_in), b(b_in), c(c_in), d(d_in), text(std::move(text_in)) {}
  ServiceId id;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  std::int32_t d = 0;
  std::string text;
};

// A key of a script, and how many drawing calls must happen after the previous key was read (or
// after the start, for the first key) before it arrives. Until it arrives key_waiting answers
// false; read_key waits for it, so read_key delivers it at once.
struct ScriptedKey {
  Key key;
  std::uint32_t after_drawing_calls = 0;
};

class EmulatedMachine : public Services {
 public:
  // Key_waiting polls in a row without a drawing call between them after which the machine takes
  // it that the program only waits: a held key then arrives; with no keys left the key wait (see
  // set_key_wait) runs until one arrives, and without a key wait or poller the run ends
  // (KeysExhausted).
  static constexpr std::uint32_t kIdlePollLimit = 1000;

  EmulatedMachine() = default;

  // ---- Set-up (before or during a run)
  void set_identity(MachineIdentity identity) { identity_ = identity; }
  // Appends keys to the queue.
  void push_key(Key key, std::uint32_t after_drawing_calls = 0);
  void push_keys(const std::vector<Key>& keys);
  // Called when read_key finds the queue empty. A host that can wait for a person (SDL) installs
  // one that waits until it has pushed at least one key; with none (the headless host) read_key
  // throws KeysExhausted.
  void set_key_wait(std::function<void()> wait) { key_wait_ = std::move(wait); }
  // Called by key_waiting when the queue is empty (the SDL front pumps its events here and pushes
  // what arrived). Returning true means a key was pushed.
  void set_key_poller(std::function<bool()> poller) { key_poller_ = std::move(poller); }
  // Record service calls (on by default). Off for long interactive runs.
  void set_recording(bool on) { recording_ = on; }

  // ---- What the machine shows and recorded
  const Framebuffer& screen() const { return screen_; }
  Framebuffer& screen() { return screen_; }
  // The framebuffer with the text cursor drawn into it, as the display shows it.
  Framebuffer displayed_screen() const;
  const std::vector<ServiceCall>& calls() const { return calls_; }
  void clear_calls() { calls_.clear(); }
  const std::vector<std::uint8_t>& system_codes() const { return system_codes_; }
  const std::vector<std::uint8_t>& display_modes() const { return display_modes_; }
  // The current display mode (kTextMode before the program sets one).
  std::uint8_t display_mode_now() const { return mode_; }
  std::size_t bells() const { return bells_; }
  std::size_t keys_left() const { return keys_.size(); }
  std::uint64_t drawing_calls() const { return drawing_calls_; }
  // The text cursor's upper left while it shows.
  std::optional<std::pair<int, int>> cursor() const { return cursor_; }
  std::uint16_t current_font() const { return font_code_; }

  // ---- Services
  MachineIdentity machine_identity() override;
  void system_code(std::uint8_t code) override;
  Key read_key() override;
  bool key_waiting() override;
  void bell() override;
  void display_mode(std::uint8_t mode) override;
  void fill_pattern(const FillPattern& pattern) override;
  void rectangle(std::int16_t x2, std::int16_t y2, RectFill fill) override;
  void line(std::int16_t x2, std::int16_t y2) override;
  void point(std::int16_t x, std::int16_t y) override;
  void move_to(std::int16_t x, std::int16_t y) override;
  void colour(std::uint8_t colour) override;
  void rule(std::uint8_t rule) override;
  void line_style(std::uint16_t style) override;
  void get_image(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                 std::span<std::uint8_t> buffer) override;
  void put_image(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> buffer) override;
  void text(std::int16_t x, std::int16_t y, std::string_view text) override;
  std::uint32_t get_font(std::uint16_t code) override;
  void select_font(std::uint32_t handle) override;
  void text_cursor_on(const CursorShape& shape, std::int16_t x, std::int16_t y) override;
  void text_cursor_off() override;

 private:
  void record(ServiceCall call);
  void count_drawing_call();
  // Draws one pixel under the rule: `on` true draws the colour, false the other colour (text
  // background); exclusive-or draws only `on` pixels.
  void plot(int x, int y, bool on);
  void plot_styled(int x, int y, std::uint32_t& step);
  void draw_line_pixels(int x1, int y1, int x2, int y2, std::uint32_t& step);
  bool front_key_arrived() const;

  Framebuffer screen_;
  MachineIdentity identity_;
  std::deque<ScriptedKey> keys_;
  std::function<void()> key_wait_;
  std::function<bool()> key_poller_;
  std::vector<ServiceCall> calls_;
  std::vector<std::uint8_t> system_codes_;
  std::vector<std::uint8_t> display_modes_;
  bool recording_ = true;
  std::uint8_t mode_ = kTextMode;
  std::size_t bells_ = 0;
  std::uint64_t drawing_calls_ = 0;
  std::uint64_t drawing_calls_at_last_read_ = 0;
  std::uint32_t idle_polls_ = 0;

  int x_ = 0;
  int y_ = 0;
  std::uint8_t colour_ = 1;
  std::uint8_t rule_ = kRuleReplace;
  std::uint16_t line_style_ = kLineSolid;
  FillPattern fill_pattern_{};
  std::uint16_t font_code_ = kFont8x8;
  CursorShape cursor_shape_{};
  std::optional<std::pair<int, int>> cursor_;
};

}  // namespace palmdex
