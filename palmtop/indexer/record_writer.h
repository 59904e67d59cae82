/* The writer of the record text file palmdex.xdb in the palmtop's index builder: blocks one
 * behind the other (shared/file_layouts.h), each a 34-byte header, the record's text and the end
 * mark "&@". The bytes go through a small buffer in the program's own memory to the file, so that
 * the exports' many small writes cost few DOS calls. C89 for bcc.
 *
 * A text that itself holds "&@" would end the block early for every reader and turn the bytes
 * behind it into a false header: the '@' of such a pair (also one whose '&' an earlier text call
 * of the same block wrote) is written as '#'. All other bytes are written as they stand.
 *
 * The file may hold at most 4 GiB - 1 bytes, for the word index keeps 32-bit offsets into it: a
 * write that would pass that, and a write the file refuses (a full card), is
 * PDX_ERROR_CREATE_FILE, and so is every call after it. */
#ifndef PALMTOP_INDEXER_RECORD_WRITER_H
#define PALMTOP_INDEXER_RECORD_WRITER_H

#include "palmtop/core/files.h"
#include "palmtop/indexer/build_errors.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bytes kept in memory before they are written to the file. */
#define PDX_RECORD_WRITER_BUFFER_SIZE 1024u
/* The most bytes the record text file may hold: 4 GiB - 1. */
#define PDX_RECORD_TEXT_MAX_SIZE 0xFFFFFFFFul
/* A header's file name field holds a found name of at most this many characters. */
#define PDX_HEADER_NAME_MAX 12u

struct pdx_record_writer {
  struct palmtop_file *file; /* the record text file; the caller owns it and keeps it open */
  unsigned long size;        /* the bytes the file holds with what is buffered */
  unsigned buffered;         /* bytes of `buffer` not yet written */
  unsigned slack;            /* bytes that fit before the size limit, at most 65,535 */
  int failed;                /* a write failed or would have passed the size limit */
  char last_text_byte;       /* the open block's last text byte, for the "&@" pair */
  char buffer[PDX_RECORD_WRITER_BUFFER_SIZE];
};

/* Starts writing to `file` at its current position, which is taken as its start: size 0. */
void pdx_record_writer_start(struct pdx_record_writer *writer, struct palmtop_file *file);

/* Takes the file as holding `size` bytes already, which count toward its size limit. Requires:
 * nothing written since the start. */
void pdx_record_writer_assume_size(struct pdx_record_writer *writer, unsigned long size);

/* Writes out what is buffered: PDX_NO_ERROR or PDX_ERROR_CREATE_FILE. */
int pdx_record_writer_flush(struct pdx_record_writer *writer);

/* The bytes written so far, the buffered ones included. */
unsigned long pdx_record_writer_size(const struct pdx_record_writer *writer);

/* Starts a block: its 34-byte header (pdx_format_block_header). `title` holds `title_length`
 * bytes. PDX_NO_ERROR or PDX_ERROR_CREATE_FILE. */
int pdx_record_writer_header(struct pdx_record_writer *writer, const char *title,
                             unsigned title_length, char application_code, const char *file_name);

/* The last bytes of every header of one database file: the application code and the file name
 * field, as pdx_format_block_header writes them. */
#define PDX_HEADER_TAIL_SIZE 14u
void pdx_format_header_tail(char application_code, const char *file_name, char *out);

/* Starts a block whose header ends with `tail` (pdx_format_header_tail): as
 * pdx_record_writer_header, without formatting the same name again for every block. */
int pdx_record_writer_block(struct pdx_record_writer *writer, const char *title,
                            unsigned title_length, const char *tail);

/* Appends `length` text bytes (zero bytes included) to the open block. PDX_NO_ERROR or
 * PDX_ERROR_CREATE_FILE. */
int pdx_record_writer_text(struct pdx_record_writer *writer, const char *bytes, unsigned length);

/* Appends `length` text bytes and a line feed, as two pdx_record_writer_text calls would. */
int pdx_record_writer_line(struct pdx_record_writer *writer, const char *bytes, unsigned length);

/* Ends the block with "&@". PDX_NO_ERROR or PDX_ERROR_CREATE_FILE. */
int pdx_record_writer_end_mark(struct pdx_record_writer *writer);

/* The name written into a header for the found name `found_name` (up to its zero byte), into
 * `out` (PDX_HEADER_NAME_MAX + 1 bytes, zero-terminated). Names of up to 12 characters stand as
 * they are; a longer one (a native host's) is shortened to 12 keeping its extension: as much of
 * the stem as fits in front of it, at least one character, and an overlong extension cut. */
void pdx_header_file_name(const char *found_name, char *out);

/* The 34 header bytes into `out`: the title's first 20 bytes up to a zero byte, right-justified
 * in 20; the application code (a zero byte written as a blank); the header name of `file_name`
 * right-justified in 13. */
void pdx_format_block_header(const char *title, unsigned title_length, char application_code,
                             const char *file_name, char *out);

#ifdef __cplusplus
}
#endif

#endif
