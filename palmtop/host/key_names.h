// Key names and the (character, key code) pairs that the palmtop's keyboard gives for them
// (PC keyboard scan codes). Used by key scripts (palmdex-headless --keys) and tests.
//
// The names are those of palmtop/core/key_names.h, which LXBIOS /K takes as well; beside them
// a single character of code page 850's upper half in UTF-8 ("ü", "é") names its code page 850
// byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "palmtop/core/keys.h"
#include "palmtop/face/services.h"

namespace palmdex {

// Some keys, for tests and programs.
inline constexpr Key kKeyEsc{CHAR_ESC, KEY_CODE_ESC};
inline constexpr Key kKeyBackspace{CHAR_BACKSPACE, KEY_CODE_BACKSPACE};
inline constexpr Key kKeyTab{CHAR_TAB, KEY_CODE_TAB};
inline constexpr Key kKeyEnter{CHAR_ENTER, KEY_CODE_ENTER};
inline constexpr Key kKeySpace{CHAR_BLANK, KEY_CODE_SPACE};
inline constexpr Key kKeyHome{CHAR_FUNCTION_KEY, KEY_CODE_HOME};
inline constexpr Key kKeyUp{CHAR_FUNCTION_KEY, KEY_CODE_UP};
inline constexpr Key kKeyPgUp{CHAR_FUNCTION_KEY, KEY_CODE_PGUP};
inline constexpr Key kKeyLeft{CHAR_FUNCTION_KEY, KEY_CODE_LEFT};
inline constexpr Key kKeyRight{CHAR_FUNCTION_KEY, KEY_CODE_RIGHT};
inline constexpr Key kKeyEnd{CHAR_FUNCTION_KEY, KEY_CODE_END};
inline constexpr Key kKeyDown{CHAR_FUNCTION_KEY, KEY_CODE_DOWN};
inline constexpr Key kKeyPgDn{CHAR_FUNCTION_KEY, KEY_CODE_PGDN};
inline constexpr Key kKeyDel{CHAR_FUNCTION_KEY, KEY_CODE_DEL};
// F1 to F10.
constexpr Key function_key(int n) {
  return Key{CHAR_FUNCTION_KEY, static_cast<std::uint8_t>(KEY_CODE_F(n))};
}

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
