/*
 * Keeps the drawing state, the saved screen areas of open windows and the memory they take in one
 * Toolkit object, and passes the actual drawing and key reading to Services. The state setters
 * record a value in `state_` before sending it on, so that read_key can send the whole state again
 * after waiting for a key. Windows live in numbered slots: opening one saves the pixels beneath it
 * and draws the frame, and closing it puts them back. Overlapping windows must therefore be closed
 * in the reverse order of opening. The program ends by throwing ProgramEnd, not by returning.
 */
#include "palmtop/toolkit.h"

#include <new>
#include <ostream>

namespace palmdex {

namespace {

// In rows 0 to 10 the screen mask is 800Fh and the cursor mask 7FF0h, high byte first, which makes
// a block 11 pixels wide; the other rows hold FFFFh and 0000h and leave the screen as it is. The
// last index written is 67 + 2 * 31 = 129.
constexpr CursorShape make_cursor_shape() {
  CursorShape shape{};
  // shape[0], shape[1]: 00h 00h. Then 32 rows of the screen mask, then 32 rows of the cursor mask.
  for (std::size_t row = 0; row < 32; ++row) {
    const bool block = row < 11;
    shape[2 + 2 * row] = block ? 0x80 : 0xFF;
    shape[3 + 2 * row] = block ? 0x0F : 0xFF;
    shape[66 + 2 * row] = block ? 0x7F : 0x00;
    shape[67 + 2 * row] = block ? 0xF0 : 0x00;
  }
  return shape;
}

constexpr std::int16_t i16(int v) { return static_cast<std::int16_t>(v); }

}  // namespace

const CursorShape kCursorShape = make_cursor_shape();

// Counts the shadow too: the saved width is x2 - x1 + 7 pixels, rounded up to whole bytes, and the
// height y2 - y1 + 7 rows. For 160, 60, 480, 120 that is 334 >> 3 = 41 bytes by 67 rows, plus 10,
// so 2757.
std::size_t window_save_size(int x1, int y1, int x2, int y2) {
  const auto columns = static_cast<unsigned>(x2 - x1 + 14) >> 3;
  return static_cast<std::size_t>(columns) * static_cast<std::size_t>(y2 - y1 + 7) + 10;
}

// Centres text of 10-pixel characters. From 160 to 480, five characters give 160 + 5 * (32 - 5) =
// 295. A title wider than the window starts left of x1.
int title_x(int x1, int x2, int length) { return x1 + 5 * ((x2 - x1) / 10 - length); }

Toolkit::Toolkit(Services& services, std::ostream& out) : services_(services), out_(out) {}

// Frees the buffers of windows still open without putting their pixels back.
Toolkit::~Toolkit() = default;

// ---- Start and end

void Toolkit::check_machine() {
  const MachineIdentity id = services_.machine_identity();
  if (id.first == 0x4850 && id.second <= 0x0102) return;
  out_ << kWrongMachineMessage;
  out_.flush();
  throw ProgramEnd{1};
}

void Toolkit::enter_graphics() {
  services_.display_mode(kGraphicsMode);
  set_colour(1);
  set_line_style(kLineSolid);
  set_rule(kRuleReplace);
}

void Toolkit::send_system_code(std::uint8_t code) { services_.system_code(code); }

void Toolkit::leave_program(int exit_code) {
  send_system_code(0x60);
  services_.display_mode(kTextMode);
  throw ProgramEnd{exit_code};
}

// ---- Drawing state

void Toolkit::set_font(std::uint16_t code) {
  // The code is kept, not what get_font answers, so each resend looks the font up again.
  state_.font = code;
  services_.select_font(services_.get_font(code));
}

void Toolkit::set_rule(std::uint16_t rule) {
  state_.rule = rule;
  services_.rule(static_cast<std::uint8_t>(rule));
}

void Toolkit::set_colour(std::uint16_t colour) {
  state_.colour = colour;
  services_.colour(static_cast<std::uint8_t>(colour));
}

void Toolkit::set_line_style(std::uint16_t style) {
  state_.line_style = style;
  services_.line_style(style);
}

void Toolkit::set_fill_pattern(const FillPattern& pattern) {
  state_.fill_pattern = pattern;
  services_.fill_pattern(pattern);
}

// The recorded position is the start of a line or rectangle, not its end, and that is where a
// resend moves back to.
void Toolkit::move_to(std::int16_t x, std::int16_t y) {
  state_.x = x;
  state_.y = y;
  services_.move_to(x, y);
}

// ---- Drawing

void Toolkit::draw_rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                             RectFill fill) {
  move_to(x1, y1);
  services_.rectangle(x2, y2, fill);
}

