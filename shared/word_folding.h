// How the index spells a word: the folding of code page 850's accented letters to plain
// capitals, which the word extraction applies to every character of the record texts, and the
// same folding applied to what a user types, so that a typed "Müller" finds the word MULLER.
//
// The folding table: 35 accented letters of code page 850 become plain capitals ('\x81', u with
// diaeresis, becomes 'U'); every other code stays as it is. Case is not changed by folding: the
// extraction upper-cases a word when it stores it, and a search key is upper-cased here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace palmdex {

namespace folding_detail {

// Code page 850 accented letters and their plain capitals.
inline constexpr std::pair<unsigned char, char> kFoldings[] = {
    {0x80, 'C'}, {0x81, 'U'}, {0x82, 'E'}, {0x83, 'A'}, {0x84, 'A'}, {0x85, 'A'}, {0x86, 'A'},
    {0x87, 'C'}, {0x88, 'E'}, {0x89, 'E'}, {0x8A, 'E'}, {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'},
    {0x8E, 'A'}, {0x8F, 'A'}, {0x90, 'E'}, {0x91, 'A'}, {0x92, 'A'}, {0x93, 'O'}, {0x94, 'O'},
    {0x95, 'O'}, {0x96, 'U'}, {0x97, 'U'}, {0x98, 'Y'}, {0x99, 'O'}, {0x9A, 'U'}, {0x9B, 'O'},
    {0xA0, 'A'}, {0xA1, 'I'}, {0xA2, 'O'}, {0xA3, 'U'}, {0xA4, 'N'}, {0xA5, 'N'}, {0xE1, 'S'},
};

constexpr std::array<unsigned char, 256> make_fold_table() {
  std::array<unsigned char, 256> table{};
  for (std::size_t code = 0; code < table.size(); ++code)
    table[code] = static_cast<unsigned char>(code);
  for (const auto& [code, capital] : kFoldings) table[code] = static_cast<unsigned char>(capital);
  return table;
}

}  // namespace folding_detail

// The folding table, indexed by code.
inline constexpr std::array<unsigned char, 256> kFoldTable = folding_detail::make_fold_table();

// One code through the folding table.
constexpr unsigned char fold_character(unsigned char code) { return kFoldTable[code]; }

// Whether a typed code page 850 character is an accented letter that the folding table turns
// into a plain capital.
constexpr bool is_folded_letter(unsigned char code) {
  return code >= 0x80 && kFoldTable[code] != code;
}

// What a typed text (code page 850) is searched as: every character folded, then a..z turned to
// A..Z. Other characters stay as they are (they match no word, whose bytes are capitals, digits
// and blanks).
std::string search_key(std::string_view cp850_text);

// Whether the 18-byte `word` of the index begins with `key` (a search key), compared as the
// prefix search compares: a..z as A..Z, the bytes after the word as zero.
bool word_begins_with(std::string_view word, std::string_view key);

}  // namespace palmdex
