/* The innermost loop of the word extraction: the rest of a word within a piece of record text.
 * One implementation per platform, chosen by the build: plain C natively, assembly on the
 * palmtop, where bcc's code for the loop costs the 8086 some 30 instructions a byte. C89. */
#ifndef PALMTOP_INDEXER_WORD_RUN_H
#define PALMTOP_INDEXER_WORD_RUN_H

#ifdef __cplusplus
extern "C" {
#endif

/* How many of the `count` bytes from `bytes` on stand in a word (their `word_byte` not 0); the
 * first `room` of them go to `out` as they stand in the word (their `word_byte`). */
unsigned pdx_word_run(const unsigned char *bytes, unsigned count, const unsigned char *word_byte,
                      char *out, unsigned room);

#ifdef __cplusplus
}
#endif

#endif
