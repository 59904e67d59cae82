/* The screen toolkit; see toolkit.h. */
#include "palmtop/core/toolkit.h"

#include <string.h>

const unsigned char shadow_pattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

/* 00h 00h, then 32 rows of the screen mask, then 32 rows of the cursor mask. */
#define BLOCK_ROWS_2(a, b) a, b, a, b
#define BLOCK_ROWS_11(a, b)                                                       \
  BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), \
      BLOCK_ROWS_2(a, b), a, b
#define BLOCK_ROWS_21(a, b)                                                        \
  BLOCK_ROWS_11(a, b), BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b), \
      BLOCK_ROWS_2(a, b), BLOCK_ROWS_2(a, b)
const unsigned char cursor_shape[CURSOR_SHAPE_SIZE] = {0x00,
                                                       0x00,
                                                       BLOCK_ROWS_11(0x80, 0x0F),
                                                       BLOCK_ROWS_21(0xFF, 0xFF),
                                                       BLOCK_ROWS_11(0x7F, 0xF0),
                                                       BLOCK_ROWS_21(0x00, 0x00)};

static const int key_box_x[10] = {31, 91, 151, 211, 275, 335, 395, 455, 519, 579};

void init_toolkit(struct toolkit *tk, const struct palmtop_services *services) {
  memset(tk, 0, sizeof *tk);
  tk->services = services;
}

void release_windows(struct toolkit *tk) {
  int slot;
  for (slot = 0; slot < WINDOW_SLOTS; ++slot) {
    if (tk->slots[slot].buffer != 0) {
      tk->services->free_image(tk->services->context, tk->slots[slot].buffer);
      tk->slots[slot].buffer = 0;
    }
  }
}

unsigned long window_save_size(int x1, int y1, int x2, int y2) {
  unsigned columns = (unsigned)(x2 - x1 + 14) >> 3;
  return (unsigned long)columns * (unsigned long)(y2 - y1 + 7) + 10;
}

int title_x(int x1, int x2, int length) { return x1 + 5 * ((x2 - x1) / 10 - length); }

/* ---- Start and end */

void check_machine(struct toolkit *tk) {
  const struct palmtop_services *s = tk->services;
  unsigned first = 0;
  unsigned second = 0;
  s->machine_identity(s->context, &first, &second);
  if (first == 0x4850u && second <= 0x0102u) return;
  s->write_out(s->context, WRONG_MACHINE_MESSAGE, (unsigned)strlen(WRONG_MACHINE_MESSAGE));
  s->end_program(s->context, 1);
}

void enter_graphics(struct toolkit *tk) {
  tk->services->display_mode(tk->services->context, GRAPHICS_MODE);
  set_colour(tk, 1);
  set_line_style(tk, LINE_SOLID);
  set_rule(tk, RULE_REPLACE);
}

void send_system_code(struct toolkit *tk, unsigned code) {
  tk->services->system_code(tk->services->context, code);
}

void leave_program(struct toolkit *tk, int exit_code) {
  send_system_code(tk, 0x60);
  tk->services->display_mode(tk->services->context, TEXT_MODE);
  tk->services->end_program(tk->services->context, exit_code);
}

/* ---- Drawing state */

void set_font(struct toolkit *tk, unsigned code) {
  const struct palmtop_services *s = tk->services;
  tk->state.font = code;
  s->select_font(s->context, s->get_font(s->context, code));
}

void set_rule(struct toolkit *tk, unsigned rule) {
  tk->state.rule = rule;
  tk->services->rule(tk->services->context, rule);
}

void set_colour(struct toolkit *tk, unsigned colour) {
  tk->state.colour = colour;
  tk->services->colour(tk->services->context, colour);
}

void set_line_style(struct toolkit *tk, unsigned style) {
  tk->state.line_style = style;
  tk->services->line_style(tk->services->context, style);
}

void set_fill_pattern(struct toolkit *tk, const unsigned char *pattern) {
  tk->state.fill_pattern = pattern;
  tk->services->fill_pattern(tk->services->context, pattern);
}

