/* The folding table; see word_folding.h. */
#include "palmtop/core/word_folding.h"

/* bcc takes `const` only after a C library header has defined it for its compiler. */
#include <stddef.h>

#include "shared/folding_table.h"

static const unsigned char folded_upper_half[128] = PALMDEX_FOLDED_UPPER_HALF;

unsigned char pdx_fold_character(unsigned char code) {
  if (code >= 0x80 && folded_upper_half[code - 0x80] != 0) {
    return folded_upper_half[code - 0x80];
  }
  return code;
}

int pdx_is_folded_letter(unsigned char code) {
  return code >= 0x80 && folded_upper_half[code - 0x80] != 0;
}

void pdx_search_key(const char *text, char *key) {
  unsigned i;
  for (i = 0; text[i] != 0; ++i) {
    unsigned char c = pdx_fold_character((unsigned char)text[i]);
    key[i] = (char)(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  }
  key[i] = 0;
}
