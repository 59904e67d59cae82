/*
 * Turns characters, key names and whole scripts into keys. ASCII characters and names go through
 * the C functions of the core, whose packed result key_of splits; a single upper-half character in
 * UTF-8 is converted here.
 */
#include "palmtop/host/key_names.h"

#include <string>

#include "palmtop/core/key_names.h"
#include "shared/cp850.h"

namespace palmdex {

namespace {

// A key of palmtop/core/key_names.h (key code x 256 + character, 0 for none).
std::optional<Key> key_of(unsigned code_and_character) {
  if (code_and_character == 0) return std::nullopt;
  // The low byte is the character, the high byte the key code: 0x1C0D gives character 0x0D with
  // code 0x1C.
  return Key{static_cast<std::uint8_t>(code_and_character & 0xFF),
             static_cast<std::uint8_t>(code_and_character >> 8)};
}

}  // namespace

std::optional<Key> key_for_character(char c) {
  // The cast keeps a byte from 0x80 up from arriving sign-extended where char is signed.
  return key_of(::pdx_key_for_character(static_cast<unsigned char>(c)));
}

std::optional<Key> key_for_accented_letter(std::string_view utf8) {
  // One UTF-8 character takes at most four bytes; a single byte is ASCII and is left to the name
  // lookup.
  if (utf8.size() < 2 || utf8.size() > 4 || !is_well_formed_utf8(utf8)) return std::nullopt;
  const std::string oem = utf8_to_cp850(utf8);
  // Two accented letters pass the length test above but convert to two bytes, and are refused
  // here.
  if (oem.size() != 1 || static_cast<unsigned char>(oem[0]) < 0x80) return std::nullopt;
  return Key{static_cast<std::uint8_t>(oem[0]), 0x00};
}

std::optional<Key> key_from_name(std::string_view name) {
  if (const auto key = key_for_accented_letter(name)) return key;
  return key_of(pdx_key_from_ascii_name(name.data(), static_cast<unsigned>(name.size())));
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
      // One unknown name voids the whole script, the keys before it included.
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
