#include "shared/cp850.h"

#include <array>
#include <cstdint>

namespace palmdex {

namespace {

// Unicode code points of the bytes 80h..FFh of code page 850. Bytes below 80h are ASCII and map
// to themselves; control bytes are kept as they are rather than shown as graphic symbols.
constexpr std::array<std::uint16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80..87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88..8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90..97
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98..9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0..A7
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8..AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0..B7
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8..BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0..C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8..CF
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0..D7
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8..DF
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0..E7
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8..EF
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0..F7
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8..FF
};

// What Windows-1252 shows for a code page 850 byte whose character it lacks: box drawing
// becomes '+', '-', '=' or '|', shades and blocks '#'.
char nearest_plain_character(unsigned char oem) {
  switch (oem) {
    case 0xB3:
    case 0xBA: return '|';
    case 0xC4: return '-';
    case 0xCD: return '=';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDF:
    case 0xFE: return '#';
    case 0xD5: return 'i';  // dotless i
    case 0xF2: return '_';  // double low line
    default: return '+';    // corners and junctions of the box drawing set
  }
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the bytes there are not
// a well-formed sequence.
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& code_point) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (byte(i + k) & 0x3Fu);
  }
  if (code_point < minimum || code_point > 0x10FFFF) return 0;
  return length;
}

// The code page 850 byte of a code point of 80h or above, or '?' when the set lacks it.
char cp850_from_code_point(std::uint32_t code_point) {
  for (std::size_t k = 0; k < kUpperHalf.size(); ++k) {
    if (kUpperHalf[k] == code_point) return static_cast<char>(0x80 + k);
  }
  return '?';
}

}  // namespace

std::string cp850_to_utf8(std::string_view oem_text) {
  std::string out;
  out.reserve(oem_text.size());
  for (char c : oem_text) {
    const auto oem = static_cast<unsigned char>(c);
    append_utf8(out, oem < 0x80 ? oem : kUpperHalf[oem - 0x80]);
  }
  return out;
}

std::string cp850_to_windows1252(std::string_view oem_text) {
  std::string out;
  out.reserve(oem_text.size());
  for (char c : oem_text) {
    const auto oem = static_cast<unsigned char>(c);
    if (oem < 0x80) {
      out.push_back(c);
      continue;
    }
    const std::uint16_t code_point = kUpperHalf[oem - 0x80];
    // Windows-1252 is Latin-1 from A0h up; of the rest, code page 850 only has the florin.
    if (code_point >= 0xA0 && code_point <= 0xFF) {
      out.push_back(static_cast<char>(code_point));
    } else if (code_point == 0x0192) {
      out.push_back('\x83');
    } else {
      out.push_back(nearest_plain_character(oem));
    }
  }
  return out;
}

std::string windows1252_to_cp850(std::string_view ansi_text) {
  std::string out;
  out.reserve(ansi_text.size());
  for (const char c : ansi_text) {
    const auto ansi = static_cast<unsigned char>(c);
    if (ansi < 0x80) {
      out.push_back(c);
    } else if (ansi == 0x83) {
      out.push_back('\x9F');  // the florin, the one character of 80h..9Fh that code page 850 has
    } else {
      out.push_back(ansi >= 0xA0 ? cp850_from_code_point(ansi) : '?');
    }
  }
  return out;
}

bool is_well_formed_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code_point = 0;
    const std::size_t length = decode_utf8(text, i, code_point);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_to_cp850(std::string_view utf8_text) {
  std::string out;
  out.reserve(utf8_text.size());
  for (std::size_t i = 0; i < utf8_text.size();) {
    std::uint32_t code_point = 0;
    const std::size_t length = decode_utf8(utf8_text, i, code_point);
    if (length == 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    i += length;
    if (code_point < 0x80) {
      out.push_back(static_cast<char>(code_point));
      continue;
    }
    out.push_back(cp850_from_code_point(code_point));
  }
  return out;
}

}  // namespace palmdex
