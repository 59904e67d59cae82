/*
 * Ties two glyph tables to their cell sizes and finds a font by its code, or null; the fonts are
 * static, so returned pointers stay valid while the program runs.
 */
#include "palmtop/host/fonts.h"

namespace palmdex {

extern const std::uint16_t kFont8x8Glyphs[256 * 8];
extern const std::uint16_t kFont10x11Glyphs[256 * 11];

const BitmapFont& font_8x8() {
  static const BitmapFont font{0x0808, 8, 8, kFont8x8Glyphs};
  return font;
}

const BitmapFont& font_10x11() {
  static const BitmapFont font{0x0A0B, 10, 11, kFont10x11Glyphs};
  return font;
}

const BitmapFont* font_for_code(std::uint16_t code) {
  if (code == font_8x8().code) return &font_8x8();
  if (code == font_10x11().code) return &font_10x11();
  return nullptr;
}

}  // namespace palmdex
