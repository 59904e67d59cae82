/* PALMDEX.COM: the palmtop viewer as a real-mode DOS program for the palmtop's 80C186.
 *
 * Written in C89 because the one 16-bit x86 compiler of the build machine, bcc, compiles C and
 * nothing newer; the viewer itself is the C89 core of palmtop/core/, the same code that the
 * emulated machine's hosts run. This file gives the core its services, each one BIOS or DOS call
 * with the registers the palmtop's system services take:
 *
 *   service            call                     registers
 *   machine identity   int 15h AX=4DD4h         answers BX, CX
 *   system code        int 15h AX=6100h+code
 *   read key           int 16h AH=00h           answers AH key code, AL character
 *   key waiting        int 21h AH=0Bh           answers AL non-zero when a key waits
 *   bell               int 10h AX=0E07h
 *   display mode       int 5Fh AH=00h           AL mode
 *   fill pattern       int 5Fh AH=01h           ES:DI 8 bytes
 *   rectangle          int 5Fh AH=05h           AL fill, CX, DX the far corner
 *   line, point, move  int 5Fh AX=0600h, 0700h, 0800h   CX, DX
 *   colour, rule       int 5Fh AH=09h, 0Ah      AL
 *   line style         int 5Fh AH=0Bh           CX
 *   get image          int 5Fh AX=0D00h         CX, DX upper left; SI, BP lower right; ES:DI
 *   put image          int 5Fh AX=0E00h         CX, DX upper left; ES:DI
 *   text               int 5Fh AX=0F00h         CX, DX; ES:DI zero-terminated text
 *   font               int 5Fh AH=10h CX=code -> DX:AX; then AH=11h with ES:DI = DX:AX
 *   text cursor on     int 10h AX=DC00h (ES:SI shape), DC02h (CX=9), DC04h, DC03h (CX, DX), DC06h
 *   text cursor off    int 10h AX=DC07h
 *
 * Memory: the program (code, data, then PROGRAM_ROOM bytes for its stack) lies in one segment,
 * of which it keeps only that much; every window save buffer is a DOS memory block of its own
 * (int 21h AH=48h), reached by the image calls as segment:0.
 * Files are DOS file handles (dos_files.c), positioned with 32 bits; the C library's streams
 * are not linked in. The settings file is saved whole with DOS's own calls (create new, write,
 * close, delete, rename), each answer tested. */
#include <stdlib.h>
#include <string.h>

#include "palmtop/core/lookup.h"
#include "palmtop/core/services.h"
#include "palmtop/core/settings.h"
#include "palmtop/core/toolkit.h"
#include "palmtop/core/viewer.h"
#include "palmtop/dos/dos_files.h"
#include "palmtop/dos/interrupt.h"
#include "palmtop/dos/palmtop_calls.h"

/* Bytes behind the program's data for its stack: under 2 KB at the program's deepest, the rest
 * for the BIOS services, whose stack use on the palmtop is not known. Nothing takes the C
 * library's heap (no stream, no malloc is linked in). */
#define PROGRAM_ROOM 12288

/* Said, with exit code 1, when the memory block DOS gave the program is too small for it. */
#define NOT_ENOUGH_MEMORY_MESSAGE "Palmdex needs more free memory.\n"
#define NOT_ENOUGH_MEMORY_LENGTH 32
const char not_enough_memory[] = NOT_ENOUGH_MEMORY_MESSAGE;
typedef char not_enough_memory_length_is_right
    [sizeof NOT_ENOUGH_MEMORY_MESSAGE - 1 == NOT_ENOUGH_MEMORY_LENGTH ? 1 : -1];

/* The program's entry, in front of the C library's start-up (bcc's own entry, crt0, is left out
 * of the link with -x; build-com.sh checks that this one lies at 100h). DOS starts a .COM
 * program in the largest free block, however small, and the library's start-up clears the
 * uninitialised data up to the end of the program's data and puts the stack at the end of the
 * block without looking at the block's size: a block smaller than that would be written past.
 * So the block is measured first: unless it holds the program's data and PROGRAM_ROOM bytes,
 * the program says NOT_ENOUGH_MEMORY_MESSAGE and ends with exit code 1, having written nothing.
 * Beside the entry this gives the library what its crt0 gave: no_op, ZP_safety (eight zero
 * bytes) and the start of the table of start-up calls, auto_start, which the library's modules
 * fill in behind it. */
#asm
  .text
  import ___cstartup
  export startup
startup:
  mov ax,#__end            ; CS = DS = ES = SS = the program's PSP
  add ax,#PROGRAM_ROOM+15
  jnc start_top_found
  mov ax,#0xFFF0
