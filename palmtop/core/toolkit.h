/* The screen toolkit of the palmtop viewer: every drawing, key read and window of the viewer
 * goes through it. It wraps the system services (palmtop/core/services.h) so that the last value
 * of every drawing setting is remembered and sent again after each key read, opens and closes
 * framed pop-up windows that save and restore the screen beneath them, draws the title bar, the
 * function-key bar, the error message box and the pane frames, checks the machine and ends the
 * program.
 *
 * Rectangles are given by their upper-left and lower-right corners, both inclusive. The 10 x 11
 * font is the resting font: each window, bar and frame operation leaves it selected.
 *
 * A struct toolkit is a context passed explicitly to whatever draws; nothing here is global. */
#ifndef PALMTOP_CORE_TOOLKIT_H
#define PALMTOP_CORE_TOOLKIT_H

#include "palmtop/core/services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Window slots: 12, numbered 0 to 11, and the ones the viewer uses. */
#define WINDOW_SLOTS 12
#define SLOT_MESSAGE 0
#define SLOT_ABOUT 1
#define SLOT_HELP 2
#define SLOT_SETTINGS 3

/* Frame styles. */
#define FRAME_DOUBLE 1 /* a double outline, the title in an inverted band, a shadow */
#define FRAME_THICK 2  /* a border of 13 nested outlines with the title in it */

/* The message pdx_check_machine writes on another machine (47 characters, the line end included).
 */
#define WRONG_MACHINE_MESSAGE "This program runs only on the HP100LX palmtop.\n"

extern const unsigned char pdx_shadow_pattern[8];
/* 00h 00h; 32 rows of two bytes (11 rows 80h 0Fh, 21 rows FFh FFh); 32 rows (11 rows 7Fh F0h,
 * 21 rows 00h 00h). */
extern const unsigned char pdx_cursor_shape[CURSOR_SHAPE_SIZE];

/* The last value sent of each drawing setting. All zero, and no fill pattern, until first set. */
struct drawing_state {
  unsigned font;
  unsigned rule;
  unsigned colour;
  int x;
  int y;
  unsigned line_style;
  const unsigned char *fill_pattern; /* 8 bytes, or 0 while never set */
};

struct window_slot {
  void *buffer; /* from alloc_image while the window is open, else 0 */
  unsigned long size;
  int x1;
  int y1;
};

struct toolkit {
  const struct palmtop_services *services;
  struct drawing_state state;
  unsigned char last_character; /* of the most recent key read; 0 before the first */
  unsigned char last_key_code;
  struct window_slot slots[WINDOW_SLOTS];
};

/* A toolkit over `services`, which must outlive it: empty drawing state, no windows open. */
void pdx_init_toolkit(struct toolkit *tk, const struct palmtop_services *services);
/* Frees the buffers of windows still open, without restoring their screens. */
void pdx_release_windows(struct toolkit *tk);

/* Bytes of the save buffer of a window (x1, y1)-(x2, y2), which covers the window and its
 * shadow (x1, y1)-(x2 + 6, y2 + 6): ((x2 - x1 + 14) >> 3) x (y2 - y1 + 7) + 10, the shift taken
 * on the unsigned value. */
unsigned long pdx_window_save_size(int x1, int y1, int x2, int y2);
/* x1 + 5 x ((x2 - x1) / 10 - length): a title of `length` characters centred in 10-pixel cells. */
int pdx_title_x(int x1, int x2, int length);

/* ---- Start and end */

/* The identity must answer 4850h first and at most 0102h (unsigned) second; otherwise writes
 * WRONG_MACHINE_MESSAGE to standard output and ends the program with exit code 1 before the
 * screen is touched. Call first. */
void pdx_check_machine(struct toolkit *tk);
/* Display mode 6, then pdx_set_colour 1, pdx_set_line_style FFFFh, pdx_set_rule 0. */
void pdx_enter_graphics(struct toolkit *tk);
void pdx_send_system_code(struct toolkit *tk, unsigned code);
/* pdx_send_system_code 60h, display mode 3, then ends the program with `exit_code`. */
void pdx_leave_program(struct toolkit *tk, int exit_code);

/* ---- Drawing state: each stores its argument, then sends it. */

