/*
 * Turns typed code page 850 text into a search key and tests index words against a key prefix,
 * both byte by byte.
 */
#include "shared/word_folding.h"

#include "shared/ascii.h"

namespace palmdex {

std::string search_key(std::string_view cp850_text) {
  std::string key;
  key.reserve(cp850_text.size());
  for (const char c : cp850_text) {
    key.push_back(static_cast<char>(ascii_upper(fold_character(static_cast<unsigned char>(c)))));
  }
  return key;
}

bool word_begins_with(std::string_view word, std::string_view key) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Past the word's end zero is compared: key "AB" fails on word "A", an empty key matches.
    const unsigned char stored =
        i < word.size() ? ascii_upper(static_cast<unsigned char>(word[i])) : 0;
    if (ascii_upper(static_cast<unsigned char>(key[i])) != stored) return false;
  }
  return true;
}

}  // namespace palmdex
