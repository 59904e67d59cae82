// fontconv: converts a PSF console font (version 1 or 2, with its Unicode table, uncompressed)
// into a C++ table of the 256 code page 850 glyphs in cells of a chosen size, for the palmtop
// host's emulated screen.
//
//   zcat /usr/share/consolefonts/Uni2-VGA8.psf.gz > vga8.psf
//   fontconv vga8.psf 8x8 0 0 kFont8x8Glyphs "Uni2-VGA8.psf.gz (console-setup-linux)"
//       (standard output: the table, to be saved as palmtop/host/font_8x8.cpp)
//
// Arguments: the PSF file (or several, separated by commas: a character is taken from the first
// that has it; all must have the same glyph size), the cell size WxH, the glyph's offset in the
// cell (x, y), the name of the table, and the source named in the generated file's comment.
//
// Each code is looked up by its Unicode character (codes 00h-1Fh and 7Fh by the symbols that the
// PC's character set shows for them; code 00h as a blank). A character the font lacks takes the
// first of its listed look-alikes that the font has, else the font's glyph for U+FFFD, else an
// empty box. A glyph smaller than the cell is placed at the offset; the box-drawing and block
// characters (B0h-B2h tiled, B3h-DFh with their edge pixels drawn out) are extended to the
// cell's edges so that lines and blocks still join from cell to cell.
//
// PSF 1 layout (little-endian):            PSF 2 layout (little-endian):
//   0  2  magic 36h 04h                      0  4  magic 72h B5h 4Ah 86h
//   2  1  mode (1: 512 glyphs, 2: table)     4  4  version        8  4  header size
//   3  1  bytes per glyph (= height)        12  4  flags (1: table)
//   4  .. glyphs, 8 pixels wide             16  4  glyph count   20  4  bytes per glyph
//   then the table: per glyph u16 code      24  4  height        28  4  width
//   points, FFFEh starts a sequence,        header size: glyphs, rows of (width + 7) / 8 bytes
//   FFFFh ends the glyph's entries          then the table: per glyph UTF-8 characters, FEh
//                                           starts a sequence, FFh ends the glyph's entries
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The Unicode character of each code page 850 code as the palmtop's screen shows it.
constexpr std::uint16_t kCodePage850[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0h
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8h
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0h
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8h
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0h
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8h
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0h
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8h

};

struct Alternative {
  std::uint32_t wanted;
  std::uint32_t instead;
};
// Look-alikes for characters that console fonts often lack.
constexpr Alternative kAlternatives[] = {
    {0x25BA, 0x25B6}, {0x25BA, 0x25B8}, {0x25C4, 0x25C0}, {0x25C4, 0x25C2},
    {0x2017, 0x2550}, {0x2017, 0x005F}, {0x2302, 0x25B3}, {0x203C, 0x0021},
};

struct PsfFont {
  int width = 0;
  int height = 0;
  int bytes_per_row = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;
  std::map<std::uint32_t, std::size_t> by_character;
};

std::uint32_t u32le(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

bool read_psf(const std::vector<std::uint8_t>& d, PsfFont& font, std::string& error) {
  std::size_t pos = 0;
  std::size_t count = 0;
  std::size_t glyph_bytes = 0;
  bool table = false;
  bool version2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    count = (d[2] & 1) ? 512 : 256;
    table = (d[2] & 2) != 0;
    glyph_bytes = d[3];
    font.width = 8;
    font.height = d[3];
    pos = 4;
  } else if (d.size() >= 32 && u32le(d, 0) == 0x864AB572u) {
    version2 = true;
    pos = u32le(d, 8);
    table = (u32le(d, 12) & 1) != 0;
    count = u32le(d, 16);
    glyph_bytes = u32le(d, 20);
    font.height = static_cast<int>(u32le(d, 24));
    font.width = static_cast<int>(u32le(d, 28));
  } else {
    error = "not a PSF font";
    return false;
  }
  font.bytes_per_row = (font.width + 7) / 8;
  if (font.width <= 0 || font.width > 32 || font.height <= 0 || font.height > 64 ||
      glyph_bytes < static_cast<std::size_t>(font.bytes_per_row * font.height) || count == 0 ||
      count > 65536 || pos > d.size() || (d.size() - pos) / glyph_bytes < count) {
    error = "damaged PSF header or glyphs";
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    font.glyphs.emplace_back(d.begin() + static_cast<std::ptrdiff_t>(pos),
                             d.begin() + static_cast<std::ptrdiff_t>(pos + glyph_bytes));
    pos += glyph_bytes;
  }
  if (!table) {
    for (std::size_t i = 0; i < count && i < 256; ++i) font.by_character.emplace(i, i);
    return true;
  }
  for (std::size_t glyph = 0; glyph < count && pos < d.size(); ++glyph) {
    bool in_sequence = false;
    while (pos < d.size()) {
      std::uint32_t c = 0;
      if (!version2) {
        if (pos + 1 >= d.size()) return true;
        c = static_cast<std::uint32_t>(d[pos] | d[pos + 1] << 8);
        pos += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) {
          in_sequence = true;
          continue;
        }
      } else {
        const std::uint8_t b = d[pos];
        if (b == 0xFF) {
          ++pos;
          break;
        }
        if (b == 0xFE) {
          ++pos;
          in_sequence = true;
          continue;
        }
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        c = extra == 0 ? b : static_cast<std::uint32_t>(b & (0x3F >> extra));
        ++pos;
        for (; extra > 0 && pos < d.size(); --extra) c = c << 6 | (d[pos++] & 0x3Fu);
      }
      // Only single characters name a glyph; combining sequences are skipped.
      if (!in_sequence) font.by_character.emplace(c, glyph);
    }
  }
  return true;
}

