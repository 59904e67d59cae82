/* The screen toolkit; see toolkit.h. */
#include "palmtop/core/toolkit.h"

#include <string.h>

/* Draws the viewer's screen, reads its keys and manages pop-up windows, passing the hardware work
   to the callbacks in `tk->services`. Each drawing setter records its value in `tk->state` before
   sending it, and a key read replays that record, so settings sent around the setters would be
   lost. Windows build on this: opening one allocates a buffer, copies the screen area and draws
   the frame, and closing it puts the copy back and frees the buffer. A slot's non-null `buffer` is
   the sole mark of an open window. `pdx_init_toolkit` must run first, since it supplies the
   services pointer. */
const unsigned char pdx_shadow_pattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

/* 00h 00h, then 32 rows of the screen mask, then 32 rows of the cursor mask. */
#define BLOCK_ROWS_2(a, b) a, b, a, b
/* Five pairs and a single row make 11 rows, or 22 bytes; the macro for 21 rows adds five more
   pairs to these. */
#define BLOCK_ROWS_11(a, b)                                                       \
  BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), \
      BLOCK_ROWS_2(a, b), a, b
#define BLOCK_ROWS_21(a, b)                                                        \
  BLOCK_ROWS_11(a, b), BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), \
      BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b)
/* The sizes add up to 2 + 22 + 42 + 22 + 42 = 130 bytes, the two masks taking 64 each. */
const unsigned char pdx_cursor_shape[CURSOR_SHAPE_SIZE] = {0x00,
                                                           0x00,
                                                           BLOCK_ROWS_11(0x80, 0x0F),
                                                           BLOCK_ROWS_21(0xFF, 0xFF),
                                                           BLOCK_ROWS_11(0x7F, 0xF0),
                                                           BLOCK_ROWS_21(0x00, 0x00)};

/* Left edges of the ten key boxes. The step is 60 pixels, but 64 after the fourth and eighth box,
   which sets them in groups of four, four and two. The last box ends at 579 + 57 = 636, still on
   the 640-pixel line. */
static const int key_box_x[10] = {31, 91, 151, 211, 275, 335, 395, 455, 519, 579};

void pdx_init_toolkit(struct toolkit *tk, const struct palmtop_services *services) {
  memset(tk, 0, sizeof *tk);
  tk->services = services;
}

void pdx_release_windows(struct toolkit *tk) {
  int slot;
  for (slot = 0; slot < WINDOW_SLOTS; ++slot) {
    if (tk->slots[slot].buffer != 0) {
      tk->services->free_image(tk->services->context, tk->slots[slot].buffer);
      /* Clearing the pointer marks the slot empty, so a second release or a later close does not
         free the buffer again. */
      tk->slots[slot].buffer = 0;
    }
  }
}

unsigned long pdx_window_save_size(int x1, int y1, int x2, int y2) {
  /* Adding 14 counts both end columns, the 6 shadow columns and 7 more to round up to whole bytes.
     For (160, 60)-(480, 120) this is 334 >> 3 = 41 bytes a row, times 67 rows, plus 10: 2757
     bytes. */
  unsigned columns = (unsigned)(x2 - x1 + 14) >> 3;
  return (unsigned long)columns * (unsigned long)(y2 - y1 + 7) + 10;
}

/* Half a 10-pixel cell is 5 pixels, hence the factor. For "ERROR" between 160 and 480: 160 + 5 *
   (32 - 5) = 295. A title longer than (x2 - x1) / 10 characters would start left of the window. */
int pdx_title_x(int x1, int x2, int length) { return x1 + 5 * ((x2 - x1) / 10 - length); }

/* ---- Start and end */

void pdx_check_machine(struct toolkit *tk) {
  const struct palmtop_services *s = tk->services;
  unsigned first = 0;
  unsigned second = 0;
  /* Both values start at 0, so a service that fills in nothing fails the test below. */
  s->machine_identity(s->context, &first, &second);
  if (first == 0x4850u && second <= 0x0102u) return;
  s->write_out(s->context, WRONG_MACHINE_MESSAGE, (unsigned)strlen(WRONG_MACHINE_MESSAGE));
  s->end_program(s->context, 1);
}

