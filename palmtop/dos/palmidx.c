/* PALMIDX.COM: the index builder as a real-mode DOS program for the palmtop (and any DOS PC).
 * Run in a folder, it builds palmdex.xdb and palmdex.ydb there from the databases that the
 * patterns of palmdex.cfg find, writing the progress log to standard output.
 *
 *   PALMIDX        builds; errorlevel 0 after "Ready", 1 after a build error or a stop
 *   PALMIDX /?     prints the usage (errorlevel 0); any other argument prints it with errorlevel 1
 *
 * The build itself is the C89 builder of palmtop/indexer/ (pdx_run_build); this file gives it
 * its services, each one or a few int 21h calls:
 *
 *   service             call
 *   open_file           3Dh AL=0 (read) or AL=2 (read and write); 5Bh (create new, CX=0);
 *                       read and write opens first ask 4300h that a plain file stands there
 *   remove, rename      41h; 56h (DS:DX from, ES:DI to)
 *   plain_file_exists   4300h: no directory, hidden, system file or volume label
 *   find_first, _next   4Eh (CX=0: plain files only), 4Fh, into the program's own DTA (1Ah)
 *   alloc, free_block   48h, 49h: a block is a DOS memory block, its segment the pointer
 *   write_log           40h on handle 1 (standard output), each "\n" written as CR LF
 *   read_clock          2Ch
 *   stop_requested      the flag that the program's int 23h handler sets, or a Ctrl+C read
 *                       from the keyboard (int 16h); at most once a timer tick, 0Bh is asked
 *                       too, so that DOS looks for Ctrl+C and Ctrl+Break
 * Files are DOS file handles (dos_files.c), positioned with 32 bits; the C library's streams
 * are not linked in.
 *
 * Memory: the program (code, data, then PROGRAM_ROOM bytes for its stack) lies in one segment,
 * of which it keeps only that much; everything else the build uses is DOS memory blocks, as
 * many as it can use. It needs its own memory and the least block memory the build works with
 * (PDX_BUILD_LEAST_BLOCK_BYTES) free, and says so when there is less (a build over large
 * databases may need more, and then ends with its build error "Out of memory").
 *
 * Ctrl+C and Ctrl+Break do not end the program: its int 23h handler only sets the stop flag,
 * and the builder stops at its next look, removes what it had begun and returns. A card or disk
 * error fails the DOS call (int 24h handler) as any failed call does, with no Abort, Retry,
 * Fail prompt; the builder turns the failure into its build error. Both vectors are put back
 * before the program ends. */
#include <stddef.h>

#include "palmtop/dos/dos_files.h"
#include "palmtop/dos/interrupt.h"
#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/indexer_services.h"
#include "palmtop/indexer/run_build.h"
#include "shared/version.h"

/* Bytes behind the program's data for its stack (the build's workspace of some 5 KB lies on it)
 * and the C library's heap (each database file's window, some 1 KB), which must stay 512 bytes
 * below the stack. */
#define PROGRAM_ROOM 16384

/* A DOS memory block takes a paragraph more than its bytes, for DOS's own header. */
#define BLOCK_HEADER_BYTES 16

/* The program's entry, in front of the C library's start-up (bcc's own entry, crt0, is left out
 * of the link with -x; build-com.sh checks that this one lies at 100h). DOS starts a .COM
 * program in the largest free block, however small, and the library's start-up clears the
 * uninitialised data and puts the stack at the end of the block without looking at the block's
 * size. So the block is measured first: unless it holds the program's data and PROGRAM_ROOM
 * bytes, the program says how much memory it needs (say_not_enough_memory, which uses nothing
 * but its stack) and ends with errorlevel 1, having changed nothing. Beside the entry this gives the library what its crt0 gave: no_op, ZP_safety (eight
 * zero bytes) and the start of the table of start-up calls, auto_start.
 *
 * Then the handlers: break_handler (int 23h) sets the stop flag and returns with IRET, so that
 * DOS goes on with the call it was in; critical_error_handler (int 24h) answers Fail (AL 3).
 * Both run with whatever DS the interrupted code had: the flag is reached through CS, which is
 * the program's one segment. */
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
  call _say_not_enough_memory
  mov ax,#0x4C01           ; end with errorlevel 1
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

  export _break_handler
