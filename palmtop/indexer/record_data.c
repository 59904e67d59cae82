/* A record's data in the file; see record_data.h. */
#include "palmtop/indexer/record_data.h"

#include <string.h>

/* Reads nothing: the null `held` makes the first pdx_data_held load the window. */
void pdx_data_start(struct pdx_record_data *data, struct pdx_db_file *db, unsigned long start,
                    unsigned length) {
  data->db = db;
  data->start = start;
  data->length = length;
  data->held = 0;
  data->held_fills = 0;
}

const char *pdx_data_held(struct pdx_record_data *data) {
  /* A changed fill count means the window was loaded again since, so the old pointer may show
     other bytes. The count is noted after pdx_db_hold because that call may itself refill the
     window. For data too long to hold, `held` stays null and each call asks again. */
  if (data->held == 0 || data->held_fills != data->db->fills) {
    data->held = pdx_db_hold(data->db, data->start, data->length);
    data->held_fills = data->db->fills;
  }
  return data->held;
}

int pdx_data_read(struct pdx_record_data *data, unsigned at, char *out, unsigned size) {
  const char *bytes;
  /* Subtracting after the first test cannot wrap, while at + size could in 16 bits: 65530 + 10
     would give 4. With length 10 and at 8, size 2 passes and size 3 is refused. */
  if (at > data->length || data->length - at < size) return 0;
  bytes = pdx_data_held(data);
  if (bytes != 0) {
    memcpy(out, bytes + at, size);
    return 1;
  }
  pdx_db_seek(data->db, data->start + at);
  /* A short read also answers 0, and `out` may then be partly filled. */
  return pdx_db_read(data->db, out, size) == size;
}

unsigned pdx_data_byte(struct pdx_record_data *data, unsigned at) {
  char byte;
  /* The cast keeps bytes from 128 up positive where char is signed. A zero byte and a place
     outside the data give the same answer. */
  return pdx_data_read(data, at, &byte, 1) ? (unsigned char)byte : 0u;
}

/* Calls `each` with the text's bytes at `at`, in one run or, for data that the window does not
 * hold, run by run as the window gives them. */
typedef int (*text_run)(void *context, const char *bytes, unsigned length);

/* A result other than PDX_NO_ERROR from `each` ends the walk and is returned. `each` must not read
   from the same database file, since the walk relies on its window and position between runs. */
static int each_text_run(struct pdx_record_data *data, unsigned at, text_run each, void *context) {
  const char *bytes;
  unsigned left;
  if (at >= data->length) return PDX_NO_ERROR;
  left = data->length - at;
  bytes = pdx_data_held(data);
  if (bytes != 0) {
    const char *zero = (const char *)memchr(bytes + at, 0, left);
    return each(context, bytes + at, zero != 0 ? (unsigned)(zero - (bytes + at)) : left);
  }
  pdx_db_seek(data->db, data->start + at);
  while (left != 0) {
    unsigned available;
    const char *zero;
    int error;
    bytes = pdx_db_peek(data->db, &available);
    /* The data lies inside the file; a failed read ends the text there. */
    if (available == 0) break;
    /* The window may reach past this record, so the run is cut at the data's end. With 2900 bytes
       left, a run of 2048 leaves 852, and a next run of 2048 is cut to those. */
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
  /* With room for 18 and 15 copied, a run of 10 gives 3 bytes and then stops the walk. */
  if (length > copy->room - copy->copied) length = copy->room - copy->copied;
  memcpy(copy->out + copy->copied, bytes, length);
  copy->copied += length;
  /* Enough: a stop that is no error. */
  return copy->copied == copy->room ? PDX_BUILD_STOPPED : PDX_NO_ERROR;
}

/* The length of the zero-terminated text at `at` of held data `bytes`. */
static unsigned held_text_length(const struct pdx_record_data *data, const char *bytes,
                                 unsigned at) {
  const char *zero;
  if (at >= data->length) return 0;
  zero = (const char *)memchr(bytes + at, 0, data->length - at);
  return zero != 0 ? (unsigned)(zero - (bytes + at)) : data->length - at;
}

/* No zero is added behind the copied bytes; the returned count is the only end mark. */
unsigned pdx_data_text(struct pdx_record_data *data, unsigned at, char *out, unsigned size) {
  const char *bytes = pdx_data_held(data);
  struct text_copy copy;
  if (bytes != 0) {
    unsigned length = held_text_length(data, bytes, at);
    if (length > size) length = size;
    memcpy(out, bytes + at, length);
    return length;
  }
  copy.out = out;
  copy.room = size;
  copy.copied = 0;
  /* The result is not needed: PDX_BUILD_STOPPED only means that `out` is full, and a failed read
     just leaves fewer bytes. */
  if (size != 0) each_text_run(data, at, copy_run, &copy);
  return copy.copied;
}

struct text_write {
  struct pdx_record_writer *writer;
  int written;
};

static int write_run(void *context, const char *bytes, unsigned length) {
  struct text_write *write = (struct text_write *)context;
  /* Set before the writer is called, so it tells that the text had bytes even when writing them
     fails. */
  if (length != 0) write->written = 1;
  return pdx_record_writer_text(write->writer, bytes, length);
}

int pdx_data_write_text(struct pdx_record_data *data, unsigned at, struct pdx_record_writer *writer,
                        int *written) {
  const char *bytes = pdx_data_held(data);
  struct text_write write;
  int error;
  if (bytes != 0) {
    const unsigned length = held_text_length(data, bytes, at);
    *written = length != 0;
    return pdx_record_writer_text(writer, bytes + at, length);
  }
  write.writer = writer;
  write.written = 0;
  error = each_text_run(data, at, write_run, &write);
  *written = write.written;
  return error;
}