void Toolkit::draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  move_to(x1, y1);
  services_.line(x2, y2);
}

void Toolkit::draw_point(std::int16_t x, std::int16_t y) { services_.point(x, y); }

// Doing this twice restores the pixels. The rule is kRuleReplace afterwards, whatever it was
// before.
void Toolkit::invert_rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  set_rule(kRuleXor);
  draw_rectangle(x1, y1, x2, y2, RectFill::kSolid);
  set_rule(kRuleReplace);
}

void Toolkit::draw_text(std::int16_t x, std::int16_t y, std::string_view text) {
  services_.text(x, y, text.substr(0, text.find('\0')));
}

void Toolkit::get_image(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                        std::span<std::uint8_t> buffer) {
  services_.get_image(x1, y1, x2, y2, buffer);
}

void Toolkit::put_image(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> buffer) {
  services_.put_image(x, y, buffer);
}

void Toolkit::text_cursor_on(std::int16_t x, std::int16_t y) {
  services_.text_cursor_on(kCursorShape, x, y);
}

void Toolkit::text_cursor_off() { services_.text_cursor_off(); }

// ---- Keyboard

std::uint16_t Toolkit::read_key() {
  const Key key = services_.read_key();
  // Comes before the return so that callers can go on drawing with the state they had set.
  resend_drawing_state();
  last_key_ = key;
  return static_cast<std::uint16_t>(key.key_code << 8 | key.character);
}

bool Toolkit::key_waiting() { return services_.key_waiting(); }

void Toolkit::beep() { services_.bell(); }

void Toolkit::resend_drawing_state() {
  set_font(state_.font);
  set_rule(state_.rule);
  set_colour(state_.colour);
  move_to(state_.x, state_.y);
  set_line_style(state_.line_style);
  // There is no pattern to send until set_fill_pattern has been called once.
  if (state_.fill_pattern) set_fill_pattern(*state_.fill_pattern);
}

// ---- Windows

int Toolkit::open_window(int slot, int style, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                         std::int16_t y2, std::string_view title) {
  if (slot < 0 || slot >= kWindowSlots) return 1;
  const std::size_t size = window_save_size(x1, y1, x2, y2);
  WindowSlot& s = slots_[static_cast<std::size_t>(slot)];
  const std::size_t freed = s.buffer ? s.size : 0;
  // Budgets as if this slot's old window were already closed: with a limit of 10000, 8000 used and
  // 3000 freed, 5000 remain for the new one. The first test keeps the unsigned subtraction in the
  // second from wrapping. Every refusal comes before close_window, so a failed call leaves the old
  // window open.
  if (memory_used_ - freed > memory_limit_ || size > memory_limit_ - (memory_used_ - freed))
    return 1;
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]());
  if (!buffer) return 1;
  // A window still open in this slot is closed first, so that its screen is not lost.
  close_window(slot);

  // Must follow close_window and precede draw_frame, or the buffer would hold the old window or
  // the new frame instead of what lies beneath.
  get_image(x1, y1, i16(x2 + 6), i16(y2 + 6), std::span<std::uint8_t>(buffer.get(), size));
  draw_frame(style, x1, y1, x2, y2, title);
  s.buffer = std::move(buffer);
  s.size = size;
  s.x1 = x1;
  s.y1 = y1;
  memory_used_ += size;
  return 0;
}

void Toolkit::close_window(int slot) {
  if (slot < 0 || slot >= kWindowSlots) return;
  WindowSlot& s = slots_[static_cast<std::size_t>(slot)];
  if (!s.buffer) return;
  put_image(s.x1, s.y1, std::span<const std::uint8_t>(s.buffer.get(), s.size));
  s.buffer.reset();
  memory_used_ -= s.size;
  s.size = 0;
}

bool Toolkit::window_open(int slot) const {
  return slot >= 0 && slot < kWindowSlots && slots_[static_cast<std::size_t>(slot)].buffer;
}