void pdx_set_font(struct toolkit *tk, unsigned code);
void pdx_set_rule(struct toolkit *tk, unsigned rule);
void pdx_set_colour(struct toolkit *tk, unsigned colour);
void pdx_set_line_style(struct toolkit *tk, unsigned style);
/* Requires: `pattern` (8 bytes) stays valid while it is the remembered pattern. */
void pdx_set_fill_pattern(struct toolkit *tk, const unsigned char *pattern);
void pdx_move_to(struct toolkit *tk, int x, int y);

/* ---- Drawing. pdx_draw_rectangle and pdx_draw_line move the position through pdx_move_to;
 * pdx_invert_rectangle leaves the rule at 0; nothing else changes the drawing state. */

void pdx_draw_rectangle(struct toolkit *tk, int x1, int y1, int x2, int y2, unsigned fill);
void pdx_draw_line(struct toolkit *tk, int x1, int y1, int x2, int y2);
void pdx_draw_point(struct toolkit *tk, int x, int y);
/* pdx_set_rule 3, a solid rectangle, pdx_set_rule 0: two equal calls leave the screen as before. */
void pdx_invert_rectangle(struct toolkit *tk, int x1, int y1, int x2, int y2);
/* Zero-terminated text in the current font, colour and rule. */
void pdx_draw_text(struct toolkit *tk, int x, int y, const char *text);
void pdx_get_image(struct toolkit *tk, int x1, int y1, int x2, int y2, void *buffer,
                   unsigned long size);
void pdx_put_image(struct toolkit *tk, int x, int y, void *buffer, unsigned long size);
/* The text cursor (pdx_cursor_shape) with its upper left at (x, y), and off again. */
void pdx_text_cursor_on(struct toolkit *tk, int x, int y);
void pdx_text_cursor_off(struct toolkit *tk);

/* ---- Keyboard */

/* Waits for a key, then pdx_resend_drawing_state, then stores it as the last key.
 * Returns key code x 256 + character. */
unsigned pdx_read_key(struct toolkit *tk);
int pdx_key_waiting(struct toolkit *tk);
void pdx_beep(struct toolkit *tk);
/* Sends font, rule, colour, position, line style and fill pattern, in this order, with their
 * remembered values through their setters. A fill pattern never set is not sent. */
void pdx_resend_drawing_state(struct toolkit *tk);

/* ---- Windows and bars */

/* Saves (x1, y1)-(x2 + 6, y2 + 6) in a new buffer of pdx_window_save_size bytes, then draws the
 * frame. Returns 0 when done, 1 when there is no memory for the buffer (or the slot is out of
 * range): then nothing is drawn and the slot is left as it was. A slot that still holds a window
 * is first closed. Afterwards: font 0A0Bh, rule 0, colour 1, line style solid, fill pattern the
 * shadow. */
int pdx_open_window(struct toolkit *tk, int slot, int style, int x1, int y1, int x2, int y2,
                    const char *title);
/* Puts the slot's saved screen back and frees its buffer; an empty slot: nothing happens. */
void pdx_close_window(struct toolkit *tk, int slot);
int pdx_window_open(const struct toolkit *tk, int slot);
/* The frame of a window of `style` with its shadow and title, without saving anything. */
void pdx_draw_frame(struct toolkit *tk, int style, int x1, int y1, int x2, int y2,
                    const char *title);
/* `text` in the 8 x 8 font at (0, 1), light on a black band (0, 0)-(639, 9) with an outline. */
void pdx_draw_title_bar(struct toolkit *tk, const char *text);
/* Ten black boxes (x, 190)-(x + 57, 199) for F1 to F10 and `labels` (90 characters in the
 * 8 x 8 font, character k at x = 39 + 8k) white on them. Leaves rule 3 and font 0A0Bh. */
void pdx_draw_key_bar(struct toolkit *tk, const char *labels);
/* A style 1 window in slot 0, (160, 60)-(480, 120), "ERROR", the text at
 * (160 + 4 x (40 - length), 87), the bell; waits until a key is waiting, without reading it,
 * and closes the window. Without memory for the window: nothing at all. */
void pdx_show_message(struct toolkit *tk, const char *text);
/* pdx_set_colour 1, pdx_set_font 0A0Bh, the outline under the rule in force, pdx_set_rule 8, and
 * the caption at (x1 + 20, y1 - 5). */
void pdx_draw_pane_frame(struct toolkit *tk, int x1, int y1, int x2, int y2, const char *caption);

#ifdef __cplusplus
}
#endif

#endif
