/* The record text file's writer; see record_writer.h. */
#include "palmtop/indexer/record_writer.h"

#include <string.h>

#include "shared/file_layouts.h"

/* The room before the size limit from `size` on, at most 65,535. */
static unsigned slack_from(unsigned long size) {
  const unsigned long room = PDX_RECORD_TEXT_MAX_SIZE - size;
  return room > 0xFFFFul ? 0xFFFFu : (unsigned)room;
}

void pdx_record_writer_start(struct pdx_record_writer *writer, struct palmtop_file *file) {
  writer->file = file;
  writer->size = 0;
  writer->buffered = 0;
  writer->slack = slack_from(0ul);
  writer->failed = 0;
  writer->last_text_byte = 0;
}

void pdx_record_writer_assume_size(struct pdx_record_writer *writer, unsigned long size) {
  writer->size = size;
  writer->slack = slack_from(size);
}

/* Writes the buffer to the file. */
static int write_buffer(struct pdx_record_writer *writer) {
  if (!pdx_file_write(writer->file, writer->buffer, writer->buffered)) {
    writer->failed = 1;
    return PDX_ERROR_CREATE_FILE;
  }
  writer->buffered = 0;
  return PDX_NO_ERROR;
}

int pdx_record_writer_flush(struct pdx_record_writer *writer) {
  /* What was taken before a failure is written all the same. */
  if (writer->buffered != 0 && write_buffer(writer) != PDX_NO_ERROR) return PDX_ERROR_CREATE_FILE;
  return writer->failed ? PDX_ERROR_CREATE_FILE : PDX_NO_ERROR;
}

unsigned long pdx_record_writer_size(const struct pdx_record_writer *writer) {
  return writer->size;
}

/* Takes `length` more bytes into the file's size, or fails when they would pass its limit. Far
 * from the limit only 16-bit numbers are compared. */
static int reserve(struct pdx_record_writer *writer, unsigned length) {
  if (writer->failed) return PDX_ERROR_CREATE_FILE;
  if (length <= writer->slack) {
    writer->slack -= length;
  } else if ((unsigned long)length > PDX_RECORD_TEXT_MAX_SIZE - writer->size) {
    writer->failed = 1;
    return PDX_ERROR_CREATE_FILE;
  } else {
    writer->slack = slack_from(writer->size + length);
  }
  writer->size += length;
  return PDX_NO_ERROR;
}

static int put(struct pdx_record_writer *writer, const char *bytes, unsigned length) {
  int error;
  if (length <= writer->slack && length <= PDX_RECORD_WRITER_BUFFER_SIZE - writer->buffered &&
      !writer->failed) {
    /* The common case: it fits the buffer, far from the size limit. */
    memcpy(writer->buffer + writer->buffered, bytes, length);
    writer->buffered += length;
    writer->slack -= length;
    writer->size += length;
    return PDX_NO_ERROR;
  }
  error = reserve(writer, length);
  while (error == PDX_NO_ERROR && length != 0) {
    unsigned room;
    if (writer->buffered == PDX_RECORD_WRITER_BUFFER_SIZE) {
      error = write_buffer(writer);
      if (error != PDX_NO_ERROR) break;
    }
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
  char tail[PDX_HEADER_TAIL_SIZE];
  pdx_format_header_tail(application_code, file_name, tail);
  return pdx_record_writer_block(writer, title, title_length, tail);
}

int pdx_record_writer_text(struct pdx_record_writer *writer, const char *bytes, unsigned length) {
  const char end_first = PALMDEX_END_MARK[0];
  const char end_second = PALMDEX_END_MARK[1];
  char before_run = writer->last_text_byte; /* what stands in front of bytes[run_start] */
  unsigned run_start = 0;
  unsigned from = 0;
  if (length == 0) return writer->failed ? PDX_ERROR_CREATE_FILE : PDX_NO_ERROR;
  /* Runs of plain bytes go in one piece; only the '@' of an "&@" pair is replaced. */
  for (;;) {
    const char *found = (const char *)memchr(bytes + from, end_second, length - from);
    unsigned at;
    int error;
    if (found == 0) break;
    at = (unsigned)(found - bytes);
    from = at + 1;
    if ((at == run_start ? before_run : bytes[at - 1]) != end_first) continue;
    error = put(writer, bytes + run_start, at - run_start);
    if (error == PDX_NO_ERROR) error = put(writer, "#", 1);
    if (error != PDX_NO_ERROR) return error;
    run_start = at + 1;
    before_run = '#';
  }
  writer->last_text_byte = run_start == length ? before_run : bytes[length - 1];
  return put(writer, bytes + run_start, length - run_start);
}

int pdx_record_writer_line(struct pdx_record_writer *writer, const char *bytes, unsigned length) {
  int error;
  if (length < writer->slack && length < PDX_RECORD_WRITER_BUFFER_SIZE - writer->buffered &&
      !writer->failed && memchr(bytes, PALMDEX_END_MARK[1], length) == 0) {
    /* The common case: no '@' to look at, room in the buffer, far from the size limit. */
    char *out = writer->buffer + writer->buffered;
    memcpy(out, bytes, length);
    out[length] = '\n';
    writer->buffered += length + 1;
    writer->slack -= length + 1;
    writer->size += length + 1;
    writer->last_text_byte = '\n';
    return PDX_NO_ERROR;
  }
  error = pdx_record_writer_text(writer, bytes, length);
  if (error != PDX_NO_ERROR) return error;
  writer->last_text_byte = '\n';
  return put(writer, "\n", 1);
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
  unsigned used = length < width ? length : width;
  const char *zero = (const char *)memchr(text, 0, used);
  if (zero != 0) used = (unsigned)(zero - text);
  memset(out, ' ', width - used);
  memcpy(out + (width - used), text, used);
}

void pdx_format_header_tail(char application_code, const char *file_name, char *out) {
  char name[PDX_HEADER_NAME_MAX + 1];
  /* The header holds no zero byte: a zero code would end it for "%c"-minded readers. */
  out[0] = (char)(application_code == 0 ? ' ' : application_code);
  pdx_header_file_name(file_name, name);
  right_justified(out + 1, name, PDX_HEADER_NAME_MAX + 1, PALMDEX_FILE_NAME_WIDTH);
}

int pdx_record_writer_block(struct pdx_record_writer *writer, const char *title,
                            unsigned title_length, const char *tail) {
  char header[PALMDEX_BLOCK_HEADER_SIZE];
  right_justified(header + PALMDEX_TITLE_AT, title, title_length, PALMDEX_TITLE_WIDTH);
  memcpy(header + PALMDEX_APPLICATION_CODE_AT, tail, PDX_HEADER_TAIL_SIZE);
  writer->last_text_byte = 0;
  return put(writer, header, PALMDEX_BLOCK_HEADER_SIZE);
}

void pdx_format_block_header(const char *title, unsigned title_length, char application_code,
                             const char *file_name, char *out) {
  right_justified(out + PALMDEX_TITLE_AT, title, title_length, PALMDEX_TITLE_WIDTH);
  pdx_format_header_tail(application_code, file_name, out + PALMDEX_APPLICATION_CODE_AT);
}
