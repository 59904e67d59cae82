/* The core's files on the emulated machine's hosts: a file is a C stdio stream (see files.h). */
#ifndef PALMTOP_CORE_STDIO_FILES_H
#define PALMTOP_CORE_STDIO_FILES_H

#include <stdio.h>

#include "palmtop/core/files.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The open stream `stream` as a core file; the core's pdx_file_close closes it. Null for null. */
struct palmtop_file *pdx_file_of_stream(FILE *stream);

#ifdef __cplusplus
}
#endif

#endif
