/* Reading the palmtop's database files in the palmtop's index builder: one open file with the
 * tables that locate its records. C89 for bcc.
 *
 * All integers are little-endian. A record is at most 65,535 bytes, its 6-byte header included.
 *
 *   File layout
 *   offset  size  content
 *   0       4     signature "hcD" and a zero byte (68 63 44 00)
 *   4       ...   records, one behind the other; the first is the header record (type 0)
 *
 *   Record header (the first 6 bytes of every record)
 *   offset  size  content
 *   0       1     record type 0..31
 *   1       1     (not used)
 *   2       2     record length, these 6 bytes included
 *   4       2     record number: the record's index within its type
 *
 *   Header record (type 0): its first 25 bytes (file offsets 4..28) are read.
 *   14      4     file offset of the lookup record; 0 = the file has no lookup table
 *
 *   Lookup record (type 31): from its byte 6 to its end, 8-byte lookup entries. The record
 *   numbered n of type t is described by entry type_first[t] + n.
 *   Lookup entry
 *   0       2     record length, header included; 0 = the slot holds no record
 *   2       2     (not used)
 *   4       1     flags; bit 7 marks definitions dropped from the end of their range
 *   5       3     file offset of the record (24 bits, byte 5 lowest)
 *
 *   Type-first table: the 64 bytes right behind the lookup record, 32 signed 16-bit numbers;
 *   entry t is the index of the first lookup entry of type t, the range of type t ends in front
 *   of entry t + 1.
 *
 *   Field definition (type 6; 33 bytes are read whatever its length)
 *   6       1     field type: 2..6 text, 7 time, 8 date, 10 note link, others hold no value
 *   8       2     data offset: where the value lies in a data record, from its byte 6
 *
 *   Other types used: 9 note (its bytes behind the header are the note's text), 11 data record,
 *   12 link definition (checked as a fetch checks a record, not kept: no export uses them). All
 *   other types are passed over.
 *
 * The palmtop's program has one 64 KB segment for code, data and stack, so nothing of a file is
 * held whole in it: the file is read through a window of PDX_DB_WINDOW_SIZE bytes, the lookup
 * table (6 bytes an entry: length, flags, offset) lies in a memory block, and so do the field
 * definitions (3 bytes each: field type and data offset) when there are many, and records are read
 * where they lie in the file, through the window, when an export needs their bytes. A record is
 * "read" once its whole extent is known to lie inside the file. Where no block can be had for the
 * lookup table or the field definitions, they are not held at all: each entry or definition is
 * read from the file, through the window, whenever it is needed, so that short memory makes a
 * build slower, never different. Every check of the file is made before memory is asked for.
 *
 * Files are distrusted: every read stays inside the file and the record it belongs to. Damage is
 * one of the numbered build errors (build_errors.h); nothing is assumed of the tables beyond
 * what is checked here. */
#ifndef PALMTOP_INDEXER_DB_FILE_H
#define PALMTOP_INDEXER_DB_FILE_H

#include "palmtop/indexer/indexer_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PDX_SIGNATURE_SIZE 4
#define PDX_RECORD_HEADER_SIZE 6
#define PDX_TYPE_FIRST_COUNT 32
#define PDX_DB_WINDOW_SIZE 1024u
/* Field definitions kept in the program's own memory; a file with more keeps them in a block. */
#define PDX_NEAR_FIELD_COUNT 48

/* Record types the builder uses. */
#define PDX_HEADER_RECORD_TYPE 0
#define PDX_FIELD_DEFINITION_TYPE 6
#define PDX_NOTE_TYPE 9
#define PDX_DATA_RECORD_TYPE 11
#define PDX_LINK_DEFINITION_TYPE 12
#define PDX_LOOKUP_RECORD_TYPE 31

/* A note link that names no note. */
#define PDX_NO_NOTE_LINK 0xFFFFu

/* One lookup entry, decoded. */
struct pdx_lookup_entry {
  unsigned length; /* 0: the slot holds no record */
  unsigned flags;
  unsigned long offset; /* file offset, 24 bits */
};

/* A field definition as the exports use it. */
struct pdx_field {
  int type;
  unsigned value_at; /* from the data record's byte 6 */
};

/* One open database file with its tables. pdx_db_open fills it in, pdx_db_close releases what it
 * holds (on every path, a failed open included). */
struct pdx_db_file {
  const struct pdx_indexer_services *services;
  struct palmtop_file *file;
  unsigned long size;     /* the file's length when it was opened; nothing beyond is read */
  unsigned long position; /* where the next read begins */

  long type_first[PDX_TYPE_FIRST_COUNT];
  struct pdx_block *lookup; /* 6 bytes per whole lookup entry; null when not held */
  unsigned long lookup_at;  /* file offset of the first lookup entry */
  long lookup_entry_count;

  /* The field definitions: `field_count` of them (at least 1 after an open), of which those
   * whose lookup index lies inside the table, the last `stored_field_count` (at most 8,191, the
   * entries of a lookup record), are kept in `near_fields` or `fields`; the first
   * field_count - stored_field_count stay zeroed (field type 0: no value). More than
   * PDX_NEAR_FIELD_COUNT are kept in `fields`, or, when it is null, read from the file. */
  long field_count;
  long stored_field_count;
  long first_stored_field;  /* the lookup index of the first kept definition */
  struct pdx_block *fields; /* null when they fit near_fields or are not held */
  struct pdx_field near_fields[PDX_NEAR_FIELD_COUNT];

