/* Looking a word up in the index and reading the record behind it, as the palmtop viewer needs.
 *
 * Works on the two files the viewer opened with "rb" and keeps open: the word index palmdex.ydb
 * and the record text file palmdex.xdb. Nothing is cached: every read positions its file first.
 * A damaged or mismatched pair of files never makes a read leave a file or a buffer; what could
 * not be read is reported as not read.
 *
 *   Index entry (26 bytes)                 Block header (34 bytes)
 *   offset size                            offset size
 *   0      18   word, blank-padded         0      20   title, right-justified
 *   18     4    block offset, LE           20     1    application code '0'..'3'
 *   22     4    word offset, LE            21     13   file name, right-justified */
#ifndef PALMTOP_CORE_LOOKUP_H
#define PALMTOP_CORE_LOOKUP_H

#include "palmtop/core/files.h"

#include "shared/browser_constants.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ENTRY_SIZE 26
#define WORD_SIZE 18
#define BLOCK_HEADER_SIZE 34
#define TITLE_WIDTH 20
#define FILE_NAME_WIDTH 13

#define RECORD_TEXT_FILE_NAME "palmdex.xdb"
#define WORD_INDEX_FILE_NAME "palmdex.ydb"

struct index_entry {
  char word[WORD_SIZE + 1]; /* 18 characters with their trailing blanks, zero-terminated */
  unsigned long block_offset;
  unsigned long word_offset;
};

/* Title and file name without their leading blanks, each up to its first zero byte. */
struct block_header {
  char title[TITLE_WIDTH + 1];
  char application_code;
  char file_name[FILE_NAME_WIDTH + 1];
};

/* The most entries counted, the most the builder writes (shared/browser_constants.h): each of
 * them lies at an offset fseek takes. */
#define MAX_ENTRY_COUNT PALMDEX_MAX_ENTRY_COUNT

/* Whole 26-byte entries of the word index (a trailing piece is ignored), found from the length
 * of the file, at most MAX_ENTRY_COUNT; 0 when the length cannot be had. The last position is this
 * count - 1. */
long pdx_count_entries(struct palmtop_file *word_index);

/* The first midpoint of the halving whose word begins with `search_text` (a..z compared as
 * A..Z, nothing else folded), or the last midpoint examined; 0 for an empty index. A word that
 * cannot be read compares as zero bytes.
 * Requires: search_text is not empty. */
long pdx_prefix_search(struct palmtop_file *word_index, const char *search_text,
                       long last_position);

/* The 18-character word at `position` into `word` (19 bytes). Returns 0, and an empty word,
 * when it cannot be read. */
int pdx_read_word(struct palmtop_file *word_index, long position, char *word);

/* Returns 0 when the 26 bytes at `position` cannot be read. */
int pdx_read_entry(struct palmtop_file *word_index, long position, struct index_entry *entry);

/* Returns 0 when the 34 bytes at `block_offset` cannot be read. */
int pdx_read_block_header(struct palmtop_file *record_text, unsigned long block_offset,
                          struct block_header *header);

/* The word at `position` cut to 17 characters and at its first blank, into `form` (18 bytes);
 * empty when it cannot be read. */
void pdx_search_form(struct palmtop_file *word_index, long position, char *form);

/* Where an excerpt begins: word_offset - back_distance, but never before the text start
 * (block_offset + 34). */
unsigned long pdx_excerpt_start(unsigned long block_offset, unsigned long word_offset,
                                unsigned long back_distance);

/* Reads up to `size` bytes at `offset`; returns how many were read (0 on failure). */
unsigned pdx_read_some_at(struct palmtop_file *file, unsigned long offset, char *out,
                          unsigned size);

#ifdef __cplusplus
}
#endif

#endif