start_top_found:
  mov cl,#4
  shr ax,cl                ; the paragraphs the program needs
  mov bx,[2]               ; the PSP's word 2: the first segment beyond the block
  mov dx,cs
  sub bx,dx                ; the paragraphs of the block
  cmp bx,ax
  jae start_library
  mov ah,#0x40             ; write the message to standard output
  mov bx,#1
  mov cx,#NOT_ENOUGH_MEMORY_LENGTH
  mov dx,#_not_enough_memory
  int #0x21
  mov ax,#0x4C01           ; end with exit code 1
  int #0x21
start_library:
  br ___cstartup

  export no_op
no_op:
  ret

  loc 1
  export ZP_safety
ZP_safety:
  .word 0,0,0,0
  export auto_start
auto_start:
#endasm

/* The end of the program's data (the linker's symbol). */
extern char _end[];

/* Moves the stack pointer to `stack_top` and calls `program`, which ends the program itself;
 * nothing of the caller's stack is used again. */
void run_on_stack(unsigned stack_top, void (*program)(void));

#asm
  .text
  export _run_on_stack
_run_on_stack:
  push bp
  mov bp,sp
  mov ax,4[bp]
  mov bx,6[bp]
  cli
  mov sp,ax
  sti
  call bx
stay:
  jmp stay

; Ctrl-C and Ctrl-Break: ignored (DOS puts its own handler back when the program ends).
  export _ignore_break
_ignore_break:
  iret

; A critical error (a card or disk that cannot be read or written): the DOS call fails (AL 3),
; as every other failed read or write does, with no Abort, Retry, Fail prompt over the graphics
; screen. DOS puts its own handler back when the program ends.
  export _fail_critical_error
_fail_critical_error:
  mov al,#3
  iret
#endasm

void ignore_break(void);
void fail_critical_error(void);
static void clear_registers(struct registers *r);

/* Points the vector of int `number` at `handler` (int 21h AH=25h, DS:DX), for the program's run:
 * DOS puts its own handlers of int 23h and 24h back when the program ends. */
static void set_vector(unsigned number, void (*handler)(void)) {
  struct registers r;
  clear_registers(&r);
  r.ax = 0x2500 | number;
  r.dx = (unsigned)handler;
  call_interrupt(INT_DOS, &r);
}

/* The key-waiting call lets DOS look for Ctrl-C, whose default handler would end the program
 * in graphics mode: the program takes Ctrl-C and Ctrl-Break as keys of no command instead (int
 * 23h).
 * A card or disk error would raise DOS's Abort, Retry, Fail prompt, whose Abort ends the program
 * in graphics mode: the program's own handler fails the call instead (int 24h), so that the read
 * or write fails like any other and the program goes on, or ends through its own end, in text
 * mode. */
static void set_dos_handlers(void) {
  set_vector(0x23, ignore_break);
  set_vector(0x24, fail_critical_error);
}

/* DOS file attributes that make a name no plain file. */
#define ATTRIBUTE_HIDDEN 0x02
#define ATTRIBUTE_SYSTEM 0x04
#define ATTRIBUTE_DIRECTORY 0x10

static void clear_registers(struct registers *r) {
  r->ax = r->bx = r->cx = r->dx = r->si = r->di = r->bp = r->flags = 0;
  r->es = own_segment();
}

static void call(unsigned number, unsigned ax, unsigned cx, unsigned dx) {
  struct registers r;
  clear_registers(&r);
  r.ax = ax;
  r.cx = cx;
  r.dx = dx;
  call_interrupt(number, &r);
}

static void dos_machine_identity(void *context, unsigned *first, unsigned *second) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = MACHINE_IDENTITY;
  call_interrupt(INT_SYSTEM, &r);
  *first = r.bx;
  *second = r.cx;
}

static void dos_system_code(void *context, unsigned code) {
  (void)context;
  call(INT_SYSTEM, MACHINE_SYSTEM_CODE + (code & 0xFF), 0, 0);
}

static unsigned dos_read_key(void *context) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = 0x0000;
  call_interrupt(INT_KEYBOARD, &r);
  return r.ax;
}

static int dos_key_waiting(void *context) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = 0x0B00;
  call_interrupt(INT_DOS, &r);
  return (r.ax & 0xFF) != 0;
}

static void dos_bell(void *context) {
  (void)context;
  call(INT_VIDEO, 0x0E07, 0, 0);
}

