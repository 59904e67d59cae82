/* Looking a word up in the index and reading the record behind it: the one implementation that
 * every browser uses. The palmtop viewer calls it over its core files (palmtop/core/lookup.h);
 * the Windows browser and the console search call it through the C++ face shared/lookup.h, which
 * reads their stdio streams with positioned reads. Plain C89 so that every compiler of the
 * project, the palmtop's 16-bit one included, can compile it.
 *
 * Works on the two files a browser opened with "rb" and keeps open: the word index palmdex.ydb
 * and the record text file palmdex.xdb (their layouts: shared/file_layouts.h). Nothing is
 * cached: every read names its offset. A damaged or mismatched pair of files never makes a read
 * leave a file or a buffer; what could not be read is reported as not read. */
#ifndef PALMDEX_SHARED_INDEX_LOOKUP_H
#define PALMDEX_SHARED_INDEX_LOOKUP_H

/* bcc takes `const` only after a C library header has defined it for its compiler. */
#include <stddef.h>

#include "shared/browser_constants.h"
#include "shared/file_layouts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where the lookup reads one of its files: the file, and how to read from it at an offset. */
struct pdx_reader {
  /* Reads up to `size` bytes at `offset` of `file` into `out`; returns how many were read
   * (fewer at the file's end, 0 on failure or for a null file). */
  unsigned (*read_at)(void *file, unsigned long offset, char *out, unsigned size);
  void *file;
};

struct index_entry {
  char word[PALMDEX_WORD_SIZE + 1]; /* 18 characters with their trailing blanks, zero-ended */
  unsigned long block_offset;
  unsigned long word_offset;
};

/* Title and file name without their leading blanks, each up to its first zero byte. */
struct block_header {
  char title[PALMDEX_TITLE_WIDTH + 1];
  char application_code;
  char file_name[PALMDEX_FILE_NAME_WIDTH + 1];
};

/* Whole 26-byte entries in a word index of `length` bytes (a trailing piece is ignored), at most
 * PALMDEX_MAX_ENTRY_COUNT, the most the builder writes: each of them lies at an offset below
 * 2^31. The last position is this count - 1. */
long pdx_entry_count(unsigned long length);

/* The first midpoint of the halving whose word begins with `search_text` (a..z compared as
 * A..Z, nothing else folded), or the last midpoint examined; 0 for an empty index. A word that
 * cannot be read compares as zero bytes. `window` (null for none) is a buffer of `window_size`
 * bytes: once the halving has narrowed to as many entries as it holds, they are read into it at
 * once and the halving goes on over them, the same midpoints with one read instead of several.
 * Requires: search_text is not empty. */
long pdx_prefix_search(const struct pdx_reader *word_index, const char *search_text,
                       long last_position, char *window, unsigned window_size);

/* The first position, in file order, whose word begins with `search_text` (compared as
 * pdx_prefix_search compares), or -1 when no word does. About log2(n) + 2 reads.
 * Requires: search_text is not empty. */
long pdx_first_position_with_prefix(const struct pdx_reader *word_index, const char *search_text,
                                    long last_position);

/* The 18-character word at `position` into `word` (19 bytes, zero-ended). Returns 0, and an
 * empty word, when it cannot be read. */
int pdx_read_word(const struct pdx_reader *word_index, long position, char *word);

/* Returns 0 when the 26 bytes at `position` cannot be read. */
int pdx_read_entry(const struct pdx_reader *word_index, long position, struct index_entry *entry);

/* Returns 0 when the 34 bytes at `block_offset` cannot be read. */
int pdx_read_block_header(const struct pdx_reader *record_text, unsigned long block_offset,
                          struct block_header *header);

/* The word at `position` cut to 17 characters and at its first blank, into `form` (18 bytes);
 * empty when it cannot be read. */
void pdx_search_form(const struct pdx_reader *word_index, long position, char *form);

/* Where an excerpt begins: word_offset - back_distance, but never before the text start
 * (block_offset + 34, at most 0xFFFFFFFF). */
unsigned long pdx_excerpt_start(unsigned long block_offset, unsigned long word_offset,
                                unsigned long back_distance);

#ifdef __cplusplus
}
#endif

#endif
