/* Cutting the record text file into words and appending index entries to the bucket files
 * A.ydb..Z.ydb, as the desktop builder does, byte for byte.
 *
 * The record text is read from its start in pieces. Characters are folded (the accented letters
 * of code page 850 become plain capitals) and classed: a word begins with an ASCII letter and
 * goes on over letters and digits; everything else separates. Every word of at least the minimum
 * length becomes one 26-byte entry (its first 18 characters in upper case, blank-padded; the
 * block offset; the word offset) in the bucket of its first letter, in the order the words
 * occur. Block headers are skipped, never scanned; with the date option an appointment header's
 * date goes into bytes 12..17 of its words.
 *
 * Entries wait per letter in one memory block and go to their bucket a letter's share at a time,
 * the bucket opened for that moment only: DOS gives a program few file handles. C89 for bcc. */
#ifndef PALMTOP_INDEXER_EXTRACT_WORDS_H
#define PALMTOP_INDEXER_EXTRACT_WORDS_H

#include "palmtop/indexer/build_workspace.h"
#include "palmtop/indexer/indexer_services.h"
#include "shared/file_layouts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the extraction wrote into each bucket file (A..Z): whole entries; 0 means no bucket. */
struct pdx_written_buckets {
  unsigned long entries[PALMDEX_LETTER_COUNT];
};

/* The fewest bytes of block memory the extraction works with: a few waiting entries per letter.
 * It takes up to about 64 KB when it can have them. */
#define PDX_EXTRACT_LEAST_BLOCK_BYTES (PALMDEX_LETTER_COUNT * 4u * PALMDEX_ENTRY_SIZE)

/* Logs "\nGenerate index ", removes stale buckets, then reads `record_text` (open for reading,
 * `size` bytes long) from offset 0 and appends the entries of its words to the bucket files of
 * the working directory, logging ". " every 30 blocks; `written` tells what went into each.
 * Words shorter than `min_word_length` are left out; `date_option` dates appointment words.
 * PDX_NO_ERROR; PDX_BUILD_STOPPED; PDX_ERROR_CREATE_FILE when a bucket cannot be created or
 * written, or the record text cannot be read to `size`; PDX_ERROR_OUT_OF_MEMORY without the
 * least block memory. The buckets written stay for the sort (or the caller's clean-up). */
int pdx_extract_words(const struct pdx_indexer_services *services,
                      struct pdx_build_workspace *workspace, struct palmtop_file *record_text,
                      unsigned long size, long min_word_length, int date_option,
                      struct pdx_written_buckets *written);

#ifdef __cplusplus
}
#endif

#endif
