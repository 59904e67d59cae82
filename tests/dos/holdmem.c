/* HOLDMEM.COM: leaves only so much DOS memory free for the programs started after it, by
 * staying resident over the rest of the largest free block. For the test of PALMDEX.COM with too
 * little memory for its save buffers.
 *
 *   HOLDMEM KB      KB kilobytes stay free (at most what is free now)
 *
 * C89 for bcc, the 16-bit DOS compiler. */
#include <stdio.h>
#include <stdlib.h>

#include "palmtop/dos/interrupt.h"

int main(int argc, char **argv) {
  struct registers r;
  unsigned psp = own_segment();
  /* The first segment beyond this program's memory block, from its PSP. */
  unsigned top = peek_byte(psp, 2) | (unsigned)peek_byte(psp, 3) << 8;
  unsigned block = top - psp;
  unsigned left;
  if (argc != 2) {
    printf("usage: HOLDMEM KB\n");
    return 2;
  }
  left = (unsigned)atoi(argv[1]) * 64; /* paragraphs */
  if (left + 0x1001 > block) {
    printf("HOLDMEM: only %u KB are free\n", block / 64);
    return 2;
  }
  printf("HOLDMEM: %u KB stay free\n", left / 64);
  fflush(stdout);
  r.ax = 0x3100; /* stay resident with DX paragraphs */
  r.bx = r.cx = r.si = r.di = r.bp = r.flags = 0;
  r.dx = block - left - 1; /* and a paragraph for the header of the free block behind */
  r.es = psp;
  call_interrupt(INT_DOS, &r);
  return 0;
}
