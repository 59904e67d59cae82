/* The near memory a build works in: the few KB of buffers that the stages take in turn (the
 * extraction's piece of record text, the sort's chunk and merge windows) and one transfer buffer
 * between memory blocks and files. The driver keeps one on its stack; everything larger lies in
 * memory blocks. C89 for bcc. */
#ifndef PALMTOP_INDEXER_BUILD_WORKSPACE_H
#define PALMTOP_INDEXER_BUILD_WORKSPACE_H

/* bcc takes `const` only after a C library header has defined it for its compiler. */
#include <stddef.h>

#include "shared/file_layouts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The record text is read in pieces of this many bytes. */
#define PDX_PIECE_SIZE 2048u
/* The sort orders chunks of this many entries in near memory before it merges them. */
#define PDX_CHUNK_ENTRIES 96u
/* Runs merged at once, and the entries of each run's window while they are merged. */
#define PDX_MERGE_FAN_IN 4u
#define PDX_WINDOW_ENTRIES 24u
/* Entries moved between blocks and files at a time. */
#define PDX_TRANSFER_ENTRIES 32u

struct pdx_build_workspace {
  union {
    char piece[PDX_PIECE_SIZE];
    char chunk[PDX_CHUNK_ENTRIES * PALMDEX_ENTRY_SIZE];
    char windows[PDX_MERGE_FAN_IN * PDX_WINDOW_ENTRIES * PALMDEX_ENTRY_SIZE];
  } area;
  char transfer[PDX_TRANSFER_ENTRIES * PALMDEX_ENTRY_SIZE];
  const char *order[2][PDX_CHUNK_ENTRIES];
};

#ifdef __cplusplus
}
#endif

#endif
