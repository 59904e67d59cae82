/* The palmtop's system services as the viewer core calls them: one table of C functions that
 * each host fills in. On the palmtop (palmtop/dos/) every entry is one BIOS or DOS call; on the
 * emulated machine (palmtop/host/) every entry calls the machine's Services.
 *
 * The core is C89 so that one source builds both with the native compiler and with the 16-bit
 * DOS compiler (bcc, which knows no C++): on a 16-bit target int is 16 bits, long 32 bits.
 * bcc does not convert arguments to the types of a prototype, so every argument of a long
 * parameter is a long where it is passed (0L, not 0).
 *
 * Screen: 640 x 200 pixels, x 0-639 left to right, y 0-199 top down, one bit per pixel; colour
 * 1 sets a pixel (black), colour 0 clears it. Coordinates fit in 16 signed bits.
 *
 * Beside the machine calls the table holds what the program's surroundings give: memory for
 * window save buffers (outside the program's own segment on the palmtop), files, standard output
 * and the end of the program. */
#ifndef PALMTOP_CORE_SERVICES_H
#define PALMTOP_CORE_SERVICES_H

#include "palmtop/core/files.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Display modes. */
#define GRAPHICS_MODE 6 /* blank 640 x 200 one-bit graphics screen */
#define TEXT_MODE 3     /* the text screen */

/* Drawing rules. */
#define RULE_REPLACE 0
#define RULE_XOR 3  /* a second equal drawing undoes the first; text inverts its glyph pixels */
#define RULE_TEXT 8 /* text fills its whole cells: a drawn blank erases */

/* Rectangle fills. */
#define FILL_OUTLINE 0 /* outline in the line style and the colour */
#define FILL_SOLID 1   /* filled in the colour */
#define FILL_PATTERN 2 /* the set bits of the fill pattern drawn in the colour */

/* Line styles: bit 15 is a line's first pixel, bit 14 its second, and so on, repeating. */
#define LINE_SOLID 0xFFFFu
#define LINE_DOTTED 0x5555u

/* Font codes: width x 256 + height. */
#define FONT_8X8 0x0808u
#define FONT_10X11 0x0A0Bu

/* The text cursor's shape record. */
#define CURSOR_SHAPE_SIZE 130

/* What save_file answers. */
#define SAVE_DONE 0
#define SAVE_NOT_A_FILE 1
#define SAVE_FAILED 2

/* The machine's own services, the first entries of struct palmtop_services in their order, each
 * as X(entry, Name): the one list that the C++ hosts number, name and bind their calls by
 * (palmtop/host/emulated_machine.h, palmtop/face/toolkit.cpp). */
#define PDX_MACHINE_SERVICES(X)        \
  X(machine_identity, MachineIdentity) \
  X(system_code, SystemCode)           \
  X(read_key, ReadKey)                 \
  X(key_waiting, KeyWaiting)           \
  X(bell, Bell)                        \
  X(display_mode, DisplayMode)         \
  X(fill_pattern, FillPattern)         \
  X(rectangle, Rectangle)              \
  X(line, Line)                        \
  X(point, Point)                      \
  X(move_to, MoveTo)                   \
  X(colour, Colour)                    \
  X(rule, Rule)                        \
  X(line_style, LineStyle)             \
  X(get_image, GetImage)               \
  X(put_image, PutImage)               \
  X(text, Text)                        \
  X(get_font, GetFont)                 \
  X(select_font, SelectFont)           \
  X(text_cursor_on, TextCursorOn)      \
  X(text_cursor_off, TextCursorOff)

struct palmtop_services {
  void *context; /* passed back to every entry */

