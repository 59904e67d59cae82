/* The core's files as DOS file handles; see dos_files.h. */
#include "palmtop/dos/dos_files.h"

#include "palmtop/dos/interrupt.h"

#define CARRY 1

/* A handle is kept in the pointer, one above it, so that no handle is ever the null file. */
static unsigned handle_of(struct palmtop_file *file) { return (unsigned)file - 1; }

static void clear(struct registers *r) {
  r->ax = r->bx = r->cx = r->dx = r->si = r->di = r->bp = r->flags = 0;
  r->es = own_segment();
}

struct palmtop_file *dos_open(const char *name, int how) {
  struct registers r;
  clear(&r);
  /* 3Dh opens (AL 0: to read, 2: to read and write); 5Bh creates new (CX 0: a plain file),
   * open to read and write. */
  r.ax = how == DOS_OPEN_NEW ? 0x5B00 : how == DOS_OPEN_TO_WRITE ? 0x3D02 : 0x3D00;
  r.dx = (unsigned)name;
  call_interrupt(INT_DOS, &r);
  if (r.flags & CARRY) return 0;
  return (struct palmtop_file *)(r.ax + 1);
}

/* Int 21h AH=3Fh (read) or 40h (write): `size` bytes between the file and `buffer`; the number
 * moved, 0 on failure. */
static unsigned move_bytes(unsigned function, struct palmtop_file *file, const char *buffer,
                           unsigned size) {
  struct registers r;
  clear(&r);
  r.ax = function;
  r.bx = handle_of(file);
  r.cx = size;
  r.dx = (unsigned)buffer;
  call_interrupt(INT_DOS, &r);
  return (r.flags & CARRY) ? 0 : r.ax;
}

unsigned pdx_file_read(struct palmtop_file *file, char *out, unsigned size) {
  return move_bytes(0x3F00, file, out, size);
}

int pdx_file_write(struct palmtop_file *file, const char *data, unsigned size) {
  /* A write of no bytes would cut the file at its position. */
  if (size == 0) return 1;
  return move_bytes(0x4000, file, data, size) == size;
}

/* Int 21h AH=42h: moves the position by CX:DX from the start (AL 0) or the end (AL 2); the new
 * position from the start into `position`. */
static int move_position(struct palmtop_file *file, unsigned origin, unsigned long distance,
                         unsigned long *position) {
  struct registers r;
  clear(&r);
  r.ax = 0x4200 | origin;
  r.bx = handle_of(file);
  r.cx = (unsigned)(distance >> 16);
  r.dx = (unsigned)(distance & 0xFFFFUL);
  call_interrupt(INT_DOS, &r);
  if (r.flags & CARRY) return 0;
  *position = (unsigned long)r.dx << 16 | (unsigned long)r.ax;
  return 1;
}

int pdx_file_seek(struct palmtop_file *file, unsigned long offset) {
  unsigned long position;
  return move_position(file, 0, offset, &position) && position == offset;
}

int pdx_file_length(struct palmtop_file *file, unsigned long *length) {
  return move_position(file, 2, 0UL, length);
}

int pdx_file_close(struct palmtop_file *file) {
  struct registers r;
  clear(&r);
  r.ax = 0x3E00;
  r.bx = handle_of(file);
  call_interrupt(INT_DOS, &r);
  return (r.flags & CARRY) == 0;
}
