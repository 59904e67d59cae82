/* LXBIOS.COM: a stand-in for the palmtop's system services on any PC-compatible DOS machine, so
 * that the one PALMDEX.COM that goes onto the palmtop also runs (and is tested) in DOSBox and on
 * a DOS PC.
 *
 *   LXBIOS [/I BX,CX] [/K KEYFILE] [/P SCREEN.PBM] [/T TIMES.TXT] [/D]
 *                                                      installs itself and stays resident
 *                                                      (not where the identity already answers
 *                                                      4850h: on the palmtop, or a second time)
 *   LXBIOS /S                                          prints the BIOS video mode ("MODE 3")
 *
 * Resident, it answers over CGA mode 6 (640 x 200, one bit per pixel, the palmtop's own screen):
 *   int 15h AX=4DD4h   the identity: BX=4850h, CX=0102h (or the values of /I, in hexadecimal)
 *   int 15h AH=61h     the system code: taken, nothing done
 *   int 5Fh            every drawing, font and image call (modes 6 and 3, fill pattern,
 *                      rectangle, line, point, move, colour, rule, line style, get and put
 *                      image, text, font)
 *   int 10h AH=DCh     the text cursor (DC00h shape, DC03h position, DC06h on, DC07h off)
 * with the same font data and the same drawing rules as the emulated machine of palmtop/host/,
 * so that a screen drawn through it is pixel-identical to palmdex-headless's. Every other call of
 * those interrupts goes on to the PC's own BIOS (the bell is the PC's beep).
 *
 * With /K the keys come from the key script KEYFILE instead of the keyboard: key names separated
 * by blanks or line ends, the names of palmdex-headless --keys (a character of code page 850's
 * upper half spelt in UTF-8 included). int 16h AH=00h gives the next
 * one; int 21h AH=0Bh answers "no key waiting" while the program draws, and "a key waits" once
 * it has polled 1000 times without drawing (a program that only waits for a key), as the
 * emulated machine does with keys that arrive when asked. When a key is wanted and the script
 * has none left, the screen is written to the /P file and the program is ended with errorlevel
 * 0. With /P, with or without /K, a program that ends by itself (int 21h AH=4Ch) has its screen
 * written to the /P file as well.
 *
 * With /T (for the DOS benchmark, with /K) each scripted key read notes the time since the
 * previous one (from the start of graphics mode for the first), and what the program asked for
 * in between: its int 5Fh and int 10h DCxxh calls, the characters of its text calls, and its DOS
 * reads (int 21h AH=3Fh) and seeks (AH=42h). The time is the BIOS tick count with the timer's
 * channel 0 counter beneath it (the channel set to a rate generator of the same period, so that
 * the counter falls evenly through each 55 ms tick): a unit is 1/1193182 s. The notes are
 * written to TIMES.TXT, one line per key read, when the screen file is. With /D every call of
 * int 5Fh but the display mode, and every text cursor call, is answered at once without drawing
 * (the font calls as if drawn): what is left is the program's own time.
 *
 * The screen is kept in the stand-in's own memory, one bit per pixel, 1 black (the layout of a
 * PBM row), and what a call changed is copied to the CGA memory (B800h, even rows at 0, odd rows
 * at 2000h) after it, inverted so that the PC shows dark pixels on a light screen as the palmtop
 * does. Drawing goes by whole bytes of that plane wherever it lies on the screen: a glyph row is
 * two or three byte writes under masks, a fill or an outline in a style that repeats every 8
 * pixels takes its rows a byte at a time, an image is shifted into place byte by byte (the inner
 * loops in assembly: on a slow PC every instruction counts). Lines, points, other styles and
 * whatever lies partly off the screen are drawn pixel by pixel, with the same rules.
 *
 * C89 for bcc (see palmdex.c); the interrupt entries are assembly. The resident state is this
 * program's globals: it is one machine's BIOS, there is exactly one. */
#include <stdio.h>
#include <string.h>

#include "palmtop/core/key_names.h"
#include "palmtop/core/services.h"
#include "palmtop/dos/interrupt.h"
#include "palmtop/dos/palmtop_calls.h"
#include "lxfonts.h"

#define SCREEN_WIDTH 640
#define SCREEN_HEIGHT 200
#define ROW_BYTES 80
#define CGA_SEGMENT 0xB800
#define MAX_SCRIPT_KEYS 1024
#define IDLE_POLL_LIMIT 1000
#define HANDLER_STACK_SIZE 3072 /* also in the interrupt entry's "mov sp" */
#define MAX_TEXT 256
#define MAX_KEY_NOTES 128

/* ---- Resident state */

unsigned char screen[SCREEN_HEIGHT * ROW_BYTES];
unsigned char handler_stack[HANDLER_STACK_SIZE];

/* Filled by the interrupt entry: which interrupt, the caller's registers (given back, changed,
 * when the call is answered here), the caller's DS and stack, and where to go on when it is not. */
unsigned handler_id;
struct registers frame;
unsigned frame_ds;
unsigned saved_ss;
unsigned saved_sp;
unsigned chain_offset;
unsigned chain_segment;
unsigned char in_handler;
unsigned char script_mode;
unsigned char exit_hook; /* a screen file was given: written when the program ends */
unsigned char ending;
unsigned char no_drawing; /* /D */

/* What the program asked for since the last key read; counted by the entries too. */
unsigned graphics_calls;
unsigned text_chars;
unsigned dos_reads;
unsigned dos_seeks;

unsigned old_vector[0x60][2]; /* offset, segment, for the hooked interrupts */

static unsigned identity_first = 0x4850;
static unsigned identity_second = 0x0102;

static int pos_x;
static int pos_y;
static unsigned colour = 1;
static unsigned rule;
static unsigned line_style = 0xFFFF;
static unsigned char fill_pattern[8];
static unsigned font_code = FONT_8X8;
static unsigned char cursor_shape[130];
static int cursor_x;
static int cursor_y;
static int cursor_shown;
/* The rows and byte columns changed since the screen was last copied to the CGA memory. */
static int dirty_top = SCREEN_HEIGHT;
static int dirty_bottom = -1;
static int dirty_left = ROW_BYTES;
static int dirty_right = -1;

static unsigned script_keys[MAX_SCRIPT_KEYS];
static unsigned script_count;
static unsigned script_next;
static unsigned idle_polls;
static int key_arrived;
static char pbm_path[80];

/* ---- /T: one note per scripted key read */

struct key_note {
  unsigned key;        /* the key read before this interval began; 0 for the first */
  unsigned long units; /* of the timer, 1/1193182 s */
  unsigned calls;
  unsigned chars;
  unsigned reads;
  unsigned seeks;
};

static char times_path[80];
static struct key_note key_notes[MAX_KEY_NOTES];
static unsigned key_note_count;
static unsigned long interval_start;
static unsigned interval_key;
static int timing;
static int interval_open;

/* ---- Assembly: the interrupt entries and CGA memory */

void entry_10(void);
void entry_15(void);
void entry_16(void);
void entry_21(void);
void entry_5f(void);
void cga_write(unsigned offset, const unsigned char *bytes, unsigned count);
void cga_rows(unsigned offset, const unsigned char *from, unsigned rows, unsigned count,
              unsigned odd);
