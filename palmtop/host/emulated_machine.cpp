/*
 * Carries out the palmtop's services in memory: calls change a one-bit framebuffer, a set of
 * drawing settings or a key queue, and leave an entry in the call log while recording is on.
 * Settings stay in force until changed, and lines, rectangles, points and text all end in plot,
 * which applies rule and colour. Shapes, text and image puts also advance a drawing-call counter,
 * which the key services compare with its value at the last key read to decide when a scripted key
 * arrives. The text cursor stays out of the framebuffer; displayed_screen lays it over a copy.
 */
#include "palmtop/host/emulated_machine.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "palmtop/host/fonts.h"

namespace palmdex {

// The service list that makes the enumeration also makes the cases, so a service added to the list
// gets its name without an edit here. "?" answers a value outside the enumeration.
const char* service_name(ServiceId id) {
  switch (id) {
#define PALMDEX_SERVICE_NAME(entry, Name) \
  case ServiceId::k##Name: return #entry;
    PDX_MACHINE_SERVICES(PALMDEX_SERVICE_NAME)
#undef PALMDEX_SERVICE_NAME
  }
  return "?";
}

// The delay counts from the last key read, not from this push: with the last read at 10 drawing
// calls, a front key pushed with a delay of 3 arrives at call 13.
void EmulatedMachine::push_key(Key key, std::uint32_t after_drawing_calls) {
  keys_.push_back(ScriptedKey{key, after_drawing_calls});
}

void EmulatedMachine::push_keys(const std::vector<Key>& keys) {
  for (const Key& key : keys) push_key(key);
}

void EmulatedMachine::record(ServiceCall call) {
  if (recording_) calls_.push_back(std::move(call));
}

// Drawing counts as progress, so it restarts the idle count that key_waiting keeps. Calls that
// only change settings, and get_image, do not come through here.
void EmulatedMachine::count_drawing_call() {
  ++drawing_calls_;
  idle_polls_ = 0;
}

// Only the front key is tested, so a later key with a shorter delay cannot overtake it.
bool EmulatedMachine::front_key_arrived() const {
  return !keys_.empty() &&
         drawing_calls_ - drawing_calls_at_last_read_ >= keys_.front().after_drawing_calls;
}

// ---- Machine, keyboard, sound

MachineIdentity EmulatedMachine::machine_identity() {
  record(ServiceCall{ServiceId::kMachineIdentity, identity_.first, identity_.second});
  return identity_;
}

void EmulatedMachine::system_code(std::uint8_t code) {
  record(ServiceCall{ServiceId::kSystemCode, code});
  system_codes_.push_back(code);
}

Key EmulatedMachine::read_key() {
  // The poller goes first because the wait may block. Its return value is not used; the queue
  // itself shows whether a key came.
  if (keys_.empty() && key_poller_) key_poller_();
  if (keys_.empty() && key_wait_) key_wait_();
  if (keys_.empty()) throw KeysExhausted();
  // A key still held back arrives now: read_key waits for it.
  const Key key = keys_.front().key;
  keys_.pop_front();
  // The next key's delay is measured from this read.
  drawing_calls_at_last_read_ = drawing_calls_;
  idle_polls_ = 0;
  record(ServiceCall{ServiceId::kReadKey, key.character, key.key_code});
  return key;
}

bool EmulatedMachine::key_waiting() {
  if (keys_.empty() && key_poller_) key_poller_();
  bool waiting = front_key_arrived();
  // The count rises only on polls that find no arrived key, so the 1000th such poll in a row
  // enters this branch.
  if (!waiting && ++idle_polls_ >= kIdlePollLimit) {
    // The program does nothing but wait for a key: time passes, a held key arrives.
    idle_polls_ = 0;
    // With nothing held and a front that can wait for a person, wait there rather than spin.
    if (keys_.empty() && key_wait_) key_wait_();
    if (!keys_.empty()) {
      // Clearing the delay keeps the key arrived: later polls also answer true until read_key
      // takes it.
      keys_.front().after_drawing_calls = 0;
      waiting = true;
    } else if (!key_wait_ && !key_poller_) {
      // With a poller but no key wait the answer is false instead, and the idle count starts again
      // from 0.
      throw KeysExhausted();
    }
  }
  record(ServiceCall{ServiceId::kKeyWaiting, waiting ? 1 : 0});
  return waiting;
}

void EmulatedMachine::bell() {
  record(ServiceCall{ServiceId::kBell});
  ++bells_;
}

void EmulatedMachine::display_mode(std::uint8_t mode) {
  record(ServiceCall{ServiceId::kDisplayMode, mode});
  display_modes_.push_back(mode);
  mode_ = mode;
  // Only graphics mode wipes the picture and hides the cursor; pen, colour, rule and font survive
  // a mode change.
  if (mode == kGraphicsMode) {
    screen_.clear();
    cursor_.reset();
  }
}

// ---- Drawing settings

void EmulatedMachine::fill_pattern(const FillPattern& pattern) {
  record(ServiceCall{ServiceId::kFillPattern, pattern[0], pattern[1]});
  fill_pattern_ = pattern;
}

// Sets the starting point of line and rectangle. Neither moves it, so successive lines fan out
// from one point until the next move_to.
void EmulatedMachine::move_to(std::int16_t x, std::int16_t y) {
  record(ServiceCall{ServiceId::kMoveTo, x, y});
  x_ = x;
  y_ = y;
}

void EmulatedMachine::colour(std::uint8_t colour) {
  record(ServiceCall{ServiceId::kColour, colour});
  colour_ = colour != 0 ? 1 : 0;
}

void EmulatedMachine::rule(std::uint8_t rule) {
  record(ServiceCall{ServiceId::kRule, rule});
  rule_ = rule;
}

void EmulatedMachine::line_style(std::uint16_t style) {
  record(ServiceCall{ServiceId::kLineStyle, style});
  line_style_ = style;
}

// ---- Pixels

void EmulatedMachine::plot(int x, int y, bool on) {
  // Shapes and text may run off the screen; their outside pixels are dropped here.
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  if (rule_ == kRuleXor) {
    if (on && colour_ != 0) screen_.set(x, y, !screen_.get(x, y));
    return;
  }
  // With colour 1, "on" sets and "off" clears; with colour 0 it is the reverse, which gives
  // inverse text.
  screen_.set(x, y, on ? colour_ != 0 : colour_ == 0);
}

// Reads the style from bit 15 down, repeating every 16 steps: 0xF0F0 draws steps 0 to 3 and skips
// 4 to 7. The step advances over gaps too, and gap pixels keep what they had.
void EmulatedMachine::plot_styled(int x, int y, std::uint32_t& step) {
  const bool on = (line_style_ >> (15 - step % 16)) & 1;
  ++step;
  if (on) plot(x, y, true);
}

// Bresenham's line with both ends drawn; dy is held negative so that one error term serves all
// directions. From (0,0) to (4,2) it plots (0,0), (1,1), (2,1), (3,2), (4,2).
void EmulatedMachine::draw_line_pixels(int x1, int y1, int x2, int y2, std::uint32_t& step) {
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot_styled(x1, y1, step);
    if (x1 == x2 && y1 == y2) break;
    // Both tests need the error from before either step; that is what allows a diagonal move.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void EmulatedMachine::rectangle(std::int16_t x2_in, std::int16_t y2_in, RectFill fill) {
  record(ServiceCall{ServiceId::kRectangle, x2_in, y2_in, static_cast<std::int32_t>(fill)});
  count_drawing_call();
  const int x1 = std::min<int>(x_, x2_in);
  const int x2 = std::max<int>(x_, x2_in);
  const int y1 = std::min<int>(y_, y2_in);
  const int y2 = std::max<int>(y_, y2_in);
  if (fill == RectFill::kOutline) {
    // Each pixel of the outline once, so that an exclusive-or outline undoes itself; the style
    // runs on around the rectangle.
    std::uint32_t step = 0;
    for (int x = x1; x <= x2; ++x) plot_styled(x, y1, step);
    // In a rectangle one row high, the bottom edge would retrace this row and an exclusive-or
    // would erase it. The test for a single column below guards the left edge likewise.
    if (y2 == y1) return;
    for (int y = y1 + 1; y <= y2; ++y) plot_styled(x2, y, step);
    if (x2 == x1) return;
    for (int x = x2 - 1; x >= x1; --x) plot_styled(x, y2, step);
    for (int y = y2 - 1; y > y1; --y) plot_styled(x1, y, step);
    return;
  }
  // Clipping before the loops bounds the work for far-off corners and keeps x and y non-negative
  // for the pattern index below.
  const int cx1 = std::max(x1, 0);
  const int cx2 = std::min(x2, kScreenWidth - 1);
  const int cy1 = std::max(y1, 0);
  const int cy2 = std::min(y2, kScreenHeight - 1);
  for (int y = cy1; y <= cy2; ++y) {
    for (int x = cx1; x <= cx2; ++x) {
      // The pattern is anchored to the screen, not the rectangle, so neighbouring fills join up.
      // Pixel (3,10) takes byte 2, bit 4.
      if (fill == RectFill::kPattern &&
          ((fill_pattern_[static_cast<std::size_t>(y % 8)] >> (7 - x % 8)) & 1) == 0)
        continue;
      plot(x, y, true);
    }
  }
}

void EmulatedMachine::line(std::int16_t x2, std::int16_t y2) {
  record(ServiceCall{ServiceId::kLine, x2, y2});
  count_drawing_call();
  std::uint32_t step = 0;
  draw_line_pixels(x_, y_, x2, y2, step);
}

void EmulatedMachine::point(std::int16_t x, std::int16_t y) {
  record(ServiceCall{ServiceId::kPoint, x, y});
  count_drawing_call();
  plot(x, y, true);
}

// ---- Images
//
// Get-image buffer (the layout is this machine's own):
//   offset 0  2  width in pixels (little-endian)
//          2  2  height in rows (little-endian)
//          4  6  zero
//         10  .. height rows of (width + 7) / 8 bytes, bit 7 the leftmost pixel, 1 set

void EmulatedMachine::get_image(std::int16_t x1_in, std::int16_t y1_in, std::int16_t x2_in,
                                std::int16_t y2_in, std::span<std::uint8_t> buffer) {
  record(ServiceCall{ServiceId::kGetImage, x1_in, y1_in, x2_in, y2_in});
  const int x1 = std::min<int>(x1_in, x2_in);
  const int x2 = std::max<int>(x1_in, x2_in);
  const int y1 = std::min<int>(y1_in, y2_in);
  const int y2 = std::max<int>(y1_in, y2_in);
  if (buffer.size() < image_buffer_size(x1, y1, x2, y2)) return;
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  const std::size_t stride = static_cast<std::size_t>((width + 7) / 8);
  // The loop below only ORs bits in, so old contents must go first. A 10 x 3 image has 2 bytes a
  // row and uses 16 bytes; anything after them is left alone.
  std::fill(buffer.begin(), buffer.begin() + 10 + static_cast<std::ptrdiff_t>(stride) * height,
            std::uint8_t{0});
  buffer[0] = static_cast<std::uint8_t>(width);
  buffer[1] = static_cast<std::uint8_t>(width >> 8);
  buffer[2] = static_cast<std::uint8_t>(height);
  buffer[3] = static_cast<std::uint8_t>(height >> 8);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (screen_.get(x1 + col, y1 + row))
        buffer[10 + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(col / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (col % 8));
}

void EmulatedMachine::put_image(std::int16_t x, std::int16_t y,
                                std::span<const std::uint8_t> buffer) {
  record(ServiceCall{ServiceId::kPutImage, x, y});
  count_drawing_call();
  if (buffer.size() < 10) return;
  const int width = buffer[0] | buffer[1] << 8;
  const int height = buffer[2] | buffer[3] << 8;
  // The size comes from the buffer itself, so it is checked before any row is read. Zero is ruled
  // out first because width - 1 would turn negative.
  if (width == 0 || height == 0 || buffer.size() < image_buffer_size(0, 0, width - 1, height - 1))
    return;
  const std::size_t stride = static_cast<std::size_t>((width + 7) / 8);
  // Writes both set and clear pixels straight to the screen, whatever the rule and colour.
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      screen_.set(x + col, y + row,
                  (buffer[10 + static_cast<std::size_t>(row) * stride +
                          static_cast<std::size_t>(col / 8)] >>
                   (7 - col % 8)) &
                      1);
}

// ---- Text and fonts

void EmulatedMachine::text(std::int16_t x, std::int16_t y, std::string_view text_in) {
  const std::string_view text = text_in.substr(0, text_in.find('\0'));
  record(ServiceCall{ServiceId::kText, x, y, 0, 0, std::string(text)});
  count_drawing_call();
  const BitmapFont* font = font_for_code(font_code_);
  if (font == nullptr) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up select glyphs 128 to 255 instead of going negative.
    const auto character = static_cast<std::uint8_t>(text[i]);
    const int cell_x = x + static_cast<int>(i) * font->width;
    // Later cells lie further right still. With a 10-pixel font at x = 620, the cells at 620 and
    // 630 are drawn and the third stops the loop.
    if (cell_x >= kScreenWidth) break;
    for (int row = 0; row < font->height; ++row)
      for (int col = 0; col < font->width; ++col)
        plot(cell_x + col, y + row, font->pixel(character, col, row));
  }
}

// The handle is the font code itself, with 0 for a code that has no font.
std::uint32_t EmulatedMachine::get_font(std::uint16_t code) {
  record(ServiceCall{ServiceId::kGetFont, code});
  return font_for_code(code) != nullptr ? code : 0;
}

void EmulatedMachine::select_font(std::uint32_t handle) {
  // The range test comes before the narrowing, or 0x10808 would pass as 0x0808. An unknown handle
  // leaves the current font selected.
  const bool known =
      handle <= 0xFFFF && font_for_code(static_cast<std::uint16_t>(handle)) != nullptr;
  record(ServiceCall{ServiceId::kSelectFont, known ? static_cast<std::int32_t>(handle) : 0});
  if (known) font_code_ = static_cast<std::uint16_t>(handle);
}

// ---- Text cursor
//
// Shape record: 2 bytes, then 32 rows of a 16-bit screen mask and 32 rows of a 16-bit cursor
// mask (each row high byte first, bit 15 the leftmost pixel). A shown pixel is the screen pixel
// AND the screen mask, exclusive-or the cursor mask.

void EmulatedMachine::text_cursor_on(const CursorShape& shape, std::int16_t x, std::int16_t y) {
  record(ServiceCall{ServiceId::kTextCursorOn, x, y});
  // Only shape and place are stored, so moving or hiding the cursor has no pixels to restore.
  cursor_shape_ = shape;
  cursor_ = std::pair<int, int>{x, y};
}

void EmulatedMachine::text_cursor_off() {
  record(ServiceCall{ServiceId::kTextCursorOff});
  cursor_.reset();
}

Framebuffer EmulatedMachine::displayed_screen() const {
  Framebuffer shown = screen_;
  if (!cursor_) return shown;
  const auto [cx, cy] = *cursor_;
  for (int row = 0; row < 32; ++row) {
    const std::size_t s = 2 + 2 * static_cast<std::size_t>(row);
    // The cursor mask follows the 2 leading bytes and 64 bytes of screen mask; row 31 ends at byte
    // 129.
    const std::size_t c = 66 + 2 * static_cast<std::size_t>(row);
    const unsigned screen_mask =
        static_cast<unsigned>(cursor_shape_[s] << 8 | cursor_shape_[s + 1]);
    const unsigned cursor_mask =
        static_cast<unsigned>(cursor_shape_[c] << 8 | cursor_shape_[c + 1]);
    for (int col = 0; col < 16; ++col) {
      const unsigned bit = 0x8000u >> col;
      // Screen and cursor mask bits 1,0 keep the pixel, 0,0 clear it, 0,1 set it and 1,1 invert
      // it.
      const bool pixel =
          (shown.get(cx + col, cy + row) && (screen_mask & bit)) != ((cursor_mask & bit) != 0);
      shown.set(cx + col, cy + row, pixel);
    }
  }
  return shown;
}

}  // namespace palmdex
