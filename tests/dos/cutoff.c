/* CUTOFF.COM: ends the program started after it the way a power loss would, just before it
 * changes the card for the Nth time, and notes what that program did: how many changes it made,
 * the most DOS memory that was taken at once while it ran, and how long it took. For the tests
 * of the index builder stopped at chosen moments, and for its benchmark.
 *
 *   CUTOFF N     stays resident. Every DOS call that changes a disk (create, write to a file,
 *                remove, rename: functions 3Ch, 40h on a handle above 4, 41h, 56h, 5Bh, 6Ch) is
 *                counted from 1; the Nth ends the running program with errorlevel 7 before DOS
 *                carries it out. DOSBox's FAT driver writes every call through to the image, so
 *                the disk then holds exactly what the first N-1 calls made of it. N 0 stops
 *                nothing and only counts.
 *   CUTOFF /R    prints what the resident copy noted:
 *                  changes C            the calls counted
 *                  cut Y                1 when the cut was made, else 0
 *                  memory B             the most bytes of DOS memory taken at once, after any
 *                                       allocate, free or resize call of another program,
 *                                       above what is taken when CUTOFF /R runs (its own blocks
 *                                       left out): the most the programs run in between held
 *                  ticks T              the timer ticks of the BIOS (18.2 a second) from the
 *                                       install to now: in DOSBox emulated time, as the
 *                                       emulated timer counts it
 *
 * C89 for bcc, the 16-bit DOS compiler; the interrupt entry is assembly. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "palmtop/dos/interrupt.h"

/* The resident state, at the same offsets in every copy of this program. */
unsigned old_21[2]; /* offset, segment */
unsigned cut_at;
unsigned changes;
unsigned char cut_made;
unsigned first_mcb;
unsigned peak_paragraphs;
unsigned long installed_at; /* the BIOS tick count at the install */
void entry_21(void);
unsigned peek_word(unsigned segment, unsigned offset);

extern char _end[];

/* The paragraphs of DOS memory taken now, the blocks of `own_psp` left out. */
static unsigned taken_paragraphs(unsigned mcb, unsigned own_psp) {
  unsigned taken = 0;
  for (;;) {
    unsigned owner = peek_word(mcb, 1);
    unsigned size = peek_word(mcb, 3);
    if (owner != 0 && owner != own_psp) taken += size + 1;
    if (peek_byte(mcb, 0) == 'Z') break;
    mcb += size + 1;
  }
  return taken;
}

static unsigned first_memory_block(void) {
  struct registers r;
  memset(&r, 0, sizeof r);
  r.ax = 0x5200; /* the list of lists at ES:BX; the first block's segment lies before it */
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  return peek_word(r.es, r.bx - 2);
}

/* The BIOS's count of timer ticks since midnight (0040:006C). */
static unsigned long bios_ticks(void) {
  return peek_word(0x40, 0x6C) | (unsigned long)peek_word(0x40, 0x6E) << 16;
}

static int report(void) {
  struct registers r;
  unsigned resident, taken;
  memset(&r, 0, sizeof r);
  r.ax = 0x3521;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  resident = r.es;
  if (r.bx != (unsigned)entry_21 || resident == own_segment()) {
    printf("CUTOFF: not resident\r\n");
    return 2;
  }
  taken = taken_paragraphs(peek_word(resident, (unsigned)&first_mcb), own_segment());
  printf("changes %u\r\ncut %u\r\n", peek_word(resident, (unsigned)&changes),
         (unsigned)peek_byte(resident, (unsigned)&cut_made));
  peak_paragraphs = peek_word(resident, (unsigned)&peak_paragraphs);
  printf("memory %lu\r\n",
         peak_paragraphs > taken ? (unsigned long)(peak_paragraphs - taken) * 16 : 0ul);
  printf("ticks %lu\r\n",
         bios_ticks() - (peek_word(resident, (unsigned)&installed_at) |
                         (unsigned long)peek_word(resident, (unsigned)&installed_at + 2) << 16));
  return 0;
}