void column_bits(unsigned char *byte, unsigned rows, unsigned bit, unsigned mode);
void far_read(unsigned segment, unsigned offset, unsigned char *to, unsigned count);
void far_write(unsigned segment, unsigned offset, const unsigned char *from, unsigned count);
unsigned far_string(unsigned segment, unsigned offset, unsigned char *to, unsigned most);
void glyph_cell(unsigned char *byte, const void *glyph, unsigned rows, unsigned shift, unsigned wide,
                unsigned mode);
void span_bytes(unsigned char *byte, unsigned count, unsigned pattern, unsigned mode);
void image_row_in(unsigned char *to, const unsigned char *from, unsigned count, unsigned shift,
                  unsigned last_mask);
void image_row_out(unsigned char *to, const unsigned char *from, unsigned count, unsigned shift,
                   unsigned last_mask);

/* How glyph_cell and span_bytes draw: the bits as they are, inverted (both replacing the pixels
 * under the mask), or exclusive-or. */
#define MODE_ON 0
#define MODE_INVERTED 1
#define MODE_XOR 2

/* glyph_cell's masks of the cell's three bytes, and their complements. */
unsigned char cell_masks[3];
unsigned char cell_keep[3];
unsigned char cell_wide;
unsigned char cell_mode;
void read_timer(unsigned *ticks_and_count);
void set_timer_mode(unsigned control);

#asm
  .text
; Each entry first decides, without touching anything, whether the call is answered here;
; if not (or while the stand-in itself is calling), it goes straight on to the old vector.
  export _entry_10
_entry_10:
  seg cs
  cmp byte [_in_handler],#0
  jne chain_10
  cmp ah,#0xDC
  jne chain_10
  seg cs
  cmp byte [_no_drawing],#0
  je take_10
  seg cs
  inc word [_graphics_calls]
  iret
take_10:
  push ax
  mov ax,#0x10
  br common
chain_10:
  seg cs
  push word [_old_vector+0x10*4+2]
  seg cs
  push word [_old_vector+0x10*4]
  retf

  export _entry_15
_entry_15:
  seg cs
  cmp byte [_in_handler],#0
  jne chain_15
  cmp ax,#0x4DD4
  je take_15
  cmp ah,#0x61
  jne chain_15
take_15:
  push ax
  mov ax,#0x15
  br common
chain_15:
  seg cs
  push word [_old_vector+0x15*4+2]
  seg cs
  push word [_old_vector+0x15*4]
  retf

  export _entry_16
_entry_16:
  seg cs
  cmp byte [_in_handler],#0
  jne chain_16
  seg cs
  cmp byte [_script_mode],#0
  je chain_16
  cmp ah,#0x00
  je take_16
  cmp ah,#0x10
  jne chain_16
take_16:
  push ax
  mov ax,#0x16
  br common
chain_16:
  seg cs
  push word [_old_vector+0x16*4+2]
  seg cs
  push word [_old_vector+0x16*4]
  retf

  export _entry_21
_entry_21:
  seg cs
  cmp byte [_in_handler],#0
  jne chain_21
  cmp ah,#0x3F
  jne not_read
  seg cs
  inc word [_dos_reads]
  br chain_21
not_read:
  cmp ah,#0x42
  jne not_seek
  seg cs
  inc word [_dos_seeks]
  br chain_21
not_seek:
  cmp ah,#0x0B
  jne not_key_waiting
  seg cs
  cmp byte [_script_mode],#0
  je chain_21
  jmp take_21
not_key_waiting:
  cmp ah,#0x4C
  jne chain_21
  seg cs
  cmp byte [_exit_hook],#0
  je chain_21
  seg cs
  cmp byte [_ending],#0
  jne chain_21
take_21:
  push ax
  mov ax,#0x21
  br common
chain_21:
  seg cs
  push word [_old_vector+0x21*4+2]
  seg cs
  push word [_old_vector+0x21*4]
  retf

  export _entry_5f
_entry_5f:
  seg cs
  cmp byte [_in_handler],#0
  jne chain_5f
  seg cs
  cmp byte [_no_drawing],#0
  je take_5f
  cmp ah,#0x00
  je take_5f
; /D: answered at once, counted as the drawing path counts.
  seg cs
  inc word [_graphics_calls]
  cmp ah,#0x0F
  je count_text
  cmp ah,#0x10
  jne chain_5f
  mov ax,cx
  xor dx,dx
  cmp ax,#0x0808
  je chain_5f
  cmp ax,#0x0A0B
  je chain_5f
  xor ax,ax
  iret
count_text:
  push di
  push cx
  mov cx,#256                   ; MAX_TEXT
count_next:
  seg es
  cmp byte [di],#0
  je count_done
  seg cs
  inc word [_text_chars]
  inc di
  loop count_next
count_done:
  pop cx
  pop di
  iret
take_5f:
  push ax
  mov ax,#0x5F
  br common
chain_5f:
  iret

; Common part: the caller's registers into _frame, our own stack, dispatch (C), then either
; the registers of _frame back and iret, or on to the old vector with the caller's registers.
common:
  seg cs
  mov [_handler_id],ax
  pop ax
  seg cs
  mov [_frame],ax
  seg cs
  mov [_frame_ds],ds
  mov ax,cs
  mov ds,ax
  mov [_frame+2],bx
  mov [_frame+4],cx
  mov [_frame+6],dx
  mov [_frame+8],si
  mov [_frame+10],di
  mov [_frame+12],bp
  mov [_frame+14],es
  mov [_saved_ss],ss
  mov [_saved_sp],sp
  mov byte [_in_handler],#1
  cli
  mov ss,ax
  mov sp,#_handler_stack+3072   ; HANDLER_STACK_SIZE
  sti
  mov es,ax
  cld
  call _dispatch
  cli
  mov ss,[_saved_ss]
  mov sp,[_saved_sp]
  sti
  mov byte [_in_handler],#0
  mov bx,[_frame+2]
  mov cx,[_frame+4]
  mov dx,[_frame+6]
  mov si,[_frame+8]
  mov di,[_frame+10]
  mov bp,[_frame+12]
  mov es,[_frame+14]
  test ax,ax
  jz chain_common
  mov ax,[_frame]
  push word [_frame_ds]
  pop ds
  iret
chain_common:
  mov ax,[_frame]
  push word [_chain_segment]
  push word [_chain_offset]
  push word [_frame_ds]
  pop ds
  retf

; cga_write(offset, bytes, count): count bytes of a screen row into CGA memory, inverted.
  export _cga_write
_cga_write:
  push bp
  mov bp,sp
  push si
  push di
  push es
  mov ax,#0xB800
  mov es,ax
  mov di,4[bp]
  mov si,6[bp]
  mov cx,8[bp]
  cld
  shr cx,1
  jnc cga_words
  lodsb
  not al
  stosb
cga_words:
  jcxz cga_done
cga_next:
  lodsw
  not ax
  stosw
  loop cga_next
cga_done:
  pop es
  pop di
  pop si
  pop bp
  ret

; cga_rows(offset, from, rows, count, odd): `count` bytes of each of `rows` screen rows from
; `from` on into CGA memory from `offset` on, inverted; `odd` is 1 when the first row is odd (its
; next row is then in the even bank, 80 bytes on).
  export _cga_rows