_break_handler:
  seg cs
  mov byte [_break_seen],#1
  iret

  export _critical_error_handler
_critical_error_handler:
  mov al,#3
  iret

; set_vector(number, segment, offset): int 21h AX=25xxh with DS:DX, DS given back.
  export _set_vector
_set_vector:
  push bp
  mov bp,sp
  push ds
  mov al,4[bp]
  mov ah,#0x25
  mov dx,8[bp]
  mov ds,6[bp]
  int #0x21
  pop ds
  pop bp
  ret
#endasm

/* Set by break_handler once Ctrl+C or Ctrl+Break was pressed. */
unsigned char break_seen;

/* Moves the stack pointer to `stack_top` and calls `program`, which ends the program itself;
 * nothing of the caller's stack is used again. */
void run_on_stack(unsigned stack_top, void (*program)(void));
void break_handler(void);
void critical_error_handler(void);
void set_vector(unsigned number, unsigned segment, unsigned offset);
void say_not_enough_memory(void);

/* The end of the program's data (the linker's symbol). */
extern char _end[];

#define CARRY 1

/* DOS file attributes that make a name no plain file. */
#define ATTRIBUTE_HIDDEN 0x02
#define ATTRIBUTE_SYSTEM 0x04
#define ATTRIBUTE_VOLUME 0x08
#define ATTRIBUTE_DIRECTORY 0x10
#define NOT_PLAIN (ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_VOLUME | ATTRIBUTE_DIRECTORY)

/* DOS error codes of the directory search. */
#define DOS_FILE_NOT_FOUND 0x02
#define DOS_PATH_NOT_FOUND 0x03
#define DOS_INVALID_DRIVE 0x0F
#define DOS_NO_MORE_FILES 0x12

/* The vectors the program points at its own handlers, and what they were. */
#define VECTOR_BREAK 0x23
#define VECTOR_CRITICAL_ERROR 0x24

struct far_vector {
  unsigned segment;
  unsigned offset;
};

/* The disk transfer area of the directory search: 21 bytes DOS keeps for find_next, the
 * attribute, time, date, length, then the found name, zero-terminated. */
#define DTA_SIZE 43
#define DTA_NAME 0x1E

/* Everything the services keep: the search's DTA, the timer tick of the last look for a
 * Ctrl+C (once there was one), the vectors to put back. */
struct dos_host {
  char dta[DTA_SIZE];
  unsigned last_tick;
  int looked;
  struct far_vector old_break;
  struct far_vector old_critical_error;
};

static void clear_registers(struct registers *r) {
  r->ax = r->bx = r->cx = r->dx = r->si = r->di = r->bp = r->flags = 0;
  r->es = own_segment();
}

/* Int 21h with AX and DX (a near pointer, mostly) given; the carry into the answer. */
static int dos_call(unsigned ax, unsigned dx, struct registers *r) {
  clear_registers(r);
  r->ax = ax;
  r->dx = dx;
  call_interrupt(INT_DOS, r);
  return (r->flags & CARRY) == 0;
}

/* Writes `length` bytes to standard output (or another handle), as they are. */
static void write_handle(unsigned handle, const char *text, unsigned length) {
  struct registers r;
  if (length == 0) return;
  clear_registers(&r);
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = length;
  r.dx = (unsigned)text;
  call_interrupt(INT_DOS, &r);
}

static unsigned text_length(const char *text) {
  unsigned n = 0;
  while (text[n] != 0) ++n;
  return n;
}

static void write_text(unsigned handle, const char *text) {
  write_handle(handle, text, text_length(text));
}

static void end_program(unsigned errorlevel) {
  struct registers r;
  dos_call(0x4C00 | (errorlevel & 0xFF), 0, &r);
}

/* ---- The services. */

/* The attributes of what stands at `path`; 0 when nothing does. */
static int path_attributes(const char *path, unsigned *attributes) {
  struct registers r;
  if (!dos_call(0x4300, (unsigned)path, &r)) return 0;
  *attributes = r.cx;
  return 1;
}