  /* Machine identity: the two values the machine answers (BX and CX). */
  void (*machine_identity)(void *context, unsigned *first, unsigned *second);
  /* System code: 20h once after graphics mode is entered, 60h once before text mode. */
  void (*system_code)(void *context, unsigned code);
  /* Waits for a key and takes it: key code x 256 + character (0 for function and cursor keys). */
  unsigned (*read_key)(void *context);
  /* Non-zero when a key waits; the key stays unread. */
  int (*key_waiting)(void *context);
  void (*bell)(void *context);
  /* GRAPHICS_MODE or TEXT_MODE. */
  void (*display_mode)(void *context, unsigned mode);
  /* 8 bytes, one per screen row (row y uses byte y mod 8); bit 7 is x mod 8 = 0. */
  void (*fill_pattern)(void *context, const unsigned char *pattern);
  /* From the current position to (x2, y2), corners inclusive; FILL_OUTLINE, _SOLID, _PATTERN. */
  void (*rectangle)(void *context, int x2, int y2, unsigned fill);
  /* From the current position to (x2, y2) in the colour, rule and line style. */
  void (*line)(void *context, int x2, int y2);
  void (*point)(void *context, int x, int y);
  /* (x, y) becomes the current position. */
  void (*move_to)(void *context, int x, int y);
  void (*colour)(void *context, unsigned colour);
  void (*rule)(void *context, unsigned rule);
  void (*line_style)(void *context, unsigned style);
  /* Saves (x1, y1)-(x2, y2) into a buffer from alloc_image of at least
   * (y2 - y1 + 1) x ((x2 - x1 + 8) / 8) + 10 bytes. */
  void (*get_image)(void *context, int x1, int y1, int x2, int y2, void *buffer,
                    unsigned long size);
  /* Puts a get_image buffer back with its upper left at (x, y), replacing the pixels. */
  void (*put_image)(void *context, int x, int y, void *buffer, unsigned long size);
  /* Zero-terminated text with the upper left of its first cell at (x, y), in the current font,
   * colour and rule. */
  void (*text)(void *context, int x, int y, const char *text);
  /* Font, first call: the handle of the font of `code`. */
  unsigned long (*get_font)(void *context, unsigned code);
  /* Font, second call: the font of a get_font handle becomes current for text. */
  void (*select_font)(void *context, unsigned long handle);
  /* The cursor calls in their order (shape record, size 9, position): a cursor of that shape
   * shows with its upper left at (x, y) until text_cursor_off. */
  void (*text_cursor_on)(void *context, const unsigned char *shape, int x, int y);
  void (*text_cursor_off)(void *context);

  /* A save buffer of `size` bytes, or 0 when there is no memory for it. */
  void *(*alloc_image)(void *context, unsigned long size);
  void (*free_image)(void *context, void *buffer);
  /* Opens a file of the working directory (`name` is a bare file name such as "palmdex.cfg")
   * for reading ("rb"); 0 when it cannot. Only plain files are opened. The file is the core's
   * (files.h) and closed by it. */
  struct palmtop_file *(*open_file)(void *context, const char *name, const char *mode);
  /* Replaces the file `name` of the working directory whole with `length` bytes, in a way that
   * leaves either the previous file or the new one, never a part (written under a temporary
   * name, then renamed): SAVE_DONE; SAVE_NOT_A_FILE when a link, FIFO, device or directory
   * stands at the name (nothing is written); SAVE_FAILED when the file cannot be replaced (a
   * read-only file or disk, a full disk), the previous file as it was. */
  int (*save_file)(void *context, const char *name, const char *bytes, unsigned length);
  /* Opens palmdex.xdb and palmdex.ydb of the working directory for reading ("rb") as one pair,
   * the files of one build. Either is 0 when it cannot be opened. */
  void (*open_index_files)(void *context, struct palmtop_file **record_text,
                           struct palmtop_file **word_index);
  /* Non-zero when a plain file of that name exists (a directory, or a hidden or system file,
   * does not count). */
  int (*plain_file_exists)(void *context, const char *name);
  /* Writes `length` bytes to standard output. */
  void (*write_out)(void *context, const char *text, unsigned length);
  /* Ends the program with `exit_code`; never returns. */
  void (*end_program)(void *context, int exit_code);
};

#ifdef __cplusplus
}
#endif

#endif