bool glyph_pixel(const PsfFont& font, std::size_t glyph, int x, int y) {
  if (x < 0 || y < 0 || x >= font.width || y >= font.height) return false;
  const std::uint8_t byte =
      font.glyphs[glyph][static_cast<std::size_t>(y * font.bytes_per_row + x / 8)];
  return (byte >> (7 - x % 8)) & 1;
}

const std::size_t kNoGlyph = static_cast<std::size_t>(-1);

std::size_t find_glyph(const PsfFont& font, std::uint32_t wanted) {
  if (auto it = font.by_character.find(wanted); it != font.by_character.end()) return it->second;
  for (const Alternative& a : kAlternatives) {
    if (a.wanted != wanted) continue;
    if (auto it = font.by_character.find(a.instead); it != font.by_character.end())
      return it->second;
  }
  if (auto it = font.by_character.find(0xFFFD); it != font.by_character.end()) return it->second;
  return kNoGlyph;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: fontconv FONT.psf WxH XOFF YOFF TABLE_NAME SOURCE_NOTE\n";
    return 2;
  }
  int cell_w = 0;
  int cell_h = 0;
  if (std::sscanf(argv[2], "%dx%d", &cell_w, &cell_h) != 2 || cell_w < 1 || cell_w > 16 ||
      cell_h < 1 || cell_h > 32) {
    std::cerr << "fontconv: cell size must be WxH, W at most 16\n";
    return 2;
  }
  const int off_x = std::atoi(argv[3]);
  const int off_y = std::atoi(argv[4]);
  std::vector<PsfFont> fonts;
  const std::string names = argv[1];
  for (std::size_t start = 0; start <= names.size();) {
    std::size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    std::ifstream in(name, std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    PsfFont one;
    std::string error;
    if (!read_psf(data, one, error)) {
      std::cerr << "fontconv: " << name << ": " << error << "\n";
      return 1;
    }
    if (!fonts.empty() && (one.width != fonts[0].width || one.height != fonts[0].height)) {
      std::cerr << "fontconv: " << name << ": glyph size differs from the first font's\n";
      return 1;
    }
    fonts.push_back(std::move(one));
    start = end + 1;
  }
  const PsfFont& font = fonts[0];
  if (font.width + off_x > cell_w || font.height + off_y > cell_h || off_x < 0 || off_y < 0) {
    std::cerr << "fontconv: a " << font.width << "x" << font.height
              << " glyph does not fit the cell at that offset\n";
    return 1;
  }

  std::cout << "// Generated by tools/fontconv from " << argv[6] << ";\n"
            << "// glyphs " << font.width << "x" << font.height << " placed at (" << off_x << ", "
            << off_y << ") in " << cell_w << "x" << cell_h
            << " cells. Do not edit: regenerate (see palmtop/host/FONTS.md).\n"
            << "#include <cstdint>\n\n#include \"palmtop/host/fonts.h\"\n\n"
            << "namespace palmdex {\n\n"
            << "// 256 glyphs of " << cell_h
            << " rows each; in a row, bit 15 is the leftmost pixel.\n"
            << "extern const std::uint16_t " << argv[5] << "[256 * " << cell_h << "];\n"
            << "const std::uint16_t " << argv[5] << "[256 * " << cell_h << "] = {\n";
  int missing = 0;
  for (int code = 0; code < 256; ++code) {
    // The first font that has the character itself; else the first with a stand-in.
    const PsfFont* source = &fonts[0];
    for (const PsfFont& f : fonts) {
      if (f.by_character.count(kCodePage850[code]) != 0) {
        source = &f;
        break;
      }
    }
    const std::size_t glyph = find_glyph(*source, kCodePage850[code]);
    if (glyph == kNoGlyph) ++missing;
    const bool tiled = code >= 0xB0 && code <= 0xB2;
    const bool drawn_out = code >= 0xB3 && code <= 0xDF;
    std::cout << "    ";
    for (int y = 0; y < cell_h; ++y) {
      std::uint16_t row = 0;
      for (int x = 0; x < cell_w; ++x) {
        bool on = false;
        if (glyph == kNoGlyph) {
          // An empty box: the one defined stand-in for a character the font lacks.
          const int x2 = off_x + font.width - 2;
          const int y2 = off_y + font.height - 2;
          on = (x == off_x + 1 || x == x2) && y >= off_y + 1 && y <= y2;
          on = on || ((y == off_y + 1 || y == y2) && x >= off_x + 1 && x <= x2);
        } else if (tiled) {
          const int gx = ((x - off_x) % font.width + font.width) % font.width;
          const int gy = ((y - off_y) % font.height + font.height) % font.height;
          on = glyph_pixel(*source, glyph, gx, gy);
        } else if (drawn_out) {
          const int gx = std::min(std::max(x - off_x, 0), font.width - 1);
          const int gy = std::min(std::max(y - off_y, 0), font.height - 1);
          on = glyph_pixel(*source, glyph, gx, gy);
        } else {
          on = glyph_pixel(*source, glyph, x - off_x, y - off_y);
        }
        if (on) row = static_cast<std::uint16_t>(row | (0x8000u >> x));
      }
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%04X,", row);
      std::cout << hex << (y + 1 < cell_h ? " " : "");
    }
    char note[16];
    std::snprintf(note, sizeof note, "  // %02Xh", code);
    std::cout << note << "\n";
  }
  std::cout << "};\n\n}  // namespace palmdex\n";
  if (missing > 0) std::cerr << "fontconv: " << missing << " codes drawn as an empty box\n";
  return 0;
}