static int dos_plain_file_exists(void *context, const char *path) {
  unsigned attributes;
  (void)context;
  return path_attributes(path, &attributes) && (attributes & NOT_PLAIN) == 0;
}

static struct palmtop_file *dos_open_file(void *context, const char *path, int how) {
  if (how == PDX_OPEN_NEW) return dos_open(path, DOS_OPEN_NEW);
  if (!dos_plain_file_exists(context, path)) return 0;
  return dos_open(path, how == PDX_OPEN_WRITE ? DOS_OPEN_TO_WRITE : DOS_OPEN_TO_READ);
}

static int dos_remove_file(void *context, const char *path) {
  struct registers r;
  (void)context;
  return dos_call(0x4100, (unsigned)path, &r);
}

static int dos_rename_file(void *context, const char *from, const char *to) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = 0x5600;
  r.dx = (unsigned)from;
  r.di = (unsigned)to; /* ES:DI */
  call_interrupt(INT_DOS, &r);
  return (r.flags & CARRY) == 0;
}

/* The found name out of the DTA. */
static int found_name(struct dos_host *host, char *name) {
  unsigned n;
  for (n = 0; n + 1 < PDX_FOUND_NAME_SIZE && host->dta[DTA_NAME + n] != 0; ++n)
    name[n] = host->dta[DTA_NAME + n];
  name[n] = 0;
  return PDX_FOUND;
}

/* A folder or a drive that is not there finds nothing, as on the desktop; "no more files" ends
 * a search; anything else (a card error that the critical-error handler failed, say) is a
 * failed search. */
static int search_answer(struct registers *r, struct dos_host *host, char *name) {
  if ((r->flags & CARRY) == 0) return found_name(host, name);
  switch (r->ax) {
    case DOS_FILE_NOT_FOUND:
    case DOS_PATH_NOT_FOUND:
    case DOS_INVALID_DRIVE:
    case DOS_NO_MORE_FILES:
      return PDX_NO_MORE_FILES;
    default:
      return PDX_SEARCH_FAILED;
  }
}

/* The DTA is set again before each search: nothing else in the program moves it, but a search
 * must not depend on that. */
static int dos_find_first(void *context, const char *pattern, char *name) {
  struct dos_host *host = (struct dos_host *)context;
  struct registers r;
  dos_call(0x1A00, (unsigned)host->dta, &r);
  clear_registers(&r);
  r.ax = 0x4E00;
  r.cx = 0; /* plain files only (read-only and archived ones are plain) */
  r.dx = (unsigned)pattern;
  call_interrupt(INT_DOS, &r);
  return search_answer(&r, host, name);
}

static int dos_find_next(void *context, char *name) {
  struct dos_host *host = (struct dos_host *)context;
  struct registers r;
  dos_call(0x4F00, 0, &r);
  return search_answer(&r, host, name);
}

static struct pdx_block *dos_alloc_block(void *context, unsigned bytes) {
  struct registers r;
  (void)context;
  if (bytes > PDX_BLOCK_MAX_BYTES) return 0;
  clear_registers(&r);
  r.ax = 0x4800;
  r.bx = bytes == 0 ? 1 : (bytes + 15) >> 4;
  call_interrupt(INT_DOS, &r);
  if (r.flags & CARRY) return 0;
  return (struct pdx_block *)r.ax;
}

static void dos_free_block(void *context, struct pdx_block *block) {
  struct registers r;
  (void)context;
  clear_registers(&r);
  r.ax = 0x4900;
  r.es = (unsigned)block;
  call_interrupt(INT_DOS, &r);
}

/* The log's "\n" begins a DOS line: CR LF. */
static void dos_write_log(void *context, const char *text, unsigned length) {
  static const char line_end[2] = {'\r', '\n'};
  unsigned start = 0;
  unsigned i;
  (void)context;
  for (i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    write_handle(1, text + start, i - start);
    write_handle(1, line_end, 2);
    start = i + 1;
  }
  write_handle(1, text + start, length - start);
}

