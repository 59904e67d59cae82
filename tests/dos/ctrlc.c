/* CTRLC.COM: puts a Ctrl+C keystroke (scan code 2Eh, character 03h) into the BIOS keyboard
 * buffer (int 16h AH=05h), for the program started next, as if the user had pressed it. C89 for
 * bcc, the 16-bit DOS compiler. */
#include "palmtop/dos/interrupt.h"

int main(void) {
  struct registers r;
  r.ax = 0x0500;
  r.cx = 0x2E03;
  r.bx = r.dx = r.si = r.di = r.bp = r.flags = 0;
  r.es = own_segment();
  call_interrupt(INT_KEYBOARD, &r);
  return (r.ax & 0xFF) == 0 ? 0 : 1; /* AL 1: the buffer was full */
}