static void dos_display_mode(void *context, unsigned mode) {
  (void)context;
  call(INT_GRAPHICS, (GRAPHICS_DISPLAY_MODE << 8) + (mode & 0xFF), 0, 0);
}

static void dos_fill_pattern(void *context, const unsigned char *pattern) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = GRAPHICS_FILL_PATTERN << 8;
  r.di = (unsigned)pattern;
  call_interrupt(INT_GRAPHICS, &r);
}

static void dos_rectangle(void *context, int x2, int y2, unsigned fill) {
  (void)context;
  call(INT_GRAPHICS, GRAPHICS_RECTANGLE << 8 | (fill & 0xFF), (unsigned)x2, (unsigned)y2);
}

static void dos_line(void *context, int x2, int y2) {
  (void)context;
  call(INT_GRAPHICS, GRAPHICS_LINE << 8, (unsigned)x2, (unsigned)y2);
}

static void dos_point(void *context, int x, int y) {
  (void)context;
  call(INT_GRAPHICS, GRAPHICS_POINT << 8, (unsigned)x, (unsigned)y);
}

static void dos_move_to(void *context, int x, int y) {
  (void)context;
  call(INT_GRAPHICS, GRAPHICS_MOVE_TO << 8, (unsigned)x, (unsigned)y);
}

static void dos_colour(void *context, unsigned colour) {
  (void)context;
  call(INT_GRAPHICS, GRAPHICS_COLOUR << 8 | (colour & 0xFF), 0, 0);
}

static void dos_rule(void *context, unsigned rule) {
  (void)context;
  call(INT_GRAPHICS, GRAPHICS_RULE << 8 | (rule & 0xFF), 0, 0);
}

static void dos_line_style(void *context, unsigned style) {
  (void)context;
  call(INT_GRAPHICS, GRAPHICS_LINE_STYLE << 8, style, 0);
}

/* A save buffer is a DOS memory block; the pointer the core holds is its segment. */
static void dos_get_image(void *context, int x1, int y1, int x2, int y2, void *buffer,
                          unsigned long size) {
  struct registers r;
  (void)context;
  (void)size;
  clear_registers(&r);
  r.ax = GRAPHICS_GET_IMAGE << 8;
  r.cx = (unsigned)x1;
  r.dx = (unsigned)y1;
  r.si = (unsigned)x2;
  r.bp = (unsigned)y2;
  r.es = (unsigned)buffer;
  r.di = 0;
  call_interrupt(INT_GRAPHICS, &r);
}

static void dos_put_image(void *context, int x, int y, void *buffer, unsigned long size) {
  struct registers r;
  (void)context;
  (void)size;
  clear_registers(&r);
  r.ax = GRAPHICS_PUT_IMAGE << 8;
  r.cx = (unsigned)x;
  r.dx = (unsigned)y;
  r.es = (unsigned)buffer;
  r.di = 0;
  call_interrupt(INT_GRAPHICS, &r);
}

static void dos_text(void *context, int x, int y, const char *text) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = GRAPHICS_TEXT << 8;
  r.cx = (unsigned)x;
  r.dx = (unsigned)y;
  r.di = (unsigned)text;
  call_interrupt(INT_GRAPHICS, &r);
}

static unsigned long dos_get_font(void *context, unsigned code) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = GRAPHICS_GET_FONT << 8;
  r.cx = code;
  call_interrupt(INT_GRAPHICS, &r);
  return (unsigned long)r.dx << 16 | r.ax;
}

static void dos_select_font(void *context, unsigned long handle) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = GRAPHICS_SELECT_FONT << 8;
  r.es = (unsigned)(handle >> 16);
  r.di = (unsigned)(handle & 0xFFFF);
  call_interrupt(INT_GRAPHICS, &r);
}

static void dos_text_cursor_on(void *context, const unsigned char *shape, int x, int y) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = CURSOR_SHAPE;
  r.si = (unsigned)shape; /* ES:SI, and DS the same segment */
  call_interrupt(INT_VIDEO, &r);
  call(INT_VIDEO, CURSOR_SIZE, 9, 0);
  call(INT_VIDEO, CURSOR_PREPARE, 0, 0);
  call(INT_VIDEO, CURSOR_POSITION, (unsigned)x, (unsigned)y);
  call(INT_VIDEO, CURSOR_SHOW, 0, 0);
}

static void dos_text_cursor_off(void *context) {
  (void)context;
  call(INT_VIDEO, CURSOR_HIDE, 0, 0);
}

