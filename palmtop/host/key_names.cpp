#include "palmtop/host/key_names.h"

#include <array>
#include <cctype>
#include <string>

#include "shared/cp850.h"

namespace palmdex {

namespace {

// The keys of the PC keyboard's typing rows and their scan codes; the second string holds the
// shifted character of the same key.
struct KeyRow {
  const char* plain;
  const char* shifted;
  std::uint8_t first_code;
};
constexpr std::array<KeyRow, 4> kRows = {{
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},
}};

struct NamedKey {
  const char* name;
  Key key;
};
constexpr std::array<NamedKey, 14> kNamedKeys = {{
    {"esc", kKeyEsc},
    {"backspace", kKeyBackspace},
    {"tab", kKeyTab},
    {"enter", kKeyEnter},
    {"space", kKeySpace},
    {"del", kKeyDel},
    {"home", kKeyHome},
    {"end", kKeyEnd},
    {"pgup", kKeyPgUp},
    {"pgdn", kKeyPgDn},
    {"up", kKeyUp},
    {"down", kKeyDown},
    {"left", kKeyLeft},
    {"right", kKeyRight},
}};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::optional<Key> key_for_character(char c) {
  const auto ch = static_cast<std::uint8_t>(c);
  if (c == ' ') return kKeySpace;
  if (c == '\\' || c == '|') return Key{ch, 0x2B};
  for (const KeyRow& row : kRows) {
    for (std::size_t i = 0; row.plain[i] != '\0'; ++i) {
      // On this row of the PC keyboard the grave accent key sits left of 1, scan code 29h.
      std::uint8_t code = static_cast<std::uint8_t>(row.first_code + i);
      if (row.plain[i] == '`') code = 0x29;
      if (row.plain[i] == c || row.shifted[i] == c) return Key{ch, code};
    }
  }
  return std::nullopt;
}

std::optional<Key> key_for_accented_letter(std::string_view utf8) {
  if (utf8.size() < 2 || utf8.size() > 4 || !is_well_formed_utf8(utf8)) return std::nullopt;
  const std::string oem = utf8_to_cp850(utf8);
  if (oem.size() != 1 || static_cast<unsigned char>(oem[0]) < 0x80) return std::nullopt;
  return Key{static_cast<std::uint8_t>(oem[0]), 0x00};
}

std::optional<Key> key_from_name(std::string_view name) {
  if (name.size() == 1) return key_for_character(name[0]);
  if (const auto key = key_for_accented_letter(name)) return key;
  for (const NamedKey& named : kNamedKeys)
    if (equal_ignoring_case(name, named.name)) return named.key;
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
      if (n > 10) return std::nullopt;
    }
    if (n >= 1 && name[1] != '0') return function_key(n);
  }
  return std::nullopt;
}

KeyScript parse_key_script(std::string_view script) {
  KeyScript result;
  std::size_t pos = 0;
  while (pos < script.size()) {
    while (pos < script.size() && (script[pos] == ' ' || script[pos] == '\t')) ++pos;
    std::size_t end = pos;
    while (end < script.size() && script[end] != ' ' && script[end] != '\t') ++end;
    if (end == pos) break;
    const std::string_view name = script.substr(pos, end - pos);
    if (const auto key = key_from_name(name)) {
      result.keys.push_back(*key);
    } else {
      result.error = "unknown key name: " + std::string(name);
      result.keys.clear();
      return result;
    }
    pos = end;
  }
  return result;
}

std::vector<Key> keys_for_text(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text)
    if (const auto key = key_for_character(c)) keys.push_back(*key);
  return keys;
}

}  // namespace palmdex