/* No font is chosen here. One must be set before the first key read, or the replay asks for font
   code 0; the title bar does so during set-up. */
void pdx_enter_graphics(struct toolkit *tk) {
  tk->services->display_mode(tk->services->context, GRAPHICS_MODE);
  pdx_set_colour(tk, 1);
  pdx_set_line_style(tk, LINE_SOLID);
  pdx_set_rule(tk, RULE_REPLACE);
}

void pdx_send_system_code(struct toolkit *tk, unsigned code) {
  tk->services->system_code(tk->services->context, code);
}

void pdx_leave_program(struct toolkit *tk, int exit_code) {
  pdx_send_system_code(tk, 0x60);
  tk->services->display_mode(tk->services->context, TEXT_MODE);
  tk->services->end_program(tk->services->context, exit_code);
}

/* ---- Drawing state */

void pdx_set_font(struct toolkit *tk, unsigned code) {
  const struct palmtop_services *s = tk->services;
  tk->state.font = code;
  /* The state keeps the code, not what `get_font` returns, so each replay looks the font up
     afresh. */
  s->select_font(s->context, s->get_font(s->context, code));
}

void pdx_set_rule(struct toolkit *tk, unsigned rule) {
  tk->state.rule = rule;
  tk->services->rule(tk->services->context, rule);
}

void pdx_set_colour(struct toolkit *tk, unsigned colour) {
  tk->state.colour = colour;
  tk->services->colour(tk->services->context, colour);
}

void pdx_set_line_style(struct toolkit *tk, unsigned style) {
  tk->state.line_style = style;
  tk->services->line_style(tk->services->context, style);
}

void pdx_set_fill_pattern(struct toolkit *tk, const unsigned char *pattern) {
  /* Only the pointer is kept, and a later key read sends it again; a pattern in a local array
     would be gone by then. */
  tk->state.fill_pattern = pattern;
  tk->services->fill_pattern(tk->services->context, pattern);
}

void pdx_move_to(struct toolkit *tk, int x, int y) {
  tk->state.x = x;
  tk->state.y = y;
  tk->services->move_to(tk->services->context, x, y);
}

/* ---- Drawing */

void pdx_draw_rectangle(struct toolkit *tk, int x1, int y1, int x2, int y2, unsigned fill) {
  /* The service takes only the opposite corner and starts from the current position. The
     remembered position stays at (x1, y1) afterwards. */
  pdx_move_to(tk, x1, y1);
  tk->services->rectangle(tk->services->context, x2, y2, fill);
}

void pdx_draw_line(struct toolkit *tk, int x1, int y1, int x2, int y2) {
  pdx_move_to(tk, x1, y1);
  tk->services->line(tk->services->context, x2, y2);
}

void pdx_draw_point(struct toolkit *tk, int x, int y) {
  tk->services->point(tk->services->context, x, y);
}

void pdx_invert_rectangle(struct toolkit *tk, int x1, int y1, int x2, int y2) {
  pdx_set_rule(tk, RULE_XOR);
  pdx_draw_rectangle(tk, x1, y1, x2, y2, FILL_SOLID);
  /* The earlier rule is not restored; a caller that needs another one must set it again. */
  pdx_set_rule(tk, RULE_REPLACE);
}

void pdx_draw_text(struct toolkit *tk, int x, int y, const char *text) {
  tk->services->text(tk->services->context, x, y, text);
}

void pdx_get_image(struct toolkit *tk, int x1, int y1, int x2, int y2, void *buffer,
                   unsigned long size) {
  tk->services->get_image(tk->services->context, x1, y1, x2, y2, buffer, size);
}

void pdx_put_image(struct toolkit *tk, int x, int y, void *buffer, unsigned long size) {
  tk->services->put_image(tk->services->context, x, y, buffer, size);
}

void pdx_text_cursor_on(struct toolkit *tk, int x, int y) {
  tk->services->text_cursor_on(tk->services->context, pdx_cursor_shape, x, y);
}

void pdx_text_cursor_off(struct toolkit *tk) {
  tk->services->text_cursor_off(tk->services->context);
}

/* ---- Keyboard */