_cga_rows:
  push bp
  mov bp,sp
  push si
  push di
  push es
  mov ax,#0xB800
  mov es,ax
  mov di,4[bp]
  mov si,6[bp]
  mov bx,8[bp]
  mov dx,12[bp]
  cld
rows_next:
  push si
  push di
  mov cx,10[bp]
  shr cx,1
  jnc rows_words
  lodsb
  not al
  stosb
rows_words:
  jcxz rows_row_done
rows_word:
  lodsw
  not ax
  stosw
  loop rows_word
rows_row_done:
  pop di
  pop si
  add si,#80
  test dx,dx
  jnz rows_from_odd
  add di,#0x2000
  mov dx,#1
  jmp rows_step
rows_from_odd:
  sub di,#0x1FB0
  xor dx,dx
rows_step:
  dec bx
  jnz rows_next
  pop es
  pop di
  pop si
  pop bp
  ret

; column_bits(byte, rows, bit, mode): the pixel `bit` of `rows` screen bytes, 80 apart from
; `byte` on, set (mode 0), cleared (1) or inverted (2).
  export _column_bits
_column_bits:
  push bp
  mov bp,sp
  push di
  mov di,4[bp]
  mov cx,6[bp]
  mov bx,8[bp]
  mov ax,10[bp]
  jcxz column_done
  cmp al,#1
  je column_clear
  cmp al,#2
  je column_xor
column_set:
  or [di],bl
  add di,#80
  loop column_set
  jmp column_done
column_clear:
  not bl
column_clear_next:
  and [di],bl
  add di,#80
  loop column_clear_next
  jmp column_done
column_xor:
  xor [di],bl
  add di,#80
  loop column_xor
column_done:
  pop di
  pop bp
  ret

; far_read(segment, offset, to, count)
  export _far_read
_far_read:
  push bp
  mov bp,sp
  push si
  push di
  push ds
  push es
  mov ax,ds
  mov es,ax
  mov di,8[bp]
  mov cx,10[bp]
  mov si,6[bp]
  mov ax,4[bp]
  mov ds,ax
  cld
  rep
  movsb
  pop es
  pop ds
  pop di
  pop si
  pop bp
  ret

; far_write(segment, offset, from, count)
  export _far_write
_far_write:
  push bp
  mov bp,sp
  push si
  push di
  push es
  mov ax,4[bp]
  mov es,ax
  mov di,6[bp]
  mov si,8[bp]
  mov cx,10[bp]
  cld
  rep
  movsb
  pop es
  pop di
  pop si
  pop bp
  ret

; glyph_cell(byte, glyph, rows, shift, wide, mode): `rows` rows of a glyph (bytes, or with
; `wide` words, bit 15 the leftmost pixel) into the screen from `byte` on, one row of 80 bytes
; apart, `shift` pixels to the right, under the masks of _cell_masks (and their complements in
; _cell_keep): replaced by the bits (mode 0) or the inverted bits (1), or exclusive-or (2).
  export _glyph_cell
_glyph_cell:
  push bp
  mov bp,sp
  push si
  push di
  mov di,4[bp]
  mov si,6[bp]
  mov bx,8[bp]
  mov cx,10[bp]
  mov ax,12[bp]
  mov [_cell_wide],al
  mov ax,14[bp]
  mov [_cell_mode],al
  mov bp,bx
cell_row:
  cmp byte [_cell_wide],#0
  jne cell_wide_row
  mov ah,[si]
  xor al,al
  inc si
  jmp cell_bits
cell_wide_row:
  mov ax,[si]
  add si,#2
cell_bits:
  cmp byte [_cell_mode],#1
  jne cell_shift
  not ax
cell_shift:
  mov bl,al
  mov ch,cl
  shr ax,cl
  neg cl
  add cl,#8
  shl bl,cl
  mov cl,ch
  and ah,[_cell_masks]
  and al,[_cell_masks+1]
  and bl,[_cell_masks+2]
  cmp byte [_cell_mode],#2
  je cell_xor
  mov dl,[di]
  and dl,[_cell_keep]
  or dl,ah
  mov [di],dl
  mov dl,1[di]
  and dl,[_cell_keep+1]
  or dl,al
  mov 1[di],dl
  mov dl,2[di]
  and dl,[_cell_keep+2]
  or dl,bl
  mov 2[di],dl
  jmp cell_next
cell_xor:
  xor [di],ah
  xor 1[di],al
  xor 2[di],bl
cell_next:
  add di,#80
  dec bp
  jnz cell_row
  pop di
  pop si
  pop bp
  ret

; span_bytes(byte, count, pattern, mode): `count` screen bytes from `byte` on, the pattern's
; bits set (mode 0), cleared (1) or inverted (2).
  export _span_bytes
_span_bytes:
  push bp
  mov bp,sp
  push si
  push di
  mov di,4[bp]
  mov cx,6[bp]
  mov bx,8[bp]
  mov ax,10[bp]
  mov si,di
  cld
  jcxz span_done
  cmp al,#1
  je span_clear
  cmp al,#2
  je span_xor
  cmp bl,#0xFF
  jne span_set
  mov al,bl
  rep
  stosb
  jmp span_done
span_set:
  lodsb
  or al,bl
  stosb
  loop span_set
  jmp span_done
span_clear:
  not bl
  cmp bl,#0
  jne span_clear_next
  xor al,al
  rep
  stosb
  jmp span_done
span_clear_next:
  lodsb
  and al,bl
  stosb
  loop span_clear_next
  jmp span_done
span_xor:
  lodsb
  xor al,bl
  stosb
  loop span_xor
span_done:
  pop di
  pop si
  pop bp
  ret

; image_row_in(to, from, count, shift, last_mask): `count` bytes of an image row into the screen
; from `to` on, `shift` pixels to the right, each replacing the pixels it covers (the last only
; those of `last_mask`).
  export _image_row_in
_image_row_in:
  push bp
  mov bp,sp
  push si
  push di
  mov di,4[bp]
  mov si,6[bp]
  mov dx,8[bp]
  mov cx,10[bp]
  cld
row_in_next:
  mov bh,#0xFF
  cmp dx,#1
  jne row_in_mask
  mov bh,12[bp]
row_in_mask:
  xor bl,bl
  lodsb
  and al,bh
  mov ah,al
  xor al,al
  shr ax,cl
  shr bx,cl
  not bx
  and [di],bh
  or [di],ah
  and 1[di],bl
  or 1[di],al
  inc di
  dec dx
  jnz row_in_next
  pop di
  pop si
  pop bp
  ret

; image_row_out(to, from, count, shift, last_mask): `count` bytes of an image row from the
; screen at `from`, `shift` pixels into its first byte; the last cut to `last_mask`.
  export _image_row_out
_image_row_out:
  push bp
  mov bp,sp
  push si
  push di
  mov di,4[bp]
  mov si,6[bp]
  mov dx,8[bp]
  mov cx,10[bp]
  cld
row_out_next:
  mov ah,[si]
  mov al,1[si]
  inc si
  shl ax,cl
  mov al,ah
  stosb
  dec dx
  jnz row_out_next
  mov al,12[bp]
  and -1[di],al
  pop di
  pop si
  pop bp
  ret

; far_string(segment, offset, to, most): the bytes of a zero-terminated text, at most `most`,
; into `to` without the zero; returns their count.
  export _far_string
