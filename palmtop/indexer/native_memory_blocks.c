/* Memory blocks as plain memory, for the native builds of the palmtop's index builder (the
 * tests beside the desktop builder): a block is a pointer to its bytes; see memory_blocks.h. */
#include <string.h>

#include "palmtop/indexer/memory_blocks.h"

static char *bytes_of(struct pdx_block *block) { return (char *)(void *)block; }
static const char *const_bytes_of(const struct pdx_block *block) {
  return (const char *)(const void *)block;
}

void pdx_block_read(const struct pdx_block *block, unsigned offset, char *out, unsigned length) {
  memcpy(out, const_bytes_of(block) + offset, length);
}

void pdx_block_write(struct pdx_block *block, unsigned offset, const char *data, unsigned length) {
  memcpy(bytes_of(block) + offset, data, length);
}

void pdx_block_move(struct pdx_block *to, unsigned to_offset, const struct pdx_block *from,
                    unsigned from_offset, unsigned length) {
  memmove(bytes_of(to) + to_offset, const_bytes_of(from) + from_offset, length);
}

int pdx_block_compare(const struct pdx_block *a, unsigned a_offset, const struct pdx_block *b,
                      unsigned b_offset, unsigned length) {
  return memcmp(const_bytes_of(a) + a_offset, const_bytes_of(b) + b_offset, length);
}