unsigned pdx_read_key(struct toolkit *tk) {
  unsigned key = tk->services->read_key(tk->services->context);
  /* The replay comes before the return, so the caller can draw at once with the settings it had
     before the wait. */
  pdx_resend_drawing_state(tk);
  /* The low byte is the character and the high byte the key code: 1C0Dh gives 0Dh and 1Ch. */
  tk->last_character = (unsigned char)(key & 0xFF);
  tk->last_key_code = (unsigned char)((key >> 8) & 0xFF);
  return key & 0xFFFFu;
}

int pdx_key_waiting(struct toolkit *tk) { return tk->services->key_waiting(tk->services->context); }

void pdx_beep(struct toolkit *tk) { tk->services->bell(tk->services->context); }

void pdx_resend_drawing_state(struct toolkit *tk) {
  struct drawing_state remembered;
  remembered = tk->state;
  pdx_set_font(tk, remembered.font);
  pdx_set_rule(tk, remembered.rule);
  pdx_set_colour(tk, remembered.colour);
  pdx_move_to(tk, remembered.x, remembered.y);
  pdx_set_line_style(tk, remembered.line_style);
  /* Zero means that no pattern was ever set. The other settings have no such mark and are sent
     even while still 0. */
  if (remembered.fill_pattern != 0) pdx_set_fill_pattern(tk, remembered.fill_pattern);
}

/* ---- Windows */

int pdx_open_window(struct toolkit *tk, int slot, int style, int x1, int y1, int x2, int y2,
                    const char *title) {
  unsigned long size;
  void *buffer;
  struct window_slot *s;
  if (slot < 0 || slot >= WINDOW_SLOTS) return 1;
  size = pdx_window_save_size(x1, y1, x2, y2);
  /* Allocating before the old window is closed lets a failure return with that window still open
     and intact. For a moment both buffers exist, so memory must hold the two. */
  buffer = tk->services->alloc_image(tk->services->context, size);
  if (buffer == 0) return 1;
  /* A window still open in this slot is closed first, so that its screen is not lost. */
  pdx_close_window(tk, slot);

  /* The copy must follow the close above and precede the frame; otherwise it would hold window
     pixels instead of the screen beneath. */
  pdx_get_image(tk, x1, y1, x2 + 6, y2 + 6, buffer, size);
  pdx_draw_frame(tk, style, x1, y1, x2, y2, title);
  s = &tk->slots[slot];
  s->buffer = buffer;
  s->size = size;
  s->x1 = x1;
  s->y1 = y1;
  return 0;
}

/* Overlapping windows must be closed in the reverse order of opening: each copy holds what was on
   the screen at its opening, so closing the lower one first would overwrite the upper one, and
   closing the upper one would then bring back part of the lower. */
void pdx_close_window(struct toolkit *tk, int slot) {
  struct window_slot *s;
  if (slot < 0 || slot >= WINDOW_SLOTS) return;
  s = &tk->slots[slot];
  if (s->buffer == 0) return;
  pdx_put_image(tk, s->x1, s->y1, s->buffer, s->size);
  tk->services->free_image(tk->services->context, s->buffer);
  s->buffer = 0;
  s->size = 0;
}

int pdx_window_open(const struct toolkit *tk, int slot) {
  return slot >= 0 && slot < WINDOW_SLOTS && tk->slots[slot].buffer != 0;
}