static void *dos_alloc_image(void *context, unsigned long size) {
  struct registers r;
  (void)context;
  if (size > 0xFFF0UL) return 0;
  clear_registers(&r);
  r.ax = 0x4800;
  r.bx = (unsigned)((size + 15) >> 4);
  call_interrupt(INT_DOS, &r);
  if (r.flags & 1) return 0;
  return (void *)r.ax;
}

static void dos_free_image(void *context, void *buffer) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = 0x4900;
  r.es = (unsigned)buffer;
  call_interrupt(INT_DOS, &r);
}

static int dos_plain_file_exists(void *context, const char *name) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = 0x4300; /* get the file's attributes */
  r.dx = (unsigned)name;
  call_interrupt(INT_DOS, &r);
  if (r.flags & 1) return 0;
  return (r.cx & (ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_DIRECTORY)) == 0;
}

/* ---- Saving a file whole: written under the same name with the extension $$$, then the old file
 * removed and the new one renamed (DOS renames onto no existing name). A save that stops half
 * way leaves the .$$$ behind, which the next start puts right (take_back_saved_file). */

#define ATTRIBUTE_READ_ONLY 0x01
#define ATTRIBUTE_VOLUME 0x08
#define DOS_FILE_NOT_FOUND 2
#define DOS_NAME_SIZE 13 /* 8.3 and the terminator */

/* `name` (a bare 8.3 name) with the extension $$$, into `out` (DOS_NAME_SIZE bytes). */
static void temporary_name(const char *name, char *out) {
  unsigned n = 0;
  while (n < 8 && name[n] != 0 && name[n] != '.') {
    out[n] = name[n];
    ++n;
  }
  strcpy(out + n, ".$$$");
}

/* The DOS attributes of `name` into `*attributes`; 0 when there is no such name. */
static int dos_attributes(const char *name, unsigned *attributes) {
  struct registers r;
  clear_registers(&r);
  r.ax = 0x4300;
  r.dx = (unsigned)name;
  call_interrupt(INT_DOS, &r);
  *attributes = r.cx;
  return (r.flags & 1) == 0;
}

/* Removes the file `name`: 0 when it was there and could not be removed (read-only, or a
 * write-protected disk). */
static int dos_remove(const char *name) {
  struct registers r;
  clear_registers(&r);
  r.ax = 0x4100;
  r.dx = (unsigned)name;
  call_interrupt(INT_DOS, &r);
  return (r.flags & 1) == 0 || r.ax == DOS_FILE_NOT_FOUND;
}

static int dos_rename(const char *from, const char *to) {
  struct registers r;
  clear_registers(&r);
  r.ax = 0x5600;
  r.dx = (unsigned)from;
  r.di = (unsigned)to; /* ES:DI */
  call_interrupt(INT_DOS, &r);
  return (r.flags & 1) == 0;
}

/* Creates `name` new (AH=5Bh, failing when it exists) and writes `length` bytes into it. 0 on
 * any failure, a short write (a full disk) included. */
static int write_new_file(const char *name, const char *bytes, unsigned length) {
  struct palmtop_file *file = dos_open(name, DOS_OPEN_NEW);
  int written;
  if (file == 0) return 0;
  written = pdx_file_write(file, bytes, length);
  return pdx_file_close(file) && written;
}

static int dos_save_file(void *context, const char *name, const char *bytes, unsigned length) {
  char temporary[DOS_NAME_SIZE];
  unsigned attributes;
  (void)context;
  if (dos_attributes(name, &attributes)) {
    if (attributes & (ATTRIBUTE_DIRECTORY | ATTRIBUTE_VOLUME)) return SAVE_NOT_A_FILE;
    if (attributes & ATTRIBUTE_READ_ONLY) return SAVE_FAILED;
  }
  temporary_name(name, temporary);
  if (!dos_remove(temporary)) return SAVE_FAILED;
  if (!write_new_file(temporary, bytes, length) || !dos_remove(name)) {
    dos_remove(temporary);
    return SAVE_FAILED;
  }
  /* When even the rename fails, the .$$$ holds the new file and the next start takes it. */
  return dos_rename(temporary, name) ? SAVE_DONE : SAVE_FAILED;
}

/* Whether the file `name` holds a whole settings file as pdx_write_settings writes it: ten lines,
 * each ended by CR LF, and no more than their longest. */
static int holds_whole_settings(const char *name) {
  char text[SETTINGS_TEXT_SIZE + 1];
  struct palmtop_file *file = dos_open(name, DOS_OPEN_TO_READ);
  unsigned length;
  unsigned i;
  int lines = 0;
  if (file == 0) return 0;
  length = pdx_file_read(file, text, sizeof text);
  pdx_file_close(file);
  if (length < 2 || length > SETTINGS_TEXT_SIZE) return 0;
  for (i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      if (i == 0 || text[i - 1] != '\r') return 0;
      ++lines;
    }
  }
  return lines == 10 && text[length - 1] == '\n';
}

