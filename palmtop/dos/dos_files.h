/* The core's files in PALMDEX.COM (palmtop/core/files.h): a file is a DOS file handle, every call
 * one int 21h function. Positions go to DOS whole, 32 bits in CX:DX, and come back in DX:AX, so a
 * file is read anywhere up to 4 GiB - 1; the C library's streams, whose positions are 16 bits,
 * are not used. C89 for bcc. */
#ifndef PALMTOP_DOS_DOS_FILES_H
#define PALMTOP_DOS_DOS_FILES_H

#include "palmtop/core/files.h"

/* How dos_open opens a file. */
#define DOS_OPEN_TO_READ 0
#define DOS_OPEN_NEW 1      /* created to read and write; fails when the name exists */
#define DOS_OPEN_TO_WRITE 2 /* an existing file, to read and write from its start */

/* Opens the file `name` (a DOS path, relative ones relative to the working directory) as `how`
 * says; 0 when DOS cannot. */
struct palmtop_file *dos_open(const char *name, int how);

#endif
