/* The files the core reads and writes: one narrow interface, one implementation per platform.
 * On the emulated machine's hosts (palmtop/core/stdio_files.c) a file is a C stdio stream; in
 * PALMDEX.COM (palmtop/dos/dos_files.c) it is a DOS file handle, every call one int 21h function
 * and every position 32 bits wide, so files up to 4 GiB - 1 bytes are read anywhere.
 *
 * A file comes from the services (open_file, open_index_files) and goes back with pdx_file_close.
 * A null file is never passed. */
#ifndef PALMTOP_CORE_FILES_H
#define PALMTOP_CORE_FILES_H

/* bcc takes `const` only after a C library header has defined it for its compiler. */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Never defined: what a pointer to it stands for is the platform's. */
struct palmtop_file;

/* Reads up to `size` bytes at the file's position; returns how many were read (fewer at the
 * file's end, 0 on failure). */
unsigned pdx_file_read(struct palmtop_file *file, char *out, unsigned size);

/* Writes `size` bytes at the file's position; returns 0 unless all of them were written. */
int pdx_file_write(struct palmtop_file *file, const char *data, unsigned size);

/* Moves the position to `offset` bytes from the file's start; returns 0 when it cannot. */
int pdx_file_seek(struct palmtop_file *file, unsigned long offset);

/* The file's length in bytes into `length`; returns 0 when it cannot be had. The position is
 * left anywhere. */
int pdx_file_length(struct palmtop_file *file, unsigned long *length);

/* Closes the file; returns 0 when that failed (what was written may be lost). */
int pdx_file_close(struct palmtop_file *file);

#ifdef __cplusplus
}
#endif

#endif
