/* The two exports of the palmtop's index builder: each writes one block per exported record of
 * an open database file to the record text file, and ". " to the progress log every 30 slots
 * (database export) or records (appointment export). They return PDX_NO_ERROR, the number of the
 * build error met (the blocks written before it stay written), or PDX_BUILD_STOPPED when the user
 * asked to stop at a progress mark. C89 for bcc. */
#ifndef PALMTOP_INDEXER_EXPORTERS_H
#define PALMTOP_INDEXER_EXPORTERS_H

#include "palmtop/indexer/db_file.h"
#include "palmtop/indexer/record_writer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The records, blocks or slots between two progress marks. */
#define PDX_PROGRESS_MARK_EVERY 30

/* Where an export writes the blocks of one database file. */
struct pdx_block_output {
  struct pdx_record_writer *writer;
  /* The end of every block header: the application code ('0'..'3') and the found name
   * (pdx_format_header_tail). */
  char header_tail[PDX_HEADER_TAIL_SIZE];
  const struct pdx_indexer_services *services; /* the progress log and the stop */
};

/* Appends `text` (`length` bytes) to the progress log, unless the user asked to stop:
 * PDX_NO_ERROR or PDX_BUILD_STOPPED. */
int pdx_log_step(const struct pdx_indexer_services *services, const char *text, unsigned length);

/* Phone books, NoteTaker files and every other database: by field definitions, in slot order.
 *
 *   field type   value at V (data offset from the record's byte 6)   written
 *   2..6 text    u16 offset (from byte 6) of a zero-terminated text  the text, "\n" if not empty
 *   7 time       s16 minutes                                         "%02d:%02d\n" (m/60, m%60)
 *   8 date       3 bytes: year-1900, month-1, day-1                  "%02d.%02d.%02d\n" d, m, year
 *   10 note      u16 note number, FFFF none                          the note's bytes, then "\n"
 *   others       -                                                   nothing
 *
 * Every block begins with its header; the title is the first 20 bytes of the record's first
 * text field in definition order (blank without one). A value not wholly inside the record is
 * absent; a note number outside the note slots, or whose slot is empty, writes nothing.
 * Errors: PDX_ERROR_READ_RECORD a data record or note cut short (or claiming a length below its
 * header's 6 bytes), the writer's PDX_ERROR_CREATE_FILE. Requires: `db` is open. */
int pdx_export_database(struct pdx_db_file *db, const struct pdx_block_output *out);

/* Appointment books: records in file order by the fixed appointment layout, from the start of
 * the file to the lookup record. Errors: PDX_ERROR_READ_SIGNATURE and
 * PDX_ERROR_SIGNATURE_MISMATCH from the signature, PDX_ERROR_READ_RECORD a record cut short or
 * claiming a length below 6, the writer's PDX_ERROR_CREATE_FILE. A file that ends without a
 * lookup record ends quietly. Requires: `db` is open. */
int pdx_export_appointments(struct pdx_db_file *db, const struct pdx_block_output *out);

#ifdef __cplusplus
}
#endif

#endif