void Toolkit::draw_frame(int style, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                         std::int16_t y2, std::string_view title) {
  set_fill_pattern(kShadowPattern);
  set_rule(kRuleReplace);
  set_colour(0);
  set_line_style(kLineSolid);

  // The shadow strips: right, 6 pixels wide; bottom, 4 rows.
  draw_rectangle(i16(x2 + 1), i16(y1 + 4), i16(x2 + 6), i16(y2 + 4), RectFill::kSolid);
  draw_rectangle(i16(x1 + 5), i16(y2 + 1), i16(x2 + 6), i16(y2 + 4), RectFill::kSolid);
  if (style == kFrameDouble) {
    set_colour(1);
    draw_rectangle(i16(x2 + 1), i16(y1 + 4), i16(x2 + 6), i16(y2 + 4), RectFill::kPattern);
    draw_rectangle(i16(x1 + 5), i16(y2 + 1), i16(x2 + 6), i16(y2 + 4), RectFill::kPattern);
  }

  set_colour(0);
  draw_rectangle(x1, y1, x2, y2, RectFill::kSolid);
  set_colour(1);
  draw_rectangle(x1, y1, x2, y2, RectFill::kOutline);
  if (style == kFrameDouble) {
    draw_rectangle(i16(x1 + 1), i16(y1 + 1), i16(x2 - 1), i16(y2 - 1), RectFill::kOutline);
  } else {
    // With the outline above, this makes a solid border 13 pixels thick, which covers the title's
    // rows y1 + 2 to y1 + 12.
    for (int i = 1; i <= 12; ++i)
      draw_rectangle(i16(x1 + i), i16(y1 + i), i16(x2 - i), i16(y2 - i), RectFill::kOutline);
  }

  const std::string_view shown = title.substr(0, title.find('\0'));
  const int x = title_x(x1, x2, static_cast<int>(shown.size()));
  set_font(kFont10x11);
  // The thick border has already filled the title band with colour 1, so it is cleared for the
  // text to show. The second inversion then gives both styles a title in colour 0 on colour 1.
  if (style != kFrameDouble) invert_rectangle(i16(x1 + 2), i16(y1 + 2), i16(x2 - 2), i16(y1 + 12));
  draw_text(i16(x), i16(y1 + 2), shown);
  invert_rectangle(i16(x1 + 2), i16(y1 + 2), i16(x2 - 2), i16(y1 + 12));
  set_font(kFont10x11);
}

// ---- Bars, message box, pane frame

void Toolkit::draw_title_bar(std::string_view text) {
  set_rule(kRuleText);
  set_colour(1);
  set_font(kFont8x8);
  draw_text(0, 1, text);
  // Nothing clears rows 0 to 9 first, so this gives a filled bar only where the area was blank.
  invert_rectangle(0, 0, 639, 9);
  draw_rectangle(0, 0, 639, 9, RectFill::kOutline);
  set_font(kFont10x11);
}

void Toolkit::draw_key_bar(std::string_view labels) {
  static constexpr std::int16_t kBoxX[10] = {31, 91, 151, 211, 275, 335, 395, 455, 519, 579};
  set_font(kFont8x8);
  set_colour(1);
  set_rule(kRuleReplace);
  for (std::int16_t x : kBoxX) draw_rectangle(x, 190, i16(x + 57), 199, RectFill::kSolid);
  // XOR cuts the labels out of the filled boxes. They are one string, so its spacing decides which
  // box each label falls in.
  set_rule(kRuleXor);
  draw_text(39, 191, labels);
  set_font(kFont10x11);
}

void Toolkit::show_message(std::string_view text) {
  open_window(kSlotMessage, kFrameDouble, 160, 60, 480, 120, "ERROR");
  const std::string_view shown = text.substr(0, text.find('\0'));
  draw_text(i16(160 + 4 * (40 - static_cast<int>(shown.size()))), 87, shown);
  beep();
  // Only polls; read_key is not called, so taking the key is left to the caller.
  while (!key_waiting()) {
  }
  close_window(kSlotMessage);
}

void Toolkit::draw_pane_frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                              std::string_view caption) {
  set_colour(1);
  set_font(kFont10x11);
  draw_rectangle(x1, y1, x2, y2, RectFill::kOutline);
  set_rule(kRuleText);
  // Five rows above the edge, the 11-row font straddles the frame's top line.
  draw_text(i16(x1 + 20), i16(y1 - 5), caption);
}

}  // namespace palmdex