static void dos_read_clock(void *context, int *hours, int *minutes, int *seconds,
                           int *hundredths) {
  struct registers r;
  (void)context;
  dos_call(0x2C00, 0, &r);
  *hours = (int)(r.cx >> 8);
  *minutes = (int)(r.cx & 0xFF);
  *seconds = (int)(r.dx >> 8);
  *hundredths = (int)(r.dx & 0xFF);
}

/* The BIOS's timer tick count, 18.2 a second, at 0040h:006Ch. */
static unsigned timer_tick(void) {
  return peek_byte(0x40, 0x6C) | (unsigned)peek_byte(0x40, 0x6D) << 8;
}

#define ZERO_FLAG 0x40
#define CTRL_C 0x03

/* A Ctrl+C waiting in the BIOS's keyboard buffer is taken from it (int 16h AH=01h looks, AH=00h
 * reads), whether or not DOS would have seen it; other keys stay. Then DOS looks for a pending
 * Ctrl+C or Ctrl+Break (and so calls break_handler) when the program asks whether a key waits
 * (0Bh). Looked at most once a timer tick, and at the first call: the builder asks often. */
static int dos_stop_requested(void *context) {
  struct dos_host *host = (struct dos_host *)context;
  unsigned tick = timer_tick();
  if (!break_seen && (tick != host->last_tick || !host->looked)) {
    struct registers r;
    host->last_tick = tick;
    host->looked = 1;
    clear_registers(&r);
    r.ax = 0x0100;
    call_interrupt(INT_KEYBOARD, &r);
    if ((r.flags & ZERO_FLAG) == 0 && (r.ax & 0xFF) == CTRL_C) {
      clear_registers(&r);
      call_interrupt(INT_KEYBOARD, &r);
      break_seen = 1;
    }
    dos_call(0x0B00, 0, &r);
  }
  return break_seen != 0;
}

/* ---- The program. */

static void get_vector(unsigned number, struct far_vector *vector) {
  struct registers r;
  dos_call(0x3500 | number, 0, &r);
  vector->segment = r.es;
  vector->offset = r.bx;
}

static void install_handlers(struct dos_host *host) {
  get_vector(VECTOR_BREAK, &host->old_break);
  get_vector(VECTOR_CRITICAL_ERROR, &host->old_critical_error);
  set_vector(VECTOR_BREAK, own_segment(), (unsigned)break_handler);
  set_vector(VECTOR_CRITICAL_ERROR, own_segment(), (unsigned)critical_error_handler);
}

static void restore_handlers(struct dos_host *host) {
  set_vector(VECTOR_BREAK, host->old_break.segment, host->old_break.offset);
  set_vector(VECTOR_CRITICAL_ERROR, host->old_critical_error.segment,
             host->old_critical_error.offset);
}

/* The top of the program's stack: PROGRAM_ROOM bytes behind its data, on a paragraph. */
static unsigned program_top(void) {
  unsigned long top = ((unsigned long)(unsigned)_end + PROGRAM_ROOM + 15) & ~15UL;
  return top > 0xFFF0UL ? 0xFFF0U : (unsigned)top;
}

/* The free memory the program needs (the block DOS starts it in): its own, and the build's
 * least block behind it with the block's header. */
static unsigned long needed_bytes(void) {
  return (unsigned long)program_top() + BLOCK_HEADER_BYTES + PDX_BUILD_LEAST_BLOCK_BYTES;
}

/* "Not enough memory: PALMIDX needs N KB free." on standard output. Called by the entry before
 * the C library's start-up too: it uses only its stack and constant data. */
void say_not_enough_memory(void) {
  static const char before[] = "Not enough memory: PALMIDX needs ";
  static const char after[] = " KB free.\r\n";
  char digits[6];
  unsigned kb = (unsigned)((needed_bytes() + 1023) / 1024);
  unsigned n = sizeof digits;
  do {
    digits[--n] = (char)('0' + kb % 10);
    kb /= 10;
  } while (kb != 0);
  write_handle(1, before, sizeof before - 1);
  write_handle(1, digits + n, sizeof digits - n);
  write_handle(1, after, sizeof after - 1);
}

