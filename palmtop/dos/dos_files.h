/* The core's files in PALMDEX.COM (palmtop/core/files.h): a file is a DOS file handle, every call
 * one int 21h function. Positions go to DOS whole, 32 bits in CX:DX, and come back in DX:AX, so a
 * file is read anywhere up to 4 GiB - 1; the C library's streams, whose positions are 16 bits,
 * are not used. C89 for bcc. */
#ifndef PALMTOP_DOS_DOS_FILES_H
#define PALMTOP_DOS_DOS_FILES_H

#include "palmtop/core/files.h"

/* Opens the file `name` of the working directory to read (`for_writing` 0) or creates or
 * empties it to write; 0 when DOS cannot. */
struct palmtop_file *dos_open(const char *name, int for_writing);

#endif
