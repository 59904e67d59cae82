/* The lookup (shared/index_lookup.h) over the viewer's core files: the two files the viewer
 * opened with "rb" and keeps open, the word index palmdex.ydb and the record text file
 * palmdex.xdb. */
#ifndef PALMTOP_CORE_LOOKUP_H
#define PALMTOP_CORE_LOOKUP_H

#include "palmtop/core/files.h"

#include "shared/index_lookup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* `reader` set to read `file` (seek, then read; a null file reads nothing). */
void pdx_file_reader(struct pdx_reader *reader, struct palmtop_file *file);

/* Whole entries of the word index, from its length (pdx_entry_count); 0 when the length cannot
 * be had. */
long pdx_count_entries(struct palmtop_file *word_index);

/* Reads up to `size` bytes at `offset`; returns how many were read (0 on failure). */
unsigned pdx_read_some_at(struct palmtop_file *file, unsigned long offset, char *out,
                          unsigned size);

#ifdef __cplusplus
}
#endif

#endif
