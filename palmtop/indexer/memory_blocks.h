/* Reaching the bytes of a memory block (indexer_services.h: alloc_block) from the program's own
 * memory. On the palmtop a block lies outside the program's 64 KB segment, so its bytes are only
 * ever copied in and out, or compared and moved where they lie; natively a block is plain memory.
 * One implementation per platform, chosen by the build. Offsets and lengths stay inside the
 * block. */
#ifndef PALMTOP_INDEXER_MEMORY_BLOCKS_H
#define PALMTOP_INDEXER_MEMORY_BLOCKS_H

#include "palmtop/indexer/indexer_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies `length` bytes at `offset` of `block` to `out`. */
void pdx_block_read(const struct pdx_block *block, unsigned offset, char *out, unsigned length);

/* Copies `length` bytes of `data` to `offset` of `block`. */
void pdx_block_write(struct pdx_block *block, unsigned offset, const char *data, unsigned length);

/* Moves `length` bytes within or between blocks (the ranges may overlap). */
void pdx_block_move(struct pdx_block *to, unsigned to_offset, const struct pdx_block *from,
                    unsigned from_offset, unsigned length);

/* Compares `length` bytes as unsigned values, as memcmp: below 0, 0 or above 0. */
int pdx_block_compare(const struct pdx_block *a, unsigned a_offset, const struct pdx_block *b,
                      unsigned b_offset, unsigned length);

#ifdef __cplusplus
}
#endif

#endif