/* Puts right what a save that stopped half way left: a whole .$$$ without the file is the new
 * file, renamed into place; a .$$$ beside the file (the save stopped before it removed the old
 * one), or one cut short, is removed. */
static void take_back_saved_file(const char *name) {
  char temporary[DOS_NAME_SIZE];
  unsigned attributes;
  temporary_name(name, temporary);
  if (!dos_attributes(temporary, &attributes)) return;
  if (!dos_attributes(name, &attributes) && holds_whole_settings(temporary) &&
      dos_rename(temporary, name))
    return;
  dos_remove(temporary);
}

static struct palmtop_file *dos_open_file(void *context, const char *name, const char *mode) {
  (void)mode; /* files are opened to read only; saving goes through dos_save_file */
  if (!dos_plain_file_exists(context, name)) return 0;
  return dos_open(name, DOS_OPEN_TO_READ);
}

static void dos_open_index_files(void *context, struct palmtop_file **record_text,
                                 struct palmtop_file **word_index) {
  *record_text = dos_open_file(context, PALMDEX_RECORD_TEXT_FILE_NAME, "rb");
  *word_index = dos_open_file(context, PALMDEX_WORD_INDEX_FILE_NAME, "rb");
}

static void dos_write_out(void *context, const char *text, unsigned length) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = 0x4000;
  r.bx = 1; /* standard output */
  r.cx = length;
  r.dx = (unsigned)text;
  call_interrupt(INT_DOS, &r);
}

static void dos_end_program(void *context, int exit_code) {
  (void)context;
  exit(exit_code);
}

/* Makes the program's memory block `paragraphs` long: the memory beyond goes back to DOS, so that
 * save buffers can be had. Returns 0 when DOS cannot. */
static int resize_program_block(unsigned paragraphs) {
  struct registers r;
  clear_registers(&r);
  r.ax = 0x4A00;
  r.bx = paragraphs;
  r.es = own_segment(); /* a .COM program's block begins at its PSP, its own segment */
  call_interrupt(INT_DOS, &r);
  return (r.flags & 1) == 0;
}

/* The top of the program's stack: PROGRAM_ROOM bytes behind its data, on a paragraph. */
static unsigned program_top(void) {
  unsigned long top = ((unsigned long)(unsigned)_end + PROGRAM_ROOM + 15) & ~15UL;
  return top > 0xFFF0UL ? 0xFFF0U : (unsigned)top;
}

static void run_palmdex(void);

static struct palmtop_services services;
static struct toolkit tk;
static struct viewer_state state;

/* The entry (startup) has made sure that the block holds program_top() bytes; the library's
 * start-up put the stack at the block's end (at most 64 KB above the PSP). */
int main(void) {
  run_on_stack(program_top(), run_palmdex);
  return 0;
}

static void run_palmdex(void) {
  resize_program_block(program_top() >> 4);
  set_dos_handlers();
  take_back_saved_file(PALMDEX_SETTINGS_FILE_NAME);
  services.context = 0;
  services.machine_identity = dos_machine_identity;
  services.system_code = dos_system_code;
  services.read_key = dos_read_key;
  services.key_waiting = dos_key_waiting;
  services.bell = dos_bell;
  services.display_mode = dos_display_mode;
  services.fill_pattern = dos_fill_pattern;
  services.rectangle = dos_rectangle;
  services.line = dos_line;
  services.point = dos_point;
  services.move_to = dos_move_to;
  services.colour = dos_colour;
  services.rule = dos_rule;
  services.line_style = dos_line_style;
  services.get_image = dos_get_image;
  services.put_image = dos_put_image;
  services.text = dos_text;
  services.get_font = dos_get_font;
  services.select_font = dos_select_font;
  services.text_cursor_on = dos_text_cursor_on;
  services.text_cursor_off = dos_text_cursor_off;
  services.alloc_image = dos_alloc_image;
  services.free_image = dos_free_image;
  services.open_file = dos_open_file;
  services.save_file = dos_save_file;
  services.open_index_files = dos_open_index_files;
  services.plain_file_exists = dos_plain_file_exists;
  services.write_out = dos_write_out;
  services.end_program = dos_end_program;

  pdx_init_toolkit(&tk, &services);
  pdx_init_viewer_state(&state);
  pdx_set_up_screen(&tk);
  pdx_run_viewer(&tk, &state);
}
