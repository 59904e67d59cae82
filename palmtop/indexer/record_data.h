/* The bytes of one record's data (the bytes behind its 6-byte header) where they lie in the
 * database file, read through the file's window as an export needs them. Every read is bounded
 * by the data: a value that does not lie wholly inside is absent, a text ends at its zero byte or
 * at the data's end, and a text that begins outside is empty. C89 for bcc. */
#ifndef PALMTOP_INDEXER_RECORD_DATA_H
#define PALMTOP_INDEXER_RECORD_DATA_H

#include "palmtop/indexer/db_file.h"
#include "palmtop/indexer/record_writer.h"

#ifdef __cplusplus
extern "C" {
#endif

struct pdx_record_data {
  struct pdx_db_file *db;
  unsigned long start; /* file offset of the data's first byte */
  unsigned length;
};

/* The `size` bytes at `at` into `out`: 1, or 0 when they do not lie wholly inside the data. */
int pdx_data_read(const struct pdx_record_data *data, unsigned at, char *out, unsigned size);

/* The byte at `at`, 0 outside the data. */
unsigned pdx_data_byte(const struct pdx_record_data *data, unsigned at);

/* The first bytes (at most `size`) of the zero-terminated text at `at` into `out`; returns how
 * many. */
unsigned pdx_data_text(const struct pdx_record_data *data, unsigned at, char *out, unsigned size);

/* Writes the zero-terminated text at `at` as block text; `written` tells whether it had a byte.
 * PDX_NO_ERROR or the writer's error. */
int pdx_data_write_text(const struct pdx_record_data *data, unsigned at,
                        struct pdx_record_writer *writer, int *written);

#ifdef __cplusplus
}
#endif

#endif
