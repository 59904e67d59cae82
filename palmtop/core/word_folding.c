/* The folding table; see word_folding.h. */
#include "palmtop/core/word_folding.h"

/* bcc takes `const` only after a C library header has defined it for its compiler. */
#include <stddef.h>

/* Codes 80h to FFh and what they fold to; 0 where the code stays as it is. */
/* clang-format off */
static const unsigned char folded_upper_half[128] = {
    /* 80 */ 'C', 'U', 'E', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'I', 'I', 'I', 'A', 'A',
    /* 90 */ 'E', 'A', 'A', 'O', 'O', 'O', 'U', 'U', 'Y', 'O', 'U', 'O', 0, 0, 0, 0,
    /* A0 */ 'A', 'I', 'O', 'U', 'N', 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* B0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* C0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* D0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* E0 */ 0, 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* F0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
/* clang-format on */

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
