/* How the index spells a word, for what the palmtop user types: the 35 accented letters of code
 * page 850 that the word extraction folds to plain capitals (0x81, u with diaeresis, becomes
 * 'U'), so that a typed "Muller" with its u with diaeresis finds the word MULLER. Every other
 * code stays as it is. The one table of shared/folding_table.h, which the extraction reads too, in
 * C89 for the palmtop program. */
#ifndef PALMTOP_CORE_WORD_FOLDING_H
#define PALMTOP_CORE_WORD_FOLDING_H

#ifdef __cplusplus
extern "C" {
#endif

/* One code through the folding table. */
unsigned char pdx_fold_character(unsigned char code);

/* Non-zero for an accented letter that the folding table turns into a plain capital. */
int pdx_is_folded_letter(unsigned char code);

/* What a typed text (code page 850, zero-terminated) is searched as, into `key` (as long as the
 * text, and `key` may be `text` itself): every character folded, then a..z turned to A..Z. */
void pdx_search_key(const char *text, char *key);

#ifdef __cplusplus
}
#endif

#endif