/* Keeps only the program's own `paragraphs` of its block (a .COM program's block begins at its
 * PSP, its own segment) and answers the paragraphs of the largest block DOS has free then. */
static unsigned keep_program_block(unsigned paragraphs) {
  struct registers r;
  clear_registers(&r);
  r.ax = 0x4A00;
  r.bx = paragraphs;
  call_interrupt(INT_DOS, &r);
  clear_registers(&r);
  r.ax = 0x4800;
  r.bx = 0xFFFF; /* more than there can be: DOS answers the largest block in BX */
  call_interrupt(INT_DOS, &r);
  return (r.flags & CARRY) ? r.bx : 0xFFFF;
}

#define USAGE_TEXT                                                                   \
  "PALMIDX " PALMDEX_VERSION ": builds the word index palmdex.xdb and palmdex.ydb\r\n" \
  "in the current folder from the databases that the patterns of palmdex.cfg\r\n"   \
  "find (without it c:\\_dat\\*.adb, *.pdb, *.ndb and *.gdb).\r\n"                   \
  "\r\n"                                                                             \
  "  PALMIDX       build the index\r\n"                                              \
  "  PALMIDX /?    show this text\r\n"                                               \
  "\r\n"                                                                             \
  "Errorlevel 0 after Ready, 1 after an error. Ctrl+C stops the build and\r\n"       \
  "leaves the index as it was.\r\n"

/* What the command line asks for, from the PSP's command tail (its length at 80h, the text
 * behind it): nothing but blanks runs the build. */
#define COMMAND_BUILD 0
#define COMMAND_USAGE 1
#define COMMAND_WRONG 2

static int is_blank(char c) { return c == ' ' || c == '\t'; }

static int read_command(void) {
  const char *tail = (const char *)0x81;
  unsigned length = *(const unsigned char *)0x80;
  unsigned start = 0;
  while (start < length && is_blank(tail[start])) ++start;
  while (length > start && (is_blank(tail[length - 1]) || tail[length - 1] == '\r')) --length;
  if (start == length) return COMMAND_BUILD;
  if (length - start == 2 && tail[start] == '/' && tail[start + 1] == '?') return COMMAND_USAGE;
  return COMMAND_WRONG;
}

static void run_palmidx(void);

static struct dos_host host;
static struct pdx_indexer_services services;

/* The entry (startup) has made sure that the block holds program_top() bytes; the library's
 * start-up put the stack at the block's end (at most 64 KB above the PSP). */
int main(void) {
  run_on_stack(program_top(), run_palmidx);
  return 0;
}

static void run_palmidx(void) {
  unsigned free_paragraphs;
  int outcome;
  /* First of all: the command tail lies in the default DTA, which a search would overwrite. */
  int command = read_command();
  if (command != COMMAND_BUILD) {
    write_text(1, USAGE_TEXT);
    end_program(command == COMMAND_USAGE ? 0 : 1);
  }
  free_paragraphs = keep_program_block(program_top() >> 4);
  if (free_paragraphs < (PDX_BUILD_LEAST_BLOCK_BYTES + 15) / 16) {
    say_not_enough_memory();
    end_program(1);
  }

  install_handlers(&host);
  services.context = &host;
  services.open_file = dos_open_file;
  services.remove_file = dos_remove_file;
  services.rename_file = dos_rename_file;
  services.plain_file_exists = dos_plain_file_exists;
  services.find_first = dos_find_first;
  services.find_next = dos_find_next;
  services.alloc_block = dos_alloc_block;
  services.free_block = dos_free_block;
  services.write_log = dos_write_log;
  services.read_clock = dos_read_clock;
  services.stop_requested = dos_stop_requested;

  outcome = pdx_run_build(&services);
  /* The log's last line ("Ready " or the error) is ended, for the DOS prompt behind it. */
  write_handle(1, "\r\n", 2);
  if (outcome == PDX_BUILD_STOPPED)
    write_text(2, "PALMIDX: stopped; the index is as it was before.\r\n");
  restore_handlers(&host);
  end_program(outcome == PDX_NO_ERROR ? 0 : 1);
}
