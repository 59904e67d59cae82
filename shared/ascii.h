// ASCII letter case: names, drive letters and search texts compare and upper-case only the 26
// ASCII letters; every other byte (code page 850 letters included) stays as it is.
#pragma once

namespace palmdex {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr unsigned char ascii_upper(unsigned char c) {
  return static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
}

}  // namespace palmdex
