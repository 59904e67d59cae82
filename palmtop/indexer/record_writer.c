/* The record text file's writer; see record_writer.h. */
#include "palmtop/indexer/record_writer.h"

#include <string.h>

#include "shared/file_layouts.h"

void pdx_record_writer_start(struct pdx_record_writer *writer, struct palmtop_file *file) {
  writer->file = file;
  writer->size = 0;
  writer->buffered = 0;
  writer->failed = 0;
  writer->last_text_byte = 0;
}

int pdx_record_writer_flush(struct pdx_record_writer *writer) {
  /* What was taken before a failure is written all the same. */
  if (writer->buffered != 0) {
    if (!pdx_file_write(writer->file, writer->buffer, writer->buffered)) {
      writer->failed = 1;
      return PDX_ERROR_CREATE_FILE;
    }
    writer->buffered = 0;
  }
  return writer->failed ? PDX_ERROR_CREATE_FILE : PDX_NO_ERROR;
}

unsigned long pdx_record_writer_size(const struct pdx_record_writer *writer) {
  return writer->size;
}

/* Takes `length` more bytes into the file's size, or fails when they would pass its limit. */
static int reserve(struct pdx_record_writer *writer, unsigned length) {
  if (writer->failed) return PDX_ERROR_CREATE_FILE;
  if ((unsigned long)length > PDX_RECORD_TEXT_MAX_SIZE - writer->size) {
    writer->failed = 1;
    return PDX_ERROR_CREATE_FILE;
  }
  writer->size += length;
  return PDX_NO_ERROR;
}

/* Room in the buffer for at least one byte. */
static int make_room(struct pdx_record_writer *writer) {
  if (writer->buffered < PDX_RECORD_WRITER_BUFFER_SIZE) return PDX_NO_ERROR;
  if (!pdx_file_write(writer->file, writer->buffer, writer->buffered)) {
    writer->failed = 1;
    return PDX_ERROR_CREATE_FILE;
  }
  writer->buffered = 0;
  return PDX_NO_ERROR;
}

static int put(struct pdx_record_writer *writer, const char *bytes, unsigned length) {
  int error = reserve(writer, length);
  while (error == PDX_NO_ERROR && length != 0) {
    unsigned room;
    error = make_room(writer);
    if (error != PDX_NO_ERROR) break;
    room = PDX_RECORD_WRITER_BUFFER_SIZE - writer->buffered;
    if (room > length) room = length;
    memcpy(writer->buffer + writer->buffered, bytes, room);
    writer->buffered += room;
    bytes += room;
    length -= room;
  }
  return error;
}

int pdx_record_writer_header(struct pdx_record_writer *writer, const char *title,
                             unsigned title_length, char application_code, const char *file_name) {
  char header[PALMDEX_BLOCK_HEADER_SIZE];
  pdx_format_block_header(title, title_length, application_code, file_name, header);
  writer->last_text_byte = 0;
  return put(writer, header, PALMDEX_BLOCK_HEADER_SIZE);
}

int pdx_record_writer_text(struct pdx_record_writer *writer, const char *bytes, unsigned length) {
  const char end_first = PALMDEX_END_MARK[0];
  const char end_second = PALMDEX_END_MARK[1];
  char previous = writer->last_text_byte;
  unsigned run_start = 0;
  unsigned i;
  int error;
  if (length == 0) return writer->failed ? PDX_ERROR_CREATE_FILE : PDX_NO_ERROR;
  /* Runs of plain bytes go in one piece; only the '@' of an "&@" pair is replaced. */
  for (i = 0; i < length; ++i) {
    if (bytes[i] == end_second && previous == end_first) {
      error = put(writer, bytes + run_start, i - run_start);
      if (error == PDX_NO_ERROR) error = put(writer, "#", 1);
      if (error != PDX_NO_ERROR) return error;
      run_start = i + 1;
      previous = '#';
      continue;
    }
    previous = bytes[i];
  }
  writer->last_text_byte = previous;
  return put(writer, bytes + run_start, length - run_start);
}

int pdx_record_writer_end_mark(struct pdx_record_writer *writer) {
  writer->last_text_byte = 0;
  return put(writer, PALMDEX_END_MARK, PALMDEX_END_MARK_SIZE);
}

void pdx_header_file_name(const char *found_name, char *out) {
  unsigned length = (unsigned)strlen(found_name);
  unsigned dot = length;
  unsigned extension_length;
  unsigned stem_room;
  unsigned at;
  if (length <= PDX_HEADER_NAME_MAX) {
    memcpy(out, found_name, length + 1);
    return;
  }
  while (dot > 0 && found_name[dot - 1] != '.') --dot;
  if (dot <= 1) {
    /* No dot, or only one in front: the first 12 characters. */
    memcpy(out, found_name, PDX_HEADER_NAME_MAX);
    out[PDX_HEADER_NAME_MAX] = 0;
    return;
  }
  /* found_name[dot - 1] is the last dot. */
  extension_length = length - dot;
  if (extension_length > PDX_HEADER_NAME_MAX - 2) extension_length = PDX_HEADER_NAME_MAX - 2;
  stem_room = PDX_HEADER_NAME_MAX - 1 - extension_length;
  if (stem_room > dot - 1) stem_room = dot - 1;
  memcpy(out, found_name, stem_room);
  at = stem_room;
  out[at++] = '.';
  extension_length = length - dot;
  if (extension_length > PDX_HEADER_NAME_MAX - at) extension_length = PDX_HEADER_NAME_MAX - at;
  memcpy(out + at, found_name + dot, extension_length);
  out[at + extension_length] = 0;
}

/* `text` (`length` bytes, up to a zero byte) right-justified in `width` bytes, cut to them. */
static void right_justified(char *out, const char *text, unsigned length, unsigned width) {
  unsigned used = 0;
  while (used < length && used < width && text[used] != 0) ++used;
  memset(out, ' ', width - used);
  memcpy(out + (width - used), text, used);
}

void pdx_format_block_header(const char *title, unsigned title_length, char application_code,
                             const char *file_name, char *out) {
  char name[PDX_HEADER_NAME_MAX + 1];
  right_justified(out + PALMDEX_TITLE_AT, title, title_length, PALMDEX_TITLE_WIDTH);
  out[PALMDEX_APPLICATION_CODE_AT] = (char)(application_code == 0 ? ' ' : application_code);
  pdx_header_file_name(file_name, name);
  right_justified(out + PALMDEX_FILE_NAME_AT, name, PDX_HEADER_NAME_MAX + 1,
                  PALMDEX_FILE_NAME_WIDTH);
}