void move_to(struct toolkit *tk, int x, int y) {
  tk->state.x = x;
  tk->state.y = y;
  tk->services->move_to(tk->services->context, x, y);
}

/* ---- Drawing */

void draw_rectangle(struct toolkit *tk, int x1, int y1, int x2, int y2, unsigned fill) {
  move_to(tk, x1, y1);
  tk->services->rectangle(tk->services->context, x2, y2, fill);
}

void draw_line(struct toolkit *tk, int x1, int y1, int x2, int y2) {
  move_to(tk, x1, y1);
  tk->services->line(tk->services->context, x2, y2);
}

void draw_point(struct toolkit *tk, int x, int y) {
  tk->services->point(tk->services->context, x, y);
}

void invert_rectangle(struct toolkit *tk, int x1, int y1, int x2, int y2) {
  set_rule(tk, RULE_XOR);
  draw_rectangle(tk, x1, y1, x2, y2, FILL_SOLID);
  set_rule(tk, RULE_REPLACE);
}

void draw_text(struct toolkit *tk, int x, int y, const char *text) {
  tk->services->text(tk->services->context, x, y, text);
}

void get_image(struct toolkit *tk, int x1, int y1, int x2, int y2, void *buffer,
               unsigned long size) {
  tk->services->get_image(tk->services->context, x1, y1, x2, y2, buffer, size);
}

void put_image(struct toolkit *tk, int x, int y, void *buffer, unsigned long size) {
  tk->services->put_image(tk->services->context, x, y, buffer, size);
}

void text_cursor_on(struct toolkit *tk, int x, int y) {
  tk->services->text_cursor_on(tk->services->context, cursor_shape, x, y);
}

void text_cursor_off(struct toolkit *tk) { tk->services->text_cursor_off(tk->services->context); }

/* ---- Keyboard */

unsigned read_key(struct toolkit *tk) {
  unsigned key = tk->services->read_key(tk->services->context);
  resend_drawing_state(tk);
  tk->last_character = (unsigned char)(key & 0xFF);
  tk->last_key_code = (unsigned char)((key >> 8) & 0xFF);
  return key & 0xFFFFu;
}

int key_waiting(struct toolkit *tk) { return tk->services->key_waiting(tk->services->context); }

void beep(struct toolkit *tk) { tk->services->bell(tk->services->context); }

void resend_drawing_state(struct toolkit *tk) {
  struct drawing_state remembered;
  remembered = tk->state;
  set_font(tk, remembered.font);
  set_rule(tk, remembered.rule);
  set_colour(tk, remembered.colour);
  move_to(tk, remembered.x, remembered.y);
  set_line_style(tk, remembered.line_style);
  if (remembered.fill_pattern != 0) set_fill_pattern(tk, remembered.fill_pattern);
}

/* ---- Windows */

int open_window(struct toolkit *tk, int slot, int style, int x1, int y1, int x2, int y2,
                const char *title) {
  unsigned long size;
  void *buffer;
  struct window_slot *s;
  if (slot < 0 || slot >= WINDOW_SLOTS) return 1;
  size = window_save_size(x1, y1, x2, y2);
  buffer = tk->services->alloc_image(tk->services->context, size);
  if (buffer == 0) return 1;
  /* A window still open in this slot is closed first, so that its screen is not lost. */
  close_window(tk, slot);

  get_image(tk, x1, y1, x2 + 6, y2 + 6, buffer, size);
  draw_frame(tk, style, x1, y1, x2, y2, title);
  s = &tk->slots[slot];
  s->buffer = buffer;
  s->size = size;
  s->x1 = x1;
  s->y1 = y1;
  return 0;
}

void close_window(struct toolkit *tk, int slot) {
  struct window_slot *s;
  if (slot < 0 || slot >= WINDOW_SLOTS) return;
  s = &tk->slots[slot];
  if (s->buffer == 0) return;
  put_image(tk, s->x1, s->y1, s->buffer, s->size);
  tk->services->free_image(tk->services->context, s->buffer);
  s->buffer = 0;
  s->size = 0;
}

