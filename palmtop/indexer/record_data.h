/* The bytes of one record's data (the bytes behind its 6-byte header) where they lie in the
 * database file, read as an export needs them. Data that fits the file's window is held there
 * whole and read in place (reloaded when a read elsewhere, a note's, moved the window); longer
 * data is read piece by piece. Every read is bounded by the data: a value that does not lie
 * wholly inside is absent, a text ends at its zero byte or at the data's end, and a text that
 * begins outside is empty. C89 for bcc. */
#ifndef PALMTOP_INDEXER_RECORD_DATA_H
#define PALMTOP_INDEXER_RECORD_DATA_H

#include "palmtop/indexer/db_file.h"
#include "palmtop/indexer/record_writer.h"

#ifdef __cplusplus
extern "C" {
#endif

struct pdx_record_data {
  struct pdx_db_file *db;
  unsigned long start; /* file offset of the data's first byte; inside the file */
  unsigned length;     /* start + length lies inside the file too */
  const char *held;    /* the data in the window, when `held_fills` is still db->fills */
  unsigned held_fills;
};

/* Data of `length` bytes at `start` of `db`. */
void pdx_data_start(struct pdx_record_data *data, struct pdx_db_file *db, unsigned long start,
                    unsigned length);

/* The data in the window, valid until the window moves (a read elsewhere in the file); 0 when
 * the data does not fit the window. */
const char *pdx_data_held(struct pdx_record_data *data);

/* The `size` bytes at `at` into `out`: 1, or 0 when they do not lie wholly inside the data. */
int pdx_data_read(struct pdx_record_data *data, unsigned at, char *out, unsigned size);

/* The byte at `at`, 0 outside the data. */
unsigned pdx_data_byte(struct pdx_record_data *data, unsigned at);

/* The first bytes (at most `size`) of the zero-terminated text at `at` into `out`; returns how
 * many. */
unsigned pdx_data_text(struct pdx_record_data *data, unsigned at, char *out, unsigned size);

/* Writes the zero-terminated text at `at` as block text; `written` tells whether it had a byte.
 * PDX_NO_ERROR or the writer's error. */
int pdx_data_write_text(struct pdx_record_data *data, unsigned at, struct pdx_record_writer *writer,
                        int *written);

#ifdef __cplusplus
}
#endif

#endif
