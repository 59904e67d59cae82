// Key names and the (character, key code) pairs that the palmtop's keyboard gives for them
// (PC keyboard scan codes). Used by key scripts (palmdex-headless --keys) and tests.
//
// Names (case-sensitive for single characters, not for the others):
//   Esc, Backspace, Tab, Enter, Space, Del, Home, End, PgUp, PgDn, Up, Down, Left, Right, F1..F10;
//   a single letter, digit or punctuation character: itself, with its key's scan code (upper-case
//   letters and shifted punctuation carry the code of the key they are typed on); a single
//   character of code page 850's upper half in UTF-8 ("ü", "é"): its code page 850 byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "palmtop/services.h"

namespace palmdex {

// Some keys, for tests and programs.
inline constexpr Key kKeyEsc{0x1B, 0x01};
inline constexpr Key kKeyBackspace{0x08, 0x0E};
inline constexpr Key kKeyTab{0x09, 0x0F};
inline constexpr Key kKeyEnter{0x0D, 0x1C};
inline constexpr Key kKeySpace{0x20, 0x39};
inline constexpr Key kKeyHome{0x00, 0x47};
inline constexpr Key kKeyUp{0x00, 0x48};
inline constexpr Key kKeyPgUp{0x00, 0x49};
inline constexpr Key kKeyLeft{0x00, 0x4B};
inline constexpr Key kKeyRight{0x00, 0x4D};
inline constexpr Key kKeyEnd{0x00, 0x4F};
inline constexpr Key kKeyDown{0x00, 0x50};
inline constexpr Key kKeyPgDn{0x00, 0x51};
inline constexpr Key kKeyDel{0x00, 0x53};
// F1 to F10: character 0, key codes 3Bh to 44h.
constexpr Key function_key(int n) { return Key{0x00, static_cast<std::uint8_t>(0x3A + n)}; }

// The key of a printable ASCII character (20h to 7Eh) with its key's scan code; nullopt for
// any other byte.
std::optional<Key> key_for_character(char c);

// The key of one character of code page 850's upper half given in UTF-8 ("ü"): that character
// with key code 0, as the keyboard gives a composed letter; nullopt for anything else.
std::optional<Key> key_for_accented_letter(std::string_view utf8);

// The key of one name (see above); nullopt for an unknown name.
std::optional<Key> key_from_name(std::string_view name);

// A key script: names separated by blanks (any run of spaces or tabs).
struct KeyScript {
  std::vector<Key> keys;
  std::string error;  // empty when every name was known, else "unknown key name: <name>"
};
KeyScript parse_key_script(std::string_view script);

// The keys that type `text` (printable ASCII characters), for tests.
std::vector<Key> keys_for_text(std::string_view text);

}  // namespace palmdex
