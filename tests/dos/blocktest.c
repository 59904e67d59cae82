/* BLOCKTST.COM: the assembly memory blocks of PALMIDX.COM (palmtop/dos/dos_memory_blocks.c)
 * against plain C over a copy in near memory. Two DOS memory blocks are filled with a pattern;
 * then every move of a table (within one block up and down, overlapping or not, odd and even
 * lengths and offsets, between the blocks) is done on the blocks with pdx_block_move and on the
 * copies with a byte loop, and both blocks are read back and compared with their copies whole.
 * Compares are checked against a byte loop too, with bytes above 7Fh, which must count as
 * unsigned. Prints one line per failure and "BLOCKTST: PASS" or "BLOCKTST: FAIL"; errorlevel 0
 * or 1. C89 for bcc. */
#include <stdio.h>
#include <string.h>

#include "palmtop/dos/interrupt.h"
#include "palmtop/indexer/memory_blocks.h"

#define BLOCK_BYTES 512

static char copy[2][BLOCK_BYTES];
static char readback[BLOCK_BYTES];
static struct pdx_block *blocks[2];
static int failures;

static struct pdx_block *dos_block(unsigned bytes) {
  struct registers r;
  r.ax = 0x4800;
  r.bx = (bytes + 15) >> 4;
  r.cx = r.dx = r.si = r.di = r.bp = r.flags = 0;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  return (r.flags & 1) ? 0 : (struct pdx_block *)r.ax;
}

/* What the move does, byte for byte: a copy through a buffer. */
static void reference_move(char *to, const char *from, unsigned length) {
  static char between[BLOCK_BYTES];
  unsigned i;
  for (i = 0; i < length; ++i) between[i] = from[i];
  for (i = 0; i < length; ++i) to[i] = between[i];
}

static int reference_compare(const char *a, const char *b, unsigned length) {
  unsigned i;
  for (i = 0; i < length; ++i) {
    unsigned char x = (unsigned char)a[i];
    unsigned char y = (unsigned char)b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

static void check_blocks(const char *what, unsigned number) {
  int b;
  for (b = 0; b < 2; ++b) {
    pdx_block_read(blocks[b], 0, readback, BLOCK_BYTES);
    if (memcmp(readback, copy[b], BLOCK_BYTES) != 0) {
      printf("FAIL: %s %u: block %d differs from its copy\n", what, number, b);
      ++failures;
    }
  }
}

static void fill(void) {
  int b;
  unsigned i;
  for (b = 0; b < 2; ++b) {
    for (i = 0; i < BLOCK_BYTES; ++i) copy[b][i] = (char)(i * 7 + b * 101 + 3);
    /* Written from an odd offset on, in two parts, so that both write paths count. */
    pdx_block_write(blocks[b], 0, copy[b], 1);
    pdx_block_write(blocks[b], 1, copy[b] + 1, BLOCK_BYTES - 1);
  }
  check_blocks("write", 0);
}

struct move_case {
  int to_block, from_block;
  unsigned to_offset, from_offset, length;
};

static const struct move_case moves[] = {
    {0, 0, 1, 0, 7},    {0, 0, 1, 0, 8},    {0, 0, 0, 1, 9},       {0, 0, 2, 5, 10},
    {0, 0, 5, 2, 10},   {0, 0, 6, 3, 11},   {0, 0, 3, 6, 11},      {0, 0, 3, 3, 5},
    {0, 0, 100, 0, 50}, {0, 0, 0, 100, 50}, {0, 0, 40, 20, 0},     {0, 0, 21, 20, 1},
    {0, 0, 1, 0, 511},  {0, 0, 0, 1, 511},  {0, 0, 2, 0, 510},     {1, 0, 3, 0, 200},
    {0, 1, 0, 3, 200},  {1, 0, 7, 7, 301},  {1, 1, 400, 399, 112}, {1, 1, 13, 200, 299}};

struct compare_case {
  unsigned a_offset, b_offset, length;
  int change_at; /* -1: none; else the byte of b, from b_offset on, that is changed */
  unsigned char to;
};

static const struct compare_case compares[] = {
    {0, 0, 64, -1, 0},    {0, 0, 0, 3, 0x80},     {5, 5, 64, 10, 0x80}, {5, 5, 64, 10, 0x00},
    {5, 5, 64, 63, 0xFF}, {5, 5, 63, 63, 0xFF},   {17, 17, 1, 0, 0x01}, {17, 17, 1, 0, 0xFE},
    {3, 40, 100, -1, 0},  {3, 40, 100, 99, 0x90}, {40, 3, 100, 0, 0x10}};

int main(void) {
  unsigned n;
  blocks[0] = dos_block(BLOCK_BYTES);
  blocks[1] = dos_block(BLOCK_BYTES);
  if (blocks[0] == 0 || blocks[1] == 0) {
    printf("BLOCKTST: no DOS memory for the blocks\n");
    return 1;
  }
  fill();
  for (n = 0; n < sizeof moves / sizeof moves[0]; ++n) {
    const struct move_case *m = &moves[n];
    pdx_block_move(blocks[m->to_block], m->to_offset, blocks[m->from_block], m->from_offset,
                   m->length);
    reference_move(copy[m->to_block] + m->to_offset, copy[m->from_block] + m->from_offset,
                   m->length);
    check_blocks("move", n);
  }

  for (n = 0; n < sizeof compares / sizeof compares[0]; ++n) {
    const struct compare_case *c = &compares[n];
    unsigned same = BLOCK_BYTES - (c->a_offset > c->b_offset ? c->a_offset : c->b_offset);
    int expected, got, swapped;
    fill();
    /* b from b_offset on holds what a holds from a_offset on, but for the changed byte. */
    pdx_block_write(blocks[1], c->b_offset, copy[0] + c->a_offset, same);
    memcpy(copy[1] + c->b_offset, copy[0] + c->a_offset, same);
    if (c->change_at >= 0) {
      copy[1][c->b_offset + c->change_at] = (char)c->to;
      pdx_block_write(blocks[1], c->b_offset + c->change_at, (char *)&c->to, 1);
    }
    expected = reference_compare(copy[0] + c->a_offset, copy[1] + c->b_offset, c->length);
    got = pdx_block_compare(blocks[0], c->a_offset, blocks[1], c->b_offset, c->length);
    swapped = pdx_block_compare(blocks[1], c->b_offset, blocks[0], c->a_offset, c->length);
    if ((got > 0) - (got < 0) != expected || (swapped > 0) - (swapped < 0) != -expected) {
      printf("FAIL: compare %u: %d and %d, not %d and %d\n", n, got, swapped, expected, -expected);
      ++failures;
    }
    check_blocks("compare", n);
  }
  printf(failures == 0 ? "BLOCKTST: PASS\n" : "BLOCKTST: FAIL\n");
  return failures == 0 ? 0 : 1;
}