_far_string:
  push bp
  mov bp,sp
  push si
  push di
  push ds
  push es
  mov ax,ds
  mov es,ax
  mov di,8[bp]
  mov cx,10[bp]
  mov si,6[bp]
  mov ax,4[bp]
  mov ds,ax
  xor dx,dx
  cld
  jcxz string_done
string_next:
  lodsb
  test al,al
  jz string_done
  stosb
  inc dx
  loop string_next
string_done:
  mov ax,dx
  pop es
  pop ds
  pop di
  pop si
  pop bp
  ret

; read_timer(out): out[0], out[1] the BIOS tick count (0040:006Ch), out[2] the timer's channel 0
; counter. A tick whose interrupt is still pending (the counter already started again from the
; top) is counted.
  export _read_timer
_read_timer:
  push bp
  mov bp,sp
  push es
  mov bx,4[bp]
  mov ax,#0x40
  mov es,ax
  pushf
  cli
  xor al,al                     ; latch channel 0
  out #0x43,al
  in al,#0x40
  mov cl,al
  in al,#0x40
  mov ch,al
  mov al,#0x0A                  ; the interrupt controller's request register
  out #0x20,al
  in al,#0x20
  mov ah,al
  seg es
  mov dx,[0x6E]
  seg es
  mov bp,[0x6C]
  popf
  test ah,#1
  jz timer_read
  test ch,#0x80
  jz timer_read
  add bp,#1
  adc dx,#0
timer_read:
  mov [bx],bp
  mov 2[bx],dx
  mov 4[bx],cx
  pop es
  pop bp
  ret

; set_timer_mode(control): channel 0 in the mode of `control` (34h rate generator, 36h square
; wave), with the BIOS's period of 65536 counts.
  export _set_timer_mode
_set_timer_mode:
  push bp
  mov bp,sp
  mov ax,4[bp]
  pushf
  cli
  out #0x43,al
  xor al,al
  out #0x40,al
  out #0x40,al
  popf
  pop bp
  ret
#endasm

/* ---- Pixels */

/* Rows top..bottom, byte columns left..right (any values: kept within the screen) are to be
 * copied to the CGA memory. */
static void mark_area(int top, int bottom, int left, int right) {
  if (top < 0) top = 0;
  if (bottom > SCREEN_HEIGHT - 1) bottom = SCREEN_HEIGHT - 1;
  if (left < 0) left = 0;
  if (right > ROW_BYTES - 1) right = ROW_BYTES - 1;
  if (top > bottom || left > right) return;
  if (top < dirty_top) dirty_top = top;
  if (bottom > dirty_bottom) dirty_bottom = bottom;
  if (left < dirty_left) dirty_left = left;
  if (right > dirty_right) dirty_right = right;
}

static int get_pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return 0;
  return (screen[y * ROW_BYTES + (x >> 3)] >> (7 - (x & 7))) & 1;
}

static void set_pixel(int x, int y, int on) {
  unsigned char *byte;
  unsigned char bit;
  if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return;
  byte = &screen[y * ROW_BYTES + (x >> 3)];
  bit = (unsigned char)(0x80 >> (x & 7));
  if (on) {
    *byte |= bit;
  } else {
    *byte &= (unsigned char)~bit;
  }
  if (y < dirty_top) dirty_top = y;
  if (y > dirty_bottom) dirty_bottom = y;
  if ((x >> 3) < dirty_left) dirty_left = x >> 3;
  if ((x >> 3) > dirty_right) dirty_right = x >> 3;
}

/* The pixels of `mask` in a screen byte under the rule and colour, as plot draws them: `bits`
 * are the pixels drawn on (the others of the mask in the other colour, a text cell's
 * background); exclusive-or inverts only the on pixels. */
static void put_bits(unsigned char *byte, unsigned bits, unsigned mask) {
  bits &= mask;
  if (mask == 0) return;
  if (rule == RULE_XOR) {
    if (colour != 0) *byte ^= (unsigned char)bits;
  } else if (colour != 0) {
    *byte = (unsigned char)((*byte & ~mask) | bits);
  } else {
    *byte = (unsigned char)((*byte & ~mask) | (~bits & mask));
  }
}

/* Pixels x1..x2 of row y (all on the screen) drawn on under the rule, as plot(x, y, 1) draws
 * them, each byte once; only those set in `pattern` (FFh for all; bit 7 is x mod 8 = 0). */
static void put_span(int x1, int x2, int y, unsigned pattern) {
  unsigned char *byte = screen + y * ROW_BYTES + (x1 >> 3);
  int first = x1 >> 3;
  int last = x2 >> 3;
  unsigned left_mask = 0xFFu >> (x1 & 7);
  unsigned right_mask = (0xFF00u >> ((x2 & 7) + 1)) & 0xFF;
  if (first == last) {
    put_bits(byte, 0xFF, left_mask & right_mask & pattern);
    return;
  }
  put_bits(byte++, 0xFF, left_mask & pattern);
  if (last - first > 1 && (rule != RULE_XOR || colour != 0)) {
    span_bytes(byte, (unsigned)(last - first - 1), pattern,
               rule == RULE_XOR ? MODE_XOR : colour != 0 ? MODE_ON : MODE_INVERTED);
  }
  put_bits(byte + (last - first - 1), 0xFF, right_mask & pattern);
}


/* One pixel under the rule: `on` draws the colour, otherwise the other colour (a text cell's
 * background); exclusive-or draws only `on` pixels. */
static void plot(int x, int y, int on) {
  if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return;
  if (rule == RULE_XOR) {
    if (on && colour != 0) set_pixel(x, y, !get_pixel(x, y));
    return;
  }
  set_pixel(x, y, on ? colour != 0 : colour == 0);
}

static void plot_styled(int x, int y, unsigned *step) {
  int on = (line_style >> (15 - *step % 16)) & 1;
  ++*step;
  if (on) plot(x, y, 1);
}

static int absolute(int v) { return v < 0 ? -v : v; }