void pdx_draw_frame(struct toolkit *tk, int style, int x1, int y1, int x2, int y2,
                    const char *title) {
  int i;
  int x;
  pdx_set_fill_pattern(tk, pdx_shadow_pattern);
  pdx_set_rule(tk, RULE_REPLACE);
  pdx_set_colour(tk, 0);
  pdx_set_line_style(tk, LINE_SOLID);

  /* The shadow strips: right, 6 pixels wide; bottom, 4 rows. */
  pdx_draw_rectangle(tk, x2 + 1, y1 + 4, x2 + 6, y2 + 4, FILL_SOLID);
  pdx_draw_rectangle(tk, x1 + 5, y2 + 1, x2 + 6, y2 + 4, FILL_SOLID);
  if (style == FRAME_DOUBLE) {
    pdx_set_colour(tk, 1);
    pdx_draw_rectangle(tk, x2 + 1, y1 + 4, x2 + 6, y2 + 4, FILL_PATTERN);
    pdx_draw_rectangle(tk, x1 + 5, y2 + 1, x2 + 6, y2 + 4, FILL_PATTERN);
  }

  pdx_set_colour(tk, 0);
  pdx_draw_rectangle(tk, x1, y1, x2, y2, FILL_SOLID);
  pdx_set_colour(tk, 1);
  pdx_draw_rectangle(tk, x1, y1, x2, y2, FILL_OUTLINE);
  if (style == FRAME_DOUBLE) {
    pdx_draw_rectangle(tk, x1 + 1, y1 + 1, x2 - 1, y2 - 1, FILL_OUTLINE);
  } else {
    /* With the outline above, these make a solid border 13 pixels thick. The window must span at
       least 24 pixels each way, or the inner corners cross. */
    for (i = 1; i <= 12; ++i) pdx_draw_rectangle(tk, x1 + i, y1 + i, x2 - i, y2 - i, FILL_OUTLINE);
  }

  x = pdx_title_x(x1, x2, (int)strlen(title));
  pdx_set_font(tk, FONT_10X11);
  /* The thick border has already filled the title band, so it is inverted to blank first. The text
     then goes on a blank band in both styles, and the second inversion gives light text on a dark
     band. */
  if (style != FRAME_DOUBLE) pdx_invert_rectangle(tk, x1 + 2, y1 + 2, x2 - 2, y1 + 12);
  pdx_draw_text(tk, x, y1 + 2, title);
  pdx_invert_rectangle(tk, x1 + 2, y1 + 2, x2 - 2, y1 + 12);
  pdx_set_font(tk, FONT_10X11);
}

/* ---- Bars, message box, pane frame */

void pdx_draw_title_bar(struct toolkit *tk, const char *text) {
  pdx_set_rule(tk, RULE_TEXT);
  pdx_set_colour(tk, 1);
  pdx_set_font(tk, FONT_8X8);
  pdx_draw_text(tk, 0, 1, text);
  pdx_invert_rectangle(tk, 0, 0, 639, 9);
  /* The inversion also flips any text pixels on the edge; the outline, drawn under the replace
     rule it left, makes the edge solid again. */
  pdx_draw_rectangle(tk, 0, 0, 639, 9, FILL_OUTLINE);
  pdx_set_font(tk, FONT_10X11);
}

void pdx_draw_key_bar(struct toolkit *tk, const char *labels) {
  int i;
  pdx_set_font(tk, FONT_8X8);
  pdx_set_colour(tk, 1);
  pdx_set_rule(tk, RULE_REPLACE);
  for (i = 0; i < 10; ++i)
    pdx_draw_rectangle(tk, key_box_x[i], 190, key_box_x[i] + 57, 199, FILL_SOLID);
  /* Exclusive-or turns the label pixels light on the filled boxes. This rule stays in force on
     return, so the next drawing must allow for it or set its own. */
  pdx_set_rule(tk, RULE_XOR);
  pdx_draw_text(tk, 39, 191, labels);
  pdx_set_font(tk, FONT_10X11);
}

void pdx_show_message(struct toolkit *tk, const char *text) {
  if (pdx_open_window(tk, SLOT_MESSAGE, FRAME_DOUBLE, 160, 60, 480, 120, "ERROR") != 0) return;
  pdx_draw_text(tk, 160 + 4 * (40 - (int)strlen(text)), 87, text);
  pdx_beep(tk);
  /* A key typed ahead ends this wait at once. The key stays queued, and the next `pdx_read_key`
     receives it. */
  while (!pdx_key_waiting(tk)) {
  }
  pdx_close_window(tk, SLOT_MESSAGE);
}

void pdx_draw_pane_frame(struct toolkit *tk, int x1, int y1, int x2, int y2, const char *caption) {
  pdx_set_colour(tk, 1);
  pdx_set_font(tk, FONT_10X11);
  /* The outline uses the caller's rule; under exclusive-or, drawing it over an identical outline
     would erase both. */
  pdx_draw_rectangle(tk, x1, y1, x2, y2, FILL_OUTLINE);
  pdx_set_rule(tk, RULE_TEXT);
  pdx_draw_text(tk, x1 + 20, y1 - 5, caption);
}
