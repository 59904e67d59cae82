/* A record's data in the file; see record_data.h. */
#include "palmtop/indexer/record_data.h"

#include <string.h>

int pdx_data_read(const struct pdx_record_data *data, unsigned at, char *out, unsigned size) {
  if (at > data->length || data->length - at < size) return 0;
  pdx_db_seek(data->db, data->start + at);
  return pdx_db_read(data->db, out, size) == size;
}

unsigned pdx_data_byte(const struct pdx_record_data *data, unsigned at) {
  char byte;
  return pdx_data_read(data, at, &byte, 1) ? (unsigned char)byte : 0u;
}

/* Calls `each` with the text's bytes at `at` as the window holds them, run by run. */
typedef int (*text_run)(void *context, const char *bytes, unsigned length);

static int each_text_run(const struct pdx_record_data *data, unsigned at, text_run each,
                         void *context) {
  unsigned left;
  if (at >= data->length) return PDX_NO_ERROR;
  left = data->length - at;
  pdx_db_seek(data->db, data->start + at);
  while (left != 0) {
    unsigned available;
    const char *bytes = pdx_db_peek(data->db, &available);
    const char *zero;
    int error;
    /* The data lies inside the file; a failed read ends the text there. */
    if (available == 0) break;
    if (available > left) available = left;
    zero = (const char *)memchr(bytes, 0, available);
    if (zero != 0) available = (unsigned)(zero - bytes);
    error = each(context, bytes, available);
    if (error != PDX_NO_ERROR || zero != 0) return error;
    left -= available;
    data->db->position += available;
  }
  return PDX_NO_ERROR;
}

struct text_copy {
  char *out;
  unsigned room;
  unsigned copied;
};

static int copy_run(void *context, const char *bytes, unsigned length) {
  struct text_copy *copy = (struct text_copy *)context;
  if (length > copy->room - copy->copied) length = copy->room - copy->copied;
  memcpy(copy->out + copy->copied, bytes, length);
  copy->copied += length;
  /* Enough: a stop that is no error. */
  return copy->copied == copy->room ? PDX_BUILD_STOPPED : PDX_NO_ERROR;
}

unsigned pdx_data_text(const struct pdx_record_data *data, unsigned at, char *out, unsigned size) {
  struct text_copy copy;
  copy.out = out;
  copy.room = size;
  copy.copied = 0;
  if (size != 0) each_text_run(data, at, copy_run, &copy);
  return copy.copied;
}

struct text_write {
  struct pdx_record_writer *writer;
  int written;
};

static int write_run(void *context, const char *bytes, unsigned length) {
  struct text_write *write = (struct text_write *)context;
  if (length != 0) write->written = 1;
  return pdx_record_writer_text(write->writer, bytes, length);
}

int pdx_data_write_text(const struct pdx_record_data *data, unsigned at,
                        struct pdx_record_writer *writer, int *written) {
  struct text_write write;
  int error;
  write.writer = writer;
  write.written = 0;
  error = each_text_run(data, at, write_run, &write);
  *written = write.written;
  return error;
}
