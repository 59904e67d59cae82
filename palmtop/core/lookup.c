/* The lookup over the core's files; see lookup.h. */
#include "palmtop/core/lookup.h"

/* Reads the index files by seeking and then reading, and gives the shared lookup this access as a
   callback on an untyped file pointer; a null file or failed seek counts as nothing read. */
unsigned pdx_read_some_at(struct palmtop_file *file, unsigned long offset, char *out,
                          unsigned size) {
  if (file == 0 || !pdx_file_seek(file, offset)) return 0;
  return pdx_file_read(file, out, size);
}

static unsigned read_core_file_at(void *file, unsigned long offset, char *out, unsigned size) {
  return pdx_read_some_at((struct palmtop_file *)file, offset, out, size);
}

/* The reader keeps just the pointer, so the file must stay open while it is used. */
void pdx_file_reader(struct pdx_reader *reader, struct palmtop_file *file) {
  reader->read_at = read_core_file_at;
  reader->file = file;
}

long pdx_count_entries(struct palmtop_file *word_index) {
  unsigned long length;
  if (word_index == 0 || !pdx_file_length(word_index, &length)) return 0;
  return pdx_entry_count(length);
}
