/* What the palmtop's index builder (PALMIDX.COM) asks of the program around it: files, the
 * directory search, memory outside the program's segment, the progress log, the clock and the
 * user's request to stop. One table of C functions that each host fills in: on the palmtop
 * (palmtop/dos/palmidx.c) every entry is one or a few DOS calls; in the native build that the
 * tests run beside the desktop builder, the C library and the host's directory listing.
 *
 * C89 for bcc as the viewer core is: int is 16 bits on the palmtop, long 32 bits, and every
 * argument of a long parameter is passed as a long. Files are the core's (palmtop/core/files.h):
 * read, written, positioned and closed with the pdx_file_* calls of the platform. */
#ifndef PALMTOP_INDEXER_INDEXER_SERVICES_H
#define PALMTOP_INDEXER_INDEXER_SERVICES_H

#include "palmtop/core/files.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How open_file opens a file. */
#define PDX_OPEN_READ 0  /* an existing plain file, to read */
#define PDX_OPEN_NEW 1   /* created to read and write; fails when anything stands at the name */
#define PDX_OPEN_WRITE 2 /* an existing plain file, to read and write, positioned at its start */

/* What find_first and find_next answer. */
#define PDX_FOUND 1
#define PDX_NO_MORE_FILES 0
#define PDX_SEARCH_FAILED (-1) /* the search itself failed: a missing drive, a card error */

/* The longest name the directory search gives: a DOS 8.3 name and its terminating zero. */
#define PDX_FOUND_NAME_SIZE 13

/* A memory block outside the program's segment: at most PDX_BLOCK_MAX_BYTES bytes, reached only
 * through the pdx_block_* calls (memory_blocks.h). Never defined: what a pointer to it stands
 * for is the platform's. */
struct pdx_block;
#define PDX_BLOCK_MAX_BYTES 65520u

struct pdx_indexer_services {
  void *context; /* passed back to every entry */

  /* Opens `path` (a DOS path: an optional drive, a directory with '\', a name; relative ones
   * relative to the working directory) as `how` says; 0 when it cannot. */
  struct palmtop_file *(*open_file)(void *context, const char *path, int how);
  /* Removes the plain file `path`; 0 when it cannot (it is not there, or the card refuses). */
  int (*remove_file)(void *context, const char *path);
  /* Renames the plain file `from` to `to`, which must not exist; 0 when it cannot. */
  int (*rename_file)(void *context, const char *from, const char *to);
  /* Non-zero when a plain file stands at `path` (a directory, a hidden or system file, a device
   * does not count). */
  int (*plain_file_exists)(void *context, const char *path);

  /* The directory search: the plain files (no directory, no hidden or system file) whose names
   * match the DOS pattern `pattern` (drive and directory as open_file takes them, a name with
   * the DOS wildcards), in the order the directory gives them. The found name, without drive or
   * directory, goes into `name` (PDX_FOUND_NAME_SIZE bytes). find_next goes on with the search
   * that the last find_first began. PDX_FOUND, PDX_NO_MORE_FILES or PDX_SEARCH_FAILED. */
  int (*find_first)(void *context, const char *pattern, char *name);
  int (*find_next)(void *context, char *name);

  /* A memory block of `bytes` bytes (at most PDX_BLOCK_MAX_BYTES), or 0 when there is no memory
   * for it. */
  struct pdx_block *(*alloc_block)(void *context, unsigned bytes);
  void (*free_block)(void *context, struct pdx_block *block);

  /* Appends `length` bytes to the progress log: the texts of the build, "\n" where a line
   * begins, code page 850 as the databases and the names have them. */
  void (*write_log)(void *context, const char *text, unsigned length);
  /* The local time, hundredths of a second as the clock gives them. */
  void (*read_clock)(void *context, int *hours, int *minutes, int *seconds, int *hundredths);
  /* Non-zero once the user asked the build to stop (Ctrl+C, Ctrl+Break). */
  int (*stop_requested)(void *context);

  /* The database reader's type diagnostic, "Expected record type 11, got 12" (`length` bytes,
   * no line end): no part of the progress log, but a line of its own beside it, as the console
   * builder writes it on its error stream. May be null: the diagnostic is then not shown. */
  void (*write_diagnostic)(void *context, const char *text, unsigned length);
};

#ifdef __cplusplus
}
#endif

#endif
