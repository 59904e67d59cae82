// ASCII letter case: names, drive letters and search texts compare and upper-case only the 26
// ASCII letters; every other byte (code page 850 letters included) stays as it is.
#pragma once

#include <algorithm>
#include <string_view>

namespace palmdex {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr unsigned char ascii_upper(unsigned char c) {
  return static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
}

inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_upper(x) == ascii_upper(y);
         });
}

}  // namespace palmdex