int main(int argc, char **argv) {
  struct registers r;
  if (argc != 2) {
    printf("usage: CUTOFF N     (install: end the next program at its Nth change of a disk)\r\n");
    printf("       CUTOFF /R    (print what the resident copy noted)\r\n");
    return 2;
  }
  if (strcmp(argv[1], "/R") == 0 || strcmp(argv[1], "/r") == 0) return report();

  cut_at = (unsigned)atoi(argv[1]);
  changes = 0;
  cut_made = 0;
  peak_paragraphs = 0;
  first_mcb = first_memory_block();
  installed_at = bios_ticks();
  memset(&r, 0, sizeof r);
  r.ax = 0x3521;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  old_21[0] = r.bx;
  old_21[1] = r.es;
  memset(&r, 0, sizeof r);
  r.ax = 0x2521; /* DS:DX */
  r.dx = (unsigned)entry_21;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  if (cut_at == 0)
    printf("CUTOFF: counting\r\n");
  else
    printf("CUTOFF: the next program ends at its change %u\r\n", cut_at);
  fflush(stdout);

  /* Stay resident with everything up to the end of the data. */
  memset(&r, 0, sizeof r);
  r.ax = 0x3100;
  r.dx = (unsigned)(((unsigned)_end + 15) >> 4);
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  return 0;
}

/* The interrupt entry and peek_word, in bcc's assembler (left as it is by clang-format). */
/* clang-format off */
#asm
  .text
  export _entry_21
_entry_21:
  cmp ah,#0x40
  je write_call
  cmp ah,#0x3C
  je change_call
  cmp ah,#0x41
  je change_call
  cmp ah,#0x56
  je change_call
  cmp ah,#0x5B
  je change_call
  cmp ah,#0x6C
  je change_call
  cmp ah,#0x48
  je memory_call
  cmp ah,#0x49
  je memory_call
  cmp ah,#0x4A
  je memory_call
chain_21:
  seg cs
  push word [_old_21+2]
  seg cs
  push word [_old_21]
  retf

; Writes to the standard handles (the console, a redirected log) change no card.
write_call:
  cmp bx,#4
  jbe chain_21
change_call:
  seg cs
  inc word [_changes]
  push ax
  seg cs
  mov ax,[_changes]
  seg cs
  cmp ax,[_cut_at]
  pop ax
  jne chain_21
  seg cs
  mov byte [_cut_made],#1
  mov ax,#0x4C07
  int #0x21

; The call goes to DOS first (an interrupt frame that returns here), then the memory taken is
; summed over the chain of memory blocks; the registers and flags of DOS go back to the caller.
; The calls of a copy of CUTOFF are not counted (the resize that its C library makes at the start
; of CUTOFF /R): its code stands at the same offsets.
memory_call:
  pushf
  push cs
  call chain_21
  pushf
  push ax
  push bx
  push cx
  push dx
  push es
  mov ah,#0x62
  int #0x21
  mov es,bx
  mov bx,#_entry_21
  seg es
  mov ax,[bx]
  seg cs
  cmp ax,[bx]
  jne count_memory
  seg es
  mov ax,2[bx]
  seg cs
  cmp ax,2[bx]
  je not_higher
count_memory:
  seg cs
  mov ax,[_first_mcb]
  xor dx,dx
next_block:
  mov es,ax
  seg es
  mov bx,[3]
  seg es
  cmp word [1],#0
  je free_block
  add dx,bx
  inc dx
free_block:
  seg es
  mov cl,[0]
  add ax,bx
  inc ax
  cmp cl,#0x5A
  jne next_block
  seg cs
  cmp dx,[_peak_paragraphs]
  jbe not_higher
  seg cs
  mov [_peak_paragraphs],dx
not_higher:
  pop es
  pop dx
  pop cx
  pop bx
  pop ax
  popf
  retf #2

  export _peek_word
_peek_word:
  push bp
  mov bp,sp
  push es
  mov es,4[bp]
  mov bx,6[bp]
  seg es
  mov ax,[bx]
  pop es
  pop bp
  ret
#endasm
