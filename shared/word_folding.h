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

#include "shared/folding_table.h"

namespace palmdex {

namespace folding_detail {

// The table of shared/folding_table.h, which the palmtop's C89 core (palmtop/core/word_folding.c)
// reads as well.
inline constexpr unsigned char kFoldedUpperHalf[128] = PALMDEX_FOLDED_UPPER_HALF;

constexpr std::array<unsigned char, 256> make_fold_table() {
  std::array<unsigned char, 256> table{};
  for (std::size_t code = 0; code < table.size(); ++code)
    table[code] = static_cast<unsigned char>(code);
  for (std::size_t i = 0; i < 128; ++i) {
    if (kFoldedUpperHalf[i] != 0) table[0x80 + i] = kFoldedUpperHalf[i];
  }
  return table;
}

}  // namespace folding_detail

// The folding table, indexed by code.
inline constexpr std::array<unsigned char, 256> kFoldTable = folding_detail::make_fold_table();

// One code through the folding table. The C++ side keeps its own inline lookup over the same
// table rather than calling the core's pdx_fold_character: the word extraction folds every byte
// of every record text, and a call across to C per byte would slow the build.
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