static void draw_line_pixels(int x1, int y1, int x2, int y2, unsigned *step) {
  int dx = absolute(x2 - x1);
  int dy = -absolute(y2 - y1);
  int sx = x1 < x2 ? 1 : -1;
  int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    int e2;
    plot_styled(x1, y1, step);
    if (x1 == x2 && y1 == y2) break;
    e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

static void show_changes(void);

/* Pixels of column x from row y1 to y2 (all on the screen) drawn on under the rule. */
static void put_column(int x, int y1, int y2) {
  if (y2 < y1 || (rule == RULE_XOR && colour == 0)) return;
  column_bits(screen + y1 * ROW_BYTES + (x >> 3), (unsigned)(y2 - y1 + 1), 0x80u >> (x & 7),
              rule == RULE_XOR ? MODE_XOR : colour != 0 ? MODE_ON : MODE_INVERTED);
}

/* For a line style that repeats every 8 pixels: whether the pixel at `step` is drawn, and the
 * screen byte's pixels drawn where the step at pixel x is phase + direction * x. */
static int style_on(int step) { return (line_style >> (7 - ((unsigned)step & 7))) & 1; }

static unsigned style_byte(int phase, int direction) {
  unsigned pattern = 0;
  int j;
  for (j = 0; j < 8; ++j) {
    if (style_on(phase + direction * j)) pattern |= 0x80u >> j;
  }
  return pattern;
}

static void rectangle(int to_x, int to_y, unsigned fill) {
  int x1 = pos_x < to_x ? pos_x : to_x;
  int x2 = pos_x < to_x ? to_x : pos_x;
  int y1 = pos_y < to_y ? pos_y : to_y;
  int y2 = pos_y < to_y ? to_y : pos_y;
  int x;
  int y;
  if (fill == FILL_OUTLINE && (line_style >> 8) == (line_style & 0xFF) && x1 >= 0 && y1 >= 0 &&
      x2 < SCREEN_WIDTH && y2 < SCREEN_HEIGHT) {
    /* A style that repeats every 8 pixels (solid or dotted), on the screen: the same pixels as
     * below, the top and bottom rows by whole bytes; each side shown by itself, not the inside
     * with them. The style's step at a pixel of the bottom row counts from its right end. */
    int width = x2 - x1 + 1;
    int height = y2 - y1 + 1;
    put_span(x1, x2, y1, style_byte(-x1, 1));
    mark_area(y1, y1, x1 >> 3, x2 >> 3);
    show_changes();
    if (y2 == y1) return;
    if (line_style == 0xFFFF) {
      put_column(x2, y1 + 1, y2);
    } else {
      for (y = y1 + 1; y <= y2; ++y) {
        if (style_on(width + y - y1 - 1)) put_column(x2, y, y);
      }
    }
    mark_area(y1 + 1, y2, x2 >> 3, x2 >> 3);
    show_changes();
    if (x2 == x1) return;
    put_span(x1, x2 - 1, y2, style_byte(width + height - 1 + x2 - 1, -1));
    mark_area(y2, y2, x1 >> 3, x2 >> 3);
    show_changes();
    if (line_style == 0xFFFF) {
      put_column(x1, y1 + 1, y2 - 1);
    } else {
      for (y = y2 - 1; y > y1; --y) {
        if (style_on(2 * width + height - 2 + y2 - 1 - y)) put_column(x1, y, y);
      }
    }
    mark_area(y1 + 1, y2 - 1, x1 >> 3, x1 >> 3);
    return;
  }
  if (fill == FILL_OUTLINE) {
    /* Each pixel of the outline once, so that an exclusive-or outline undoes itself; the style
     * runs on around the rectangle. */
    unsigned step = 0;
    for (x = x1; x <= x2; ++x) plot_styled(x, y1, &step);
    if (y2 == y1) return;
    for (y = y1 + 1; y <= y2; ++y) plot_styled(x2, y, &step);
    if (x2 == x1) return;
    for (x = x2 - 1; x >= x1; --x) plot_styled(x, y2, &step);
    for (y = y2 - 1; y > y1; --y) plot_styled(x1, y, &step);
    return;
  }
  if (x1 < 0) x1 = 0;
  if (x2 > SCREEN_WIDTH - 1) x2 = SCREEN_WIDTH - 1;
  if (y1 < 0) y1 = 0;
  if (y2 > SCREEN_HEIGHT - 1) y2 = SCREEN_HEIGHT - 1;
  if (x1 > x2 || y1 > y2) return;
  /* Every pixel drawn on, or those of the pattern's row (bit 7 is x mod 8 = 0, as in a byte). */
  for (y = y1; y <= y2; ++y) put_span(x1, x2, y, fill == FILL_PATTERN ? fill_pattern[y % 8] : 0xFF);
  mark_area(y1, y2, x1 >> 3, x2 >> 3);
}

/* ---- Images
 *
 * Get-image buffer (the layout the emulated machine uses too):
 *   offset 0  2  width in pixels (little-endian)
 *          2  2  height in rows (little-endian)
 *          4  6  zero
 *         10  .. height rows of (width + 7) / 8 bytes, bit 7 the leftmost pixel, 1 set */

static unsigned char image_row[ROW_BYTES + 2];

static void get_image(int ax, int ay, int bx, int by, unsigned segment, unsigned offset) {
  int x1 = ax < bx ? ax : bx;
  int x2 = ax < bx ? bx : ax;
  int y1 = ay < by ? ay : by;
  int y2 = ay < by ? by : ay;
  unsigned width = (unsigned)(x2 - x1 + 1);
  unsigned height = (unsigned)(y2 - y1 + 1);
  unsigned stride = (width + 7) / 8;
  unsigned char header[10];
  unsigned row;
  unsigned col;
  if (stride > sizeof image_row) return;
  memset(header, 0, sizeof header);
  header[0] = (unsigned char)(width & 0xFF);
  header[1] = (unsigned char)(width >> 8);
  header[2] = (unsigned char)(height & 0xFF);
  header[3] = (unsigned char)(height >> 8);
  far_write(segment, offset, header, 10);
  offset += 10;
  if (x1 >= 0 && y1 >= 0 && x2 < SCREEN_WIDTH && y2 < SCREEN_HEIGHT) {
    /* On the screen: each byte from the two screen bytes it straddles, the last cut to the
     * width. */
    unsigned shift = (unsigned)x1 & 7;
    unsigned last_mask = (0xFF00u >> (((width - 1) & 7) + 1)) & 0xFF;
    for (row = 0; row < height; ++row) {
      image_row_out(image_row, screen + (y1 + (int)row) * ROW_BYTES + (x1 >> 3), stride, shift,
                    last_mask);
      far_write(segment, offset, image_row, stride);
      offset += stride;
    }
    return;
  }
  for (row = 0; row < height; ++row) {
    memset(image_row, 0, stride);
    for (col = 0; col < width; ++col) {
      if (get_pixel(x1 + (int)col, y1 + (int)row)) image_row[col / 8] |= (unsigned char)(0x80 >> (col % 8));
    }
    far_write(segment, offset, image_row, stride);
    offset += stride;
  }
}

static void put_image(int x, int y, unsigned segment, unsigned offset) {
  unsigned char header[10];
  unsigned width;
  unsigned height;
  unsigned stride;
  unsigned row;
  unsigned col;
  far_read(segment, offset, header, 10);
  width = header[0] | (unsigned)header[1] << 8;
  height = header[2] | (unsigned)header[3] << 8;
  stride = (width + 7) / 8;
  if (width == 0 || height == 0 || stride > sizeof image_row) return;
  offset += 10;
  if (x >= 0 && y >= 0 && x + (int)width <= SCREEN_WIDTH && y + (int)height <= SCREEN_HEIGHT) {
    /* On the screen: each byte of the image into the two screen bytes it straddles. */
    unsigned shift = (unsigned)x & 7;
    unsigned last_mask = (0xFF00u >> (((width - 1) & 7) + 1)) & 0xFF;
    for (row = 0; row < height; ++row) {
      far_read(segment, offset, image_row, stride);
      offset += stride;
      image_row_in(screen + (y + (int)row) * ROW_BYTES + (x >> 3), image_row, stride, shift,
                   last_mask);
    }
    mark_area(y, y + (int)height - 1, x >> 3, (x + (int)width - 1) >> 3);
    return;
  }
  for (row = 0; row < height; ++row) {
    far_read(segment, offset, image_row, stride);
    offset += stride;
    for (col = 0; col < width; ++col) {
      set_pixel(x + (int)col, y + (int)row, (image_row[col / 8] >> (7 - col % 8)) & 1);
    }
  }
}

/* ---- Text */

static int font_known(unsigned code) { return code == FONT_8X8 || code == FONT_10X11; }

static int glyph_pixel(unsigned character, int col, int row) {
  if (font_code == FONT_8X8) return (font_8x8[character * 8 + row] >> (7 - col)) & 1;
  return (font_10x11[character * 11 + row] >> (15 - col)) & 1;
}

static unsigned char text_bytes[MAX_TEXT];

static void draw_text(int x, int y, unsigned segment, unsigned offset) {
  int width = font_code == FONT_8X8 ? 8 : 10;
  int height = font_code == FONT_8X8 ? 8 : 11;
  unsigned mask = font_code == FONT_8X8 ? 0xFF00u : 0xFFC0u;
  unsigned mode = rule == RULE_XOR ? MODE_XOR : colour != 0 ? MODE_ON : MODE_INVERTED;
  unsigned count;
  unsigned i;
  count = far_string(segment, offset, text_bytes, MAX_TEXT);
  text_chars += count;
  if (!font_known(font_code)) return;
  for (i = 0; i < count; ++i) {
    unsigned character = text_bytes[i];
    int cell_x = x + (int)i * width;
    int row;
    int col;
    if (cell_x >= SCREEN_WIDTH) break;
    if (cell_x >= 0 && cell_x + width <= SCREEN_WIDTH && y >= 0 && y + height <= SCREEN_HEIGHT) {
      /* On the screen: each glyph row by whole bytes, two or three under masks. */
      unsigned shift = (unsigned)cell_x & 7;
      if (rule == RULE_XOR && colour == 0) continue;
      cell_masks[0] = (unsigned char)(mask >> (8 + shift));
      cell_masks[1] = (unsigned char)(mask >> shift);
      cell_masks[2] = (unsigned char)(mask << (8 - shift));
      cell_keep[0] = (unsigned char)~cell_masks[0];
      cell_keep[1] = (unsigned char)~cell_masks[1];
      cell_keep[2] = (unsigned char)~cell_masks[2];
      if (font_code == FONT_8X8) {
        glyph_cell(screen + y * ROW_BYTES + (cell_x >> 3), &font_8x8[character * 8], 8, shift, 0,
                   mode);
      } else {
        glyph_cell(screen + y * ROW_BYTES + (cell_x >> 3), &font_10x11[character * 11], 11, shift,
                   1, mode);
      }
      mark_area(y, y + height - 1, cell_x >> 3, (cell_x + width - 1) >> 3);
      continue;
    }
    for (row = 0; row < height; ++row) {
      for (col = 0; col < width; ++col) plot(cell_x + col, y + row, glyph_pixel(character, col, row));
    }
  }
}

/* ---- What the screen shows: the picture with the text cursor over it. A shown pixel of the
 * cursor's 16 x 32 cells is the picture's AND the screen mask, exclusive-or the cursor mask. */

static void compose_row(int y, unsigned char *row) {
  int r;
  int col;
  memcpy(row, screen + y * ROW_BYTES, ROW_BYTES);
  r = y - cursor_y;
  if (!cursor_shown || r < 0 || r >= 32) return;
  if (cursor_x >= 0 && cursor_x + 16 + 8 <= SCREEN_WIDTH) {
    /* By bytes: the 16 pixels from the three bytes they straddle, and back. */
    unsigned char *byte = row + (cursor_x >> 3);
    unsigned shift = (unsigned)cursor_x & 7;
    unsigned screen_mask = (unsigned)cursor_shape[2 + 2 * r] << 8 | cursor_shape[3 + 2 * r];
    unsigned cursor_mask = (unsigned)cursor_shape[66 + 2 * r] << 8 | cursor_shape[67 + 2 * r];
    unsigned pixels = ((unsigned)byte[0] << 8 | byte[1]) << shift | byte[2] >> (8 - shift);
    pixels = (pixels & screen_mask) ^ cursor_mask;
    byte[0] = (unsigned char)((byte[0] & ~(0xFFu >> shift)) | (pixels >> (8 + shift)));
    byte[1] = (unsigned char)(pixels >> shift);
    if (shift != 0) {
      byte[2] = (unsigned char)((byte[2] & (0xFFu >> shift)) | ((pixels << (8 - shift)) & 0xFF));
    }
    return;
  }
  for (col = 0; col < 16; ++col) {
    unsigned screen_mask = (unsigned)cursor_shape[2 + 2 * r] << 8 | cursor_shape[3 + 2 * r];
    unsigned cursor_mask = (unsigned)cursor_shape[66 + 2 * r] << 8 | cursor_shape[67 + 2 * r];
    unsigned bit = 0x8000u >> col;
    int x = cursor_x + col;
    int pixel;
    if (x < 0 || x >= SCREEN_WIDTH) continue;
    pixel = (get_pixel(x, y) && (screen_mask & bit)) != ((cursor_mask & bit) != 0);
    if (pixel) {
      row[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
    } else {
      row[x >> 3] &= (unsigned char)~(0x80 >> (x & 7));
    }
  }
}

static unsigned char shown_row[ROW_BYTES];

static void forget_changes(void) {
  dirty_top = SCREEN_HEIGHT;
  dirty_bottom = -1;
  dirty_left = ROW_BYTES;
  dirty_right = -1;
}

/* Copies what changed since the last call to the CGA memory: the changed columns of each changed
 * row, a row under the text cursor whole. */
static void show_changes(void) {
  unsigned count = (unsigned)(dirty_right - dirty_left + 1);
  int y = dirty_top;
  while (y <= dirty_bottom) {
    unsigned cga = (unsigned)((y & 1) * 0x2000 + (y >> 1) * ROW_BYTES + dirty_left);
    int last = dirty_bottom;
    if (cursor_shown && y >= cursor_y && y < cursor_y + 32) {
      compose_row(y, shown_row);
      cga_write(cga, shown_row + dirty_left, count);
      ++y;
      continue;
    }
    /* The rows up to the cursor's, or to the last, in one go. */
    if (cursor_shown && y < cursor_y && last >= cursor_y) last = cursor_y - 1;
    cga_rows(cga, screen + y * ROW_BYTES + dirty_left, (unsigned)(last - y + 1), count,
             (unsigned)y & 1);
    y = last + 1;
  }
  forget_changes();
}

static void bios_video_mode(unsigned mode) {
  struct registers r;
  memset(&r, 0, sizeof r);
  r.ax = mode & 0xFF;
  r.es = own_segment();
  call_interrupt(INT_VIDEO, &r);
}

/* ---- The screen as PBM */

static void dos_write(unsigned handle, const void *bytes, unsigned count) {
  struct registers r;
  memset(&r, 0, sizeof r);
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = (unsigned)bytes;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
}

static void write_pbm(void) {
  static const char header[] = "P4\n640 200\n";
  struct registers r;
  unsigned handle;
  int y;
  if (pbm_path[0] == 0) return;
  memset(&r, 0, sizeof r);
  r.ax = 0x3C00; /* create */
  r.dx = (unsigned)pbm_path;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  if (r.flags & 1) return;
  handle = r.ax;
  dos_write(handle, header, sizeof header - 1);
  for (y = 0; y < SCREEN_HEIGHT; ++y) {
    compose_row(y, shown_row);
    dos_write(handle, shown_row, ROW_BYTES);
  }
  memset(&r, 0, sizeof r);
  r.ax = 0x3E00;
  r.bx = handle;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
}

/* ---- /T */

/* The time in units of the timer (1/1193182 s), modulo 2^32: the counter falls from 65536 to 1
 * through each tick. */
static unsigned long timer_now(void) {
  unsigned t[3];
  read_timer(t);
  return ((unsigned long)t[0] << 16) + (unsigned)(0 - t[2]);
}

/* Begins an interval: the counts start again from zero. */
static void start_interval(unsigned key) {
  interval_key = key;
  interval_open = 1;
  graphics_calls = 0;
  text_chars = 0;
  dos_reads = 0;
  dos_seeks = 0;
  interval_start = timer_now();
}

/* Ends the interval begun last, into the next note. */
static void note_interval(void) {
  unsigned long now = timer_now();
  struct key_note *note;
  if (!timing || !interval_open || key_note_count >= MAX_KEY_NOTES) return;
  interval_open = 0;
  note =  &key_notes[key_note_count++];
  note->key = interval_key;
  note->units = now - interval_start;
  note->calls = graphics_calls;
  note->chars = text_chars;
  note->reads = dos_reads;
  note->seeks = dos_seeks;
}

static char *put_number(char *out, unsigned long value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = (char)('0' + (int)(value % 10));
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

static char *put_field(char *out, const char *name, unsigned long value) {
  while (*name != 0) *out++ = *name++;
  return put_number(out, value);
}

/* The notes into the /T file, one line each: "key=K units=U calls=C chars=N reads=R seeks=S". */
static void write_times(void) {
  char line[96];
  struct registers r;
  unsigned handle;
  unsigned i;
  if (!timing) return;
  set_timer_mode(0x36);
  timing = 0;
  memset(&r, 0, sizeof r);
  r.ax = 0x3C00;
  r.dx = (unsigned)times_path;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  if (r.flags & 1) return;
  handle = r.ax;
  for (i = 0; i < key_note_count; ++i) {
    const struct key_note *note = &key_notes[i];
    char *end = put_field(line, "key=", (unsigned long)note->key);
    end = put_field(end, " units=", note->units);
    end = put_field(end, " calls=", (unsigned long)note->calls);
    end = put_field(end, " chars=", (unsigned long)note->chars);
    end = put_field(end, " reads=", (unsigned long)note->reads);
    end = put_field(end, " seeks=", (unsigned long)note->seeks);
    *end++ = '\r';
    *end++ = '\n';
    dos_write(handle, line, (unsigned)(end - line));
  }
  memset(&r, 0, sizeof r);
  r.ax = 0x3E00;
  r.bx = handle;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
}

/* The key script has run out: the screen is written and the program ended with errorlevel 0. */
static void end_scripted_run(void) {
  struct registers r;
  note_interval();
  write_pbm();
  write_times();
  ending = 1;
  in_handler = 0;
  memset(&r, 0, sizeof r);
  r.ax = 0x4C00;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
}

/* ---- The services */

/* A call that is no drawing: 1 answered here. */
static void drew(void) { idle_polls = 0; }

static int graphics_call(void) {
  unsigned ah = frame.ax >> 8;
  unsigned al = frame.ax & 0xFF;
  int x = (int)frame.cx;
  int y = (int)frame.dx;
  ++graphics_calls;
  switch (ah) {
    case GRAPHICS_DISPLAY_MODE:
      if (al == 6) {
        bios_video_mode(6);
        memset(screen, 0, sizeof screen);
        cursor_shown = 0;
        mark_area(0, SCREEN_HEIGHT - 1, 0, ROW_BYTES - 1);
        if (timing && key_note_count == 0 && !interval_open) start_interval(0);
      } else if (al == 3) {
        bios_video_mode(3);
        forget_changes();
        return 1;
      }
      break;
    case GRAPHICS_FILL_PATTERN:
      far_read(frame.es, frame.di, fill_pattern, 8);
      break;
    case GRAPHICS_RECTANGLE:
      drew();
      rectangle(x, y, al);
      break;
    case GRAPHICS_LINE: {
      unsigned step = 0;
      drew();
      draw_line_pixels(pos_x, pos_y, x, y, &step);
      break;
    }
    case GRAPHICS_POINT:
      drew();
      plot(x, y, 1);
      break;
    case GRAPHICS_MOVE_TO:
      pos_x = x;
      pos_y = y;
      break;
    case GRAPHICS_COLOUR:
      colour = al != 0;
      break;
    case GRAPHICS_RULE:
      rule = al;
      break;
    case GRAPHICS_LINE_STYLE:
      line_style = frame.cx;
      break;
    case GRAPHICS_GET_IMAGE:
      get_image(x, y, (int)frame.si, (int)frame.bp, frame.es, frame.di);
      break;
    case GRAPHICS_PUT_IMAGE:
      drew();
      put_image(x, y, frame.es, frame.di);
      break;
    case GRAPHICS_TEXT:
      drew();
      draw_text(x, y, frame.es, frame.di);
      break;
    case GRAPHICS_GET_FONT:
      frame.dx = 0;
      frame.ax = font_known(frame.cx) ? frame.cx : 0;
      break;
    case GRAPHICS_SELECT_FONT:
      if (frame.es == 0 && font_known(frame.di)) font_code = frame.di;
      break;
    default:
      break;
  }
  show_changes();
  return 1;
}

/* The cells the text cursor covers, to be shown again. */
static void mark_cursor(void) { mark_area(cursor_y, cursor_y + 31, cursor_x >> 3, (cursor_x + 15) >> 3); }

static int cursor_call(void) {
  ++graphics_calls;
  if (cursor_shown) mark_cursor();
  switch (frame.ax) {
    case CURSOR_SHAPE:
      far_read(frame.es, frame.si, cursor_shape, sizeof cursor_shape);
      break;
    case CURSOR_POSITION:
      cursor_x = (int)frame.cx;
      cursor_y = (int)frame.dx;
      break;
    case CURSOR_SHOW:
      cursor_shown = 1;
      break;
    case CURSOR_HIDE:
      cursor_shown = 0;
      break;
    default:
      break;
  }
  if (cursor_shown) mark_cursor();
  show_changes();
  return 1;
}

static int system_call(void) {
  if (frame.ax == MACHINE_IDENTITY) {
    frame.bx = identity_first;
    frame.cx = identity_second;
  }
  return 1;
}

static int scripted_key(void) {
  if (script_next >= script_count) end_scripted_run();
  note_interval();
  frame.ax = script_keys[script_next++];
  if (timing) start_interval(frame.ax);
  key_arrived = 0;
  idle_polls = 0;
  return 1;
}

static int dos_call(void) {
  if ((frame.ax >> 8) == 0x4C) {
    note_interval();
    write_pbm();
    write_times();
    ending = 1;
    return 0;
  }
  /* Key waiting. */
  if (!key_arrived && ++idle_polls >= IDLE_POLL_LIMIT) {
    idle_polls = 0;
    if (script_next >= script_count) end_scripted_run();
    key_arrived = 1;
  }
  frame.ax = (frame.ax & 0xFF00) | (key_arrived ? 0xFF : 0x00);
  return 1;
}

/* Called by the common interrupt entry: 1 when the call was answered (the registers of `frame`
 * go back), 0 when it goes on to the old vector (chain_segment:chain_offset). */
int dispatch(void) {
  int answered = 0;
  switch (handler_id) {
    case 0x5F: answered = graphics_call(); break;
    case 0x10: answered = cursor_call(); break;
    case 0x15: answered = system_call(); break;
    case 0x16: answered = scripted_key(); break;
    case 0x21: answered = dos_call(); break;
    default: break;
  }
  chain_offset = old_vector[handler_id][0];
  chain_segment = old_vector[handler_id][1];
  return answered;
}

/* ---- Key names, as palmdex-headless --keys takes them */

static char lower(char c) { return (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

/* The key of one character of code page 850's upper half spelt in UTF-8 ("\xC3\xBC"): that
 * character with key code 0, as the keyboard gives a composed letter; 0 for anything else. */
static unsigned key_for_upper_half(const char *name, unsigned length) {
  unsigned code;
  if (length < 2 || length > 4) return 0;
  for (code = 0; code < 128; ++code) {
    const unsigned char *utf8 = upper_half_utf8[code];
    unsigned i = 0;
    while (i < length && utf8[i] == (unsigned char)name[i]) ++i;
    if (i == length && (length == 4 || utf8[length] == 0)) return 0x80 + code;
  }
  return 0;
}

/* The key of a name (palmtop/core/key_names.h, or an upper-half letter); 0 for an unknown one. */
static unsigned key_from_name(const char *name) {
  unsigned length = (unsigned)strlen(name);
  unsigned upper_half = key_for_upper_half(name, length);
  if (upper_half != 0) return upper_half;
  return pdx_key_from_ascii_name(name, length);
}

/* Reads the key script; 0 (after saying why) when it cannot. */
static int load_script(const char *path) {
  FILE *file = fopen(path, "rb");
  char name[16];
  unsigned length = 0;
  int c;
  if (file == 0) {
    printf("LXBIOS: cannot read the key script %s\n", path);
    return 0;
  }
  do {
    c = fgetc(file);
    if (c == EOF || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (length > 0) {
        unsigned key;
        name[length] = 0;
        key = key_from_name(name);
        if (key == 0) {
          printf("LXBIOS: unknown key name: %s\n", name);
          fclose(file);
          return 0;
        }
        if (script_count >= MAX_SCRIPT_KEYS) {
          printf("LXBIOS: more than %d keys in %s\n", MAX_SCRIPT_KEYS, path);
          fclose(file);
          return 0;
        }
        script_keys[script_count++] = key;
        length = 0;
      }
    } else if (length < sizeof name - 1) {
      name[length++] = (char)c;
    } else {
      name[sizeof name - 1] = 0;
      printf("LXBIOS: unknown key name: %s...\n", name);
      fclose(file);
      return 0;
    }
  } while (c != EOF);
  fclose(file);
  return 1;
}

/* ---- Installing */

static unsigned hex_value(const char *text, int *ok) {
  unsigned value = 0;
  unsigned digits = 0;
  for (; *text != 0 && *text != ','; ++text, ++digits) {
    char c = lower(*text);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = (unsigned)(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = (unsigned)(c - 'a' + 10);
    } else {
      *ok = 0;
      return 0;
    }
    value = value * 16 + digit;
  }
  if (digits == 0 || digits > 4) *ok = 0;
  return value;
}

static void hook(unsigned number, void (*entry)(void)) {
  struct registers r;
  memset(&r, 0, sizeof r);
  r.ax = 0x3500 | number; /* get the vector: ES:BX */
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  old_vector[number][0] = r.bx;
  old_vector[number][1] = r.es;
  memset(&r, 0, sizeof r);
  r.ax = 0x2500 | number; /* set the vector to DS:DX */
  r.dx = (unsigned)entry;
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
}

extern char _end[];

static void usage(void) {
  printf("usage: LXBIOS [/I BX,CX] [/K KEYFILE] [/P SCREEN.PBM] [/T TIMES.TXT] [/D]   (install)\n");
  printf("       LXBIOS /S                                    (print the video mode)\n");
}

int main(int argc, char **argv) {
  struct registers r;
  int i;
  for (i = 1; i < argc; ++i) {
    const char *option = argv[i];
    char letter = (char)(option[0] == '/' || option[0] == '-' ? lower(option[1]) : 0);
    if (letter == 's') {
      printf("MODE %d\r\n", peek_byte(0x40, 0x49));
      return 0;
    }
    if (letter == 'd' && option[2] == 0) {
      no_drawing = 1;
      continue;
    }
    if ((letter != 'i' && letter != 'k' && letter != 'p' && letter != 't') || option[2] != 0 ||
        i + 1 >= argc) {
      usage();
      return 2;
    }
    ++i;
    if (letter == 'i') {
      int ok = 1;
      const char *comma = strchr(argv[i], ',');
      identity_first = hex_value(argv[i], &ok);
      if (comma == 0) ok = 0;
      if (ok) identity_second = hex_value(comma + 1, &ok);
      if (!ok) {
        printf("LXBIOS: /I wants two hexadecimal numbers BX,CX, not %s\n", argv[i]);
        return 2;
      }
    } else if (letter == 'k') {
      if (!load_script(argv[i])) return 2;
      script_mode = 1;
    } else if (letter == 't') {
      if (strlen(argv[i]) >= sizeof times_path) {
        printf("LXBIOS: the times file name is too long\n");
        return 2;
      }
      strcpy(times_path, argv[i]);
      timing = 1;
      exit_hook = 1;
    } else {
      if (strlen(argv[i]) >= sizeof pbm_path) {
        printf("LXBIOS: the screen file name is too long\n");
        return 2;
      }
      strcpy(pbm_path, argv[i]);
      exit_hook = 1;
    }
  }

  /* On the palmtop itself, or with a stand-in already resident, the services are there. */
  memset(&r, 0, sizeof r);
  r.ax = MACHINE_IDENTITY;
  r.es = own_segment();
  call_interrupt(INT_SYSTEM, &r);
  if (r.bx == 0x4850) {
    printf("LXBIOS: the palmtop's services are already there; nothing installed\r\n");
    return 0;
  }

  hook(INT_VIDEO, entry_10);
  hook(INT_SYSTEM, entry_15);
  hook(INT_KEYBOARD, entry_16);
  hook(INT_DOS, entry_21);
  hook(INT_GRAPHICS, entry_5f);
  if (timing) set_timer_mode(0x34);
  printf("LXBIOS: palmtop services installed%s\r\n", script_mode ? " (keys from a script)" : "");
  fflush(stdout);

  /* The copy of the environment is not needed any more. */
  memset(&r, 0, sizeof r);
  r.ax = 0x4900;
  r.es = peek_byte(own_segment(), 0x2C) | (unsigned)peek_byte(own_segment(), 0x2D) << 8;
  if (r.es != 0) call_interrupt(INT_DOS, &r);

  /* Stay resident: everything up to the end of the program's data (its handler stack
   * included), counted in paragraphs from the PSP. */
  memset(&r, 0, sizeof r);
  r.ax = 0x3100;
  r.dx = (unsigned)(((unsigned)_end + 15) >> 4);
  r.es = own_segment();
  call_interrupt(INT_DOS, &r);
  return 0;
}
