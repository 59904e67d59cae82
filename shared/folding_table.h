/* The folding table of the index's words: the 35 accented letters of code page 850 that become
   plain capitals (81h, u with diaeresis, becomes 'U'); every other code stays as it is. The word
   extraction folds every character of the record texts through it, and every browser folds what
   its user types through it, so that a typed "Muller" with its u with diaeresis finds MULLER.
   Plain C so that every compiler of the project, the palmtop's 16-bit one included, reads the
   one table. */
#ifndef PALMDEX_SHARED_FOLDING_TABLE_H
#define PALMDEX_SHARED_FOLDING_TABLE_H

/* Codes 80h to FFh in order and what each folds to; 0 where the code stays as it is (codes below
   80h all stay). An initializer for an array of 128 unsigned char. */
/* clang-format off */
#define PALMDEX_FOLDED_UPPER_HALF {                                                               \
    /* 80 */ 'C', 'U', 'E', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'I', 'I', 'I', 'A', 'A',       \
    /* 90 */ 'E', 'A', 'A', 'O', 'O', 'O', 'U', 'U', 'Y', 'O', 'U', 'O', 0, 0, 0, 0,               \
    /* A0 */ 'A', 'I', 'O', 'U', 'N', 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                           \
    /* B0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                       \
    /* C0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                       \
    /* D0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                       \
    /* E0 */ 0, 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                     \
    /* F0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                       \
}
/* clang-format on */

#endif