  /* The window: file bytes from window_start, window_length of them; `fills` counts its loads,
   * so that a pointer into it (pdx_db_hold) is known to be stale once it changes. */
  unsigned long window_start;
  unsigned window_length;
  unsigned fills;
  char window[PDX_DB_WINDOW_SIZE];
};

/* Opens `path` with services->open_file and loads its tables, checking every record they name
 * as the desktop builder checks it, in its order. PDX_NO_ERROR, or:
 *   PDX_ERROR_OPEN_FILE                  the file cannot be opened
 *   PDX_ERROR_READ_SIGNATURE             its length cannot be had, or fewer than 4 bytes
 *   PDX_ERROR_SIGNATURE_MISMATCH         the signature is wrong
 *   PDX_ERROR_READ_RECORD_HEADER         the lookup record's header cut short
 *   PDX_ERROR_READ_RECORD                a record cut short or running past the end of the file,
 *                                        or a record length below 6; the lookup record and the
                                        definitions are checked before any memory is taken
 *   PDX_ERROR_MISSING_LOOKUP_TABLE       lookup offset 0
 *   PDX_ERROR_SEEK_TO_LOOKUP             lookup offset beyond the end of the file
 *   PDX_ERROR_READ_TYPE_FIRST            fewer than 64 type-first bytes
 *   PDX_ERROR_NO_FIELD_DEFINITIONS       no field definitions counted
 * Short memory is no error here: a table without a block is read from the file when needed.
 * The type diagnostic (pdx_db_check_type) is written for the header record, the lookup record,
 * each field and link definition whose type byte differs. Requires: `db` is not open; call
 * pdx_db_close afterwards whatever the outcome. */
int pdx_db_open(struct pdx_db_file *db, const struct pdx_indexer_services *services,
                const char *path);

/* Closes the file and frees the blocks; safe on a db whose open failed. */
void pdx_db_close(struct pdx_db_file *db);

/* Positions the reads at `offset` (beyond the end is allowed: reads there give nothing). */
void pdx_db_seek(struct pdx_db_file *db, unsigned long offset);

/* Reads up to `length` bytes at the position into `out` and moves the position behind them;
 * returns how many were read: fewer only at the end of the file or on a read error. */
unsigned pdx_db_read(struct pdx_db_file *db, char *out, unsigned length);

/* The bytes at the position that the window holds: a pointer to them and their count in
 * `available` (0 at the end of the file or on a read error). The position is not moved. */
const char *pdx_db_peek(struct pdx_db_file *db, unsigned *available);

/* The `length` bytes at `start` held whole in the window, loading it from `start` when it does
 * not hold them: a pointer to them, valid until db->fills changes, or 0 when they do not fit the
 * window or cannot all be read. The position is not moved. */
const char *pdx_db_hold(struct pdx_db_file *db, unsigned long start, unsigned length);

/* Reads 4 bytes at the position and checks them: PDX_ERROR_READ_SIGNATURE when fewer can be
 * read, PDX_ERROR_SIGNATURE_MISMATCH when they differ, else PDX_NO_ERROR. */
int pdx_db_check_signature(struct pdx_db_file *db);

/* The lookup entry at `index` into `entry`; 0 when the index lies outside the lookup table. An
 * entry not held is read through the window (the position is kept; db->fills may change). */
int pdx_db_lookup_entry(struct pdx_db_file *db, long index, struct pdx_lookup_entry *entry);

/* The lookup index of record `number` of `type` (0..31): type_first[type] + number. */
long pdx_db_lookup_index(const struct pdx_db_file *db, int type, long number);

/* Kept field definition `number` (0..stored_field_count - 1), in definition order; the zeroed
 * definitions in front of them hold no value and are no text field, so an export passes them
 * over. One not held is read through the window into `room` (db->fills may change). */
const struct pdx_field *pdx_db_stored_field(struct pdx_db_file *db, unsigned number,
                                            struct pdx_field *room);

/* Record `number` of `type` through its lookup entry: 0 into `found` for an empty slot or one
 * outside the table; else 1, with the record's file offset and length (header included), and the
 * record taken into the window when it fits there. PDX_ERROR_READ_RECORD when its length is
 * below 6 or it runs past the end of the file. Writes the type diagnostic when its type byte
 * differs. */
int pdx_db_fetch_record(struct pdx_db_file *db, int type, long number, int *found,
                        unsigned long *offset, unsigned *length);

/* When `found_type` differs from `expected_type`, writes the diagnostic
 * "Expected record type <expected>, got <found>" (services->write_diagnostic, when there is
 * one). */
void pdx_db_check_type(const struct pdx_db_file *db, int found_type, int expected_type);

/* The number of definitions of `type` (6 fields, 12 links): the lookup range of the type with
 * the entries at its end whose flag bit 7 is set dropped (an entry with bit 7 set in front of
 * the last kept one still counts). Entries of the range outside the lookup table hold no record
 * and are dropped from the end in the same way. */
long pdx_db_count_definitions(struct pdx_db_file *db, int type);

/* `value` in decimal at `out` as "%0<digits>d" writes it (`digits` 1 or 2): a negative value with
 * its '-' and no zeros in front, any other with zeros in front up to `digits` characters. Returns
 * the characters written (at most 6). */
unsigned pdx_decimal(char *out, int value, unsigned digits);

/* Little-endian numbers in file bytes. */
unsigned pdx_u16le(const char *bytes);
unsigned long pdx_u24le(const char *bytes);

#ifdef __cplusplus
}
#endif

#endif
