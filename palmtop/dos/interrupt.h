/* One software interrupt with every register given and taken back: the only way the DOS
 * programs reach the BIOS and DOS. C89 for bcc, the 16-bit DOS compiler (tiny model: code, data
 * and stack in one segment, so DS = SS = CS). */
#ifndef PALMTOP_DOS_INTERRUPT_H
#define PALMTOP_DOS_INTERRUPT_H

/* The registers of a call. ds is not passed: the call always runs with the program's own DS. */
struct registers {
  unsigned ax;    /* offset 0 */
  unsigned bx;    /* 2 */
  unsigned cx;    /* 4 */
  unsigned dx;    /* 6 */
  unsigned si;    /* 8 */
  unsigned di;    /* 10 */
  unsigned bp;    /* 12 */
  unsigned es;    /* 14 */
  unsigned flags; /* 16, after the call: bit 0 is the carry */
};

/* The interrupts the programs issue. */
#define INT_VIDEO 0x10
#define INT_SYSTEM 0x15
#define INT_KEYBOARD 0x16
#define INT_DOS 0x21
#define INT_GRAPHICS 0x5F

/* Issues int `number` (one of the INT_ numbers above) with the registers of `r` and stores the
 * registers it returns back into `r`. */
void call_interrupt(unsigned number, struct registers *r);

/* The program's own segment (CS = DS = SS). */
unsigned own_segment(void);

/* Reads the byte at segment:offset. */
unsigned char peek_byte(unsigned segment, unsigned offset);

#endif
