/* The core's files as C stdio streams; see files.h and stdio_files.h. */
#include "palmtop/core/stdio_files.h"

#include <limits.h>

static FILE *stream_of(struct palmtop_file *file) { return (FILE *)(void *)file; }

struct palmtop_file *pdx_file_of_stream(FILE *stream) {
  return (struct palmtop_file *)(void *)stream;
}

unsigned pdx_file_read(struct palmtop_file *file, char *out, unsigned size) {
  return (unsigned)fread(out, 1, size, stream_of(file));
}

int pdx_file_write(struct palmtop_file *file, const char *data, unsigned size) {
  return fwrite(data, 1, size, stream_of(file)) == size;
}

int pdx_file_seek(struct palmtop_file *file, unsigned long offset) {
  /* fseek takes a long: where that is 32 bits, the upper half of the offsets is out of reach. */
  if (offset > (unsigned long)LONG_MAX) return 0;
  return fseek(stream_of(file), (long)offset, SEEK_SET) == 0;
}

int pdx_file_length(struct palmtop_file *file, unsigned long *length) {
  long end;
  if (fseek(stream_of(file), 0L, SEEK_END) != 0) return 0;
  end = ftell(stream_of(file));
  if (end < 0) return 0;
  *length = (unsigned long)end;
  return 1;
}

int pdx_file_close(struct palmtop_file *file) { return fclose(stream_of(file)) == 0; }
