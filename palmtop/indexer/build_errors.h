/* The outcome of each step of the palmtop's index builder: no error, one of the fourteen build
 * errors (numbered as every builder numbers them, shared/build_error_messages.h), or a stop the
 * user asked for. Every step returns one of these; the driver logs an error's message
 * ("\nError: " and the text) and cleans up. C89 for bcc. */
#ifndef PALMTOP_INDEXER_BUILD_ERRORS_H
#define PALMTOP_INDEXER_BUILD_ERRORS_H

/* bcc takes `const` only after a C library header has defined it for its compiler. */
#include <stddef.h>

#include "shared/build_error_messages.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PDX_NO_ERROR (-1)
#define PDX_BUILD_STOPPED (-2) /* the user asked the build to stop: nothing is logged */

#define PDX_ERROR_OPEN_FILE 0
#define PDX_ERROR_CREATE_FILE 1
#define PDX_ERROR_OUT_OF_MEMORY 2
#define PDX_ERROR_READ_SIGNATURE 3
#define PDX_ERROR_SIGNATURE_MISMATCH 4
#define PDX_ERROR_READ_RECORD_HEADER 5
#define PDX_ERROR_READ_RECORD 6
#define PDX_ERROR_MISSING_LOOKUP_TABLE 7
#define PDX_ERROR_SEEK_TO_LOOKUP 8
#define PDX_ERROR_READ_TYPE_FIRST 9
#define PDX_ERROR_NO_FIELD_DEFINITIONS 10
#define PDX_ERROR_OUT_OF_MEMORY_FOR_FIELD_DEFINITIONS 11
#define PDX_ERROR_OUT_OF_MEMORY_FOR_LINK_DEFINITIONS 12
#define PDX_ERROR_OUT_OF_MEMORY_FOR_SORT 13

/* The message of build error `number` (0..13); "Unknown build error" for any other number. */
const char *pdx_build_error_message(int number);

#ifdef __cplusplus
}
#endif

#endif