int window_open(const struct toolkit *tk, int slot) {
  return slot >= 0 && slot < WINDOW_SLOTS && tk->slots[slot].buffer != 0;
}

void draw_frame(struct toolkit *tk, int style, int x1, int y1, int x2, int y2, const char *title) {
  int i;
  int x;
  set_fill_pattern(tk, shadow_pattern);
  set_rule(tk, RULE_REPLACE);
  set_colour(tk, 0);
  set_line_style(tk, LINE_SOLID);

  /* The shadow strips: right, 6 pixels wide; bottom, 4 rows. */
  draw_rectangle(tk, x2 + 1, y1 + 4, x2 + 6, y2 + 4, FILL_SOLID);
  draw_rectangle(tk, x1 + 5, y2 + 1, x2 + 6, y2 + 4, FILL_SOLID);
  if (style == FRAME_DOUBLE) {
    set_colour(tk, 1);
    draw_rectangle(tk, x2 + 1, y1 + 4, x2 + 6, y2 + 4, FILL_PATTERN);
    draw_rectangle(tk, x1 + 5, y2 + 1, x2 + 6, y2 + 4, FILL_PATTERN);
  }

  set_colour(tk, 0);
  draw_rectangle(tk, x1, y1, x2, y2, FILL_SOLID);
  set_colour(tk, 1);
  draw_rectangle(tk, x1, y1, x2, y2, FILL_OUTLINE);
  if (style == FRAME_DOUBLE) {
    draw_rectangle(tk, x1 + 1, y1 + 1, x2 - 1, y2 - 1, FILL_OUTLINE);
  } else {
    for (i = 1; i <= 12; ++i) draw_rectangle(tk, x1 + i, y1 + i, x2 - i, y2 - i, FILL_OUTLINE);
  }

  x = title_x(x1, x2, (int)strlen(title));
  set_font(tk, FONT_10X11);
  if (style != FRAME_DOUBLE) invert_rectangle(tk, x1 + 2, y1 + 2, x2 - 2, y1 + 12);
  draw_text(tk, x, y1 + 2, title);
  invert_rectangle(tk, x1 + 2, y1 + 2, x2 - 2, y1 + 12);
  set_font(tk, FONT_10X11);
}

/* ---- Bars, message box, pane frame */

void draw_title_bar(struct toolkit *tk, const char *text) {
  set_rule(tk, RULE_TEXT);
  set_colour(tk, 1);
  set_font(tk, FONT_8X8);
  draw_text(tk, 0, 1, text);
  invert_rectangle(tk, 0, 0, 639, 9);
  draw_rectangle(tk, 0, 0, 639, 9, FILL_OUTLINE);
  set_font(tk, FONT_10X11);
}

void draw_key_bar(struct toolkit *tk, const char *labels) {
  int i;
  set_font(tk, FONT_8X8);
  set_colour(tk, 1);
  set_rule(tk, RULE_REPLACE);
  for (i = 0; i < 10; ++i)
    draw_rectangle(tk, key_box_x[i], 190, key_box_x[i] + 57, 199, FILL_SOLID);
  set_rule(tk, RULE_XOR);
  draw_text(tk, 39, 191, labels);
  set_font(tk, FONT_10X11);
}

void show_message(struct toolkit *tk, const char *text) {
  if (open_window(tk, SLOT_MESSAGE, FRAME_DOUBLE, 160, 60, 480, 120, "ERROR") != 0) return;
  draw_text(tk, 160 + 4 * (40 - (int)strlen(text)), 87, text);
  beep(tk);
  while (!key_waiting(tk)) {
  }
  close_window(tk, SLOT_MESSAGE);
}

void draw_pane_frame(struct toolkit *tk, int x1, int y1, int x2, int y2, const char *caption) {
  set_colour(tk, 1);
  set_font(tk, FONT_10X11);
  draw_rectangle(tk, x1, y1, x2, y2, FILL_OUTLINE);
  set_rule(tk, RULE_TEXT);
  draw_text(tk, x1 + 20, y1 - 5, caption);
}
