/* The settings form; see settings_form.h. */
#include "palmtop/core/settings_form.h"

#include <string.h>

#include "palmtop/core/keys.h"
#include "palmtop/core/settings.h"

/* Pixels from one character to the next; box widths, cursor positions and the check box's band are
   all multiples of it. */
#define CELL_WIDTH 10
/* Only an upper bound: a digit box also takes what lies below '0', such as blanks and signs.
   pdx_leading_number sorts that out on saving, and a text without a usable number becomes 3. */
#define LAST_DIGIT 0x39

/* The form's own key labels: "Cancel" over F9 and "OK" over F10. */
#define FORM_KEY_LABELS \
  "                                                             Cancel   OK                  "

struct settings_field_layout {
  unsigned kind;
  int x;
  int y;
  int length;
  const char *label;
};

static const struct settings_field_layout settings_fields[9] = {
    {FIELD_TEXT_BOX, 16, 50, 25, "1)"},
    {FIELD_TEXT_BOX, 16, 70, 25, "2)"},
    {FIELD_TEXT_BOX, 16, 90, 25, "3)"},
    {FIELD_TEXT_BOX, 16, 110, 25, "4)"},
    {FIELD_TEXT_BOX, 320, 50, 25, "5)"},
    {FIELD_TEXT_BOX, 320, 70, 25, "6)"},
    {FIELD_TEXT_BOX, 320, 90, 25, "7)"},
    {FIELD_TEXT_BOX, 320, 110, 25, "8)"},
    {FIELD_DIGIT_BOX, 16, 130, 2, "Min. chars per word:"},
};
/* Also the count handed to pdx_run_form, so it must stay the highest field number. */
#define DATE_FIELD 10
#define MIN_LENGTH_FIELD 9
#define DATE_LABEL "Date in index word (use SPACEBAR)"

#define OK_X 535
#define OK_Y 130
#define CANCEL_X 535
#define CANCEL_Y 160

/* Inverts the area inside the triple outline, which takes up offsets 0 to 2 from each edge. A
   second call on the same button takes the highlight off again, so callers must keep track of
   which button is inverted. */
static void highlight_button(struct toolkit *tk, int bx, int by) {
  pdx_invert_rectangle(tk, bx + 3, by + 3, bx + 77, by + 22);
}

static int is_enter(const struct toolkit *tk) {
  return tk->last_key_code == KEY_CODE_ENTER || tk->last_character == CHAR_ENTER;
}

/* Here value_x and max_length describe the label, so the inverted band covers the label and not
   the box. The edit length is left untouched at 0; only text[0] changes. */
static unsigned edit_check_box(struct toolkit *tk, struct form_field *field) {
  int x = field->value_x;
  int y = field->y;
  int band_x2 = x + CELL_WIDTH * (int)field->max_length;
  int band_y2 = y + 10;
  pdx_set_rule(tk, RULE_TEXT);
  pdx_text_cursor_off(tk);
  pdx_invert_rectangle(tk, x, y, band_x2, band_y2);
  for (;;) {
    unsigned c;
    unsigned code;
    pdx_read_key(tk);
    c = tk->last_character;
    code = tk->last_key_code;
    if (c == CHAR_TAB || c == CHAR_ESC || code == KEY_CODE_ENTER || code == KEY_CODE_F(9) ||
        code == KEY_CODE_F(10)) {
      /* The second inversion undoes the one made on entry, so the label looks normal once the
         field is left. */
      pdx_invert_rectangle(tk, x, y, band_x2, band_y2);
      break;
    }
    if (c == CHAR_BLANK) {
      int set = field->text[0] != 0;
      pdx_set_rule(tk, RULE_TEXT);
      /* The box begins 20 pixels left of the label: with the label at x 36 and y 150, the cross is
         drawn for the box at (16, 148). */
      pdx_draw_check_mark(tk, x - 20, y - 2, set ? 0 : 1);
      field->text[0] = (char)(set ? 0 : 1);
    }
  }
  pdx_text_cursor_off(tk);
  return tk->last_key_code;
}

/* Non-zero for the characters a text box takes from the keyboard (a digit box takes fewer). */
static int taken_by_box(unsigned kind, unsigned c) {
  /* Backspace, Tab, Enter and Esc have codes below the digits, so this test lets them through to
     the next one. */
  if (kind == FIELD_DIGIT_BOX && c > LAST_DIGIT) return 0;
  return (c >= 0x20 && c <= 0x7F) || c == CHAR_FUNCTION_KEY || c == CHAR_BACKSPACE ||
         c == CHAR_TAB || c == CHAR_ENTER || c == CHAR_ESC;
}

/* Edits at the end of the text only: n is both the length and the place of the next character. The
   result is left in text and edit_length, and the caller must copy the latter to current_length,
   where the next edit starts. */
static unsigned edit_text_box(struct toolkit *tk, struct form_field *field) {
  int x = field->value_x;
  int y = field->y;
  unsigned max = field->max_length;
  /* Never past the field's buffer, whatever length it was given. */
  unsigned n =
      field->current_length < FIELD_TEXT_SIZE - 1 ? field->current_length : FIELD_TEXT_SIZE - 1;
  pdx_set_rule(tk, RULE_TEXT);
  for (;;) {
    unsigned c;
    pdx_text_cursor_on(tk, x + CELL_WIDTH * (int)n - 2, y);
    /* Done on each round before waiting for a key, so text and length agree whichever key ends the
       loop. n is at most 62 and fits the byte. */
    field->edit_length = (unsigned char)n;
    field->text[n] = 0;
    do {
      pdx_read_key(tk);
      c = tk->last_character;
    } while (!taken_by_box(field->kind, c));
    /* Any function key ends the edit; pdx_run_form then tells them apart by key code and reopens
       the same field for those it has no use for. */
    if (c == CHAR_ESC || c == CHAR_ENTER || c == CHAR_TAB || c == CHAR_FUNCTION_KEY) break;
    if (c == CHAR_BACKSPACE) {
      if (n > 0) {
        pdx_draw_text(tk, x + CELL_WIDTH * ((int)n - 1), y, " ");
        --n;
      }
    } else if (n < max && n < FIELD_TEXT_SIZE - 1) {
      char shown[2];
      shown[0] = (char)c;
      shown[1] = 0;
      pdx_draw_text(tk, x + CELL_WIDTH * (int)n, y, shown);
      field->text[n] = (char)c;
      ++n;
    }
  }
  pdx_text_cursor_off(tk);
  return tk->last_key_code;
}

/* Clears the whole record, so a value must be set after this call, not before. */
void pdx_add_field(struct toolkit *tk, struct form *form, int number, unsigned kind, int x, int y,
                   int length, const char *label) {
  struct form_field *field = &form->fields[number];
  int label_length = (int)strlen(label);
  /* For "1)" at x 16 this gives 16 + 20 + 11 = 47, and for the 20 characters of "Min. chars per
     word:" 16 + 200 + 11 = 227. */
  int value_x = x + CELL_WIDTH * label_length + 11;
  pdx_set_font(tk, FONT_10X11);
  memset(field, 0, sizeof *field);
  if (kind == FIELD_CHECK_BOX) {
    pdx_draw_rectangle(tk, x, y - 2, x + 14, y + 10, FILL_OUTLINE);
    x += 20;
    value_x = x;
    field->text[0] = 0;
    if (length != 0) {
      pdx_draw_check_mark(tk, x - 20, y - 2, 1);
      field->text[0] = 1;
    }
  } else {
    pdx_set_line_style(tk, LINE_DOTTED);
  }
  pdx_draw_text(tk, x, y, label);
  field->kind = kind;
  field->value_x = value_x;
  field->y = y;
  /* For a check box this is the width in characters of the band that edit_check_box inverts. */
  field->max_length = (unsigned)(kind == FIELD_CHECK_BOX ? label_length : length);
  field->current_length = 0;
  field->edit_length = 0;
  if (kind != FIELD_CHECK_BOX) {
    /* One cell wider than the text, which leaves room for the cursor behind the last character.
       Field 1 spans x 44 to 308 and so ends before the second column at 320. */
    pdx_draw_rectangle(tk, value_x - 3, y - 2, value_x + CELL_WIDTH * (length + 1) + 1, y + 12,
                       FILL_OUTLINE);
    field->text[0] = 0;
  }
  pdx_set_line_style(tk, LINE_SOLID);
}

/* pdx_run_form draws the value when it starts, so the text has to be set before that. */
void pdx_set_field_text(struct form *form, int number, const char *value) {
  struct form_field *field = &form->fields[number];
  unsigned n = 0;
  while (n < FIELD_TEXT_SIZE - 1 && value[n] != 0) {
    field->text[n] = value[n];
    ++n;
  }
  field->text[n] = 0;
  field->current_length = n;
  field->edit_length = (unsigned char)n;
}

/* Points into the form itself: the text changes with further editing and lasts only as long as the
   form. */
const char *pdx_field_text(const struct form *form, int number) {
  return form->fields[number].text;
}

unsigned pdx_field_checked(const struct form *form, int number) {
  return (unsigned char)form->fields[number].text[0];
}

unsigned pdx_edit_field(struct toolkit *tk, struct form *form, int number) {
  struct form_field *field = &form->fields[number];
  if (field->kind == FIELD_CHECK_BOX) return edit_check_box(tk, field);
  return edit_text_box(tk, field);
}

/* OK is highlighted after the last field: Enter or F10 accept, Esc or F9 cancel, Tab goes on to
 * Cancel, any other key is passed over. Cancel highlighted: Enter, Esc or F9 cancel, F10
 * accepts, Tab returns to field 1. Returns 1 for OK, 0 for Cancel, -1 for back to field 1. */
static int run_buttons(struct toolkit *tk, int ok_x, int ok_y, int cancel_x, int cancel_y) {
  /* Expects OK to be inverted already by pdx_run_form. */
  for (;;) {
    pdx_read_key(tk);
    if (is_enter(tk) || tk->last_key_code == KEY_CODE_F(10)) return 1;
    if (tk->last_character == CHAR_ESC || tk->last_key_code == KEY_CODE_F(9)) return 0;
    if (tk->last_character != CHAR_TAB) continue;
    highlight_button(tk, ok_x, ok_y);
    highlight_button(tk, cancel_x, cancel_y);
    for (;;) {
      pdx_read_key(tk);
      if (is_enter(tk) || tk->last_character == CHAR_ESC || tk->last_key_code == KEY_CODE_F(9)) {
        return 0;
      }
      if (tk->last_key_code == KEY_CODE_F(10)) {
        /* Moves the highlight back to OK, so that acceptance ends with OK inverted on this path
           too; pdx_settings_form relies on that after a failed save. */
        highlight_button(tk, cancel_x, cancel_y);
        highlight_button(tk, ok_x, ok_y);
        return 1;
      }
      if (tk->last_character == CHAR_TAB) {
        /* OK lost its highlight when Tab moved on to Cancel, so both buttons are plain when field
           1 is edited again. */
        highlight_button(tk, cancel_x, cancel_y);
        return -1;
      }
    }
  }
}

/* Needs count of at least 1, since field 1 is edited without a check. */
int pdx_run_form(struct toolkit *tk, struct form *form, int count, int ok_x, int ok_y, int cancel_x,
                 int cancel_y) {
  int f;
  pdx_draw_form_buttons(tk, ok_x, ok_y, cancel_x, cancel_y);
  /* pdx_draw_form_buttons leaves RULE_REPLACE in force, so the text rule is set again before the
     values are drawn. */
  pdx_set_rule(tk, RULE_TEXT);
  for (f = 1; f <= count; ++f) {
    const struct form_field *field = &form->fields[f];
    /* A check box has current length 0, which keeps its state byte from being drawn as a
       character. */
    if (field->current_length > 0) pdx_draw_text(tk, field->value_x, field->y, field->text);
  }

  f = 1;
  for (;;) {
    unsigned code = pdx_edit_field(tk, form, f);
    struct form_field *field = &form->fields[f];
    field->current_length = field->edit_length;

    if (code == KEY_CODE_TAB || code == KEY_CODE_ENTER) {
      ++f;
      if (f > count) {
        int result;
        highlight_button(tk, ok_x, ok_y);
        /* Enter in the last field accepts at once; Tab leaves OK highlighted and waits for another
           key in run_buttons. */
        if (tk->last_character == CHAR_ENTER) return 1;
        result = run_buttons(tk, ok_x, ok_y, cancel_x, cancel_y);
        if (result >= 0) return result;
        f = 1;
        continue;
      }
    }
    if (tk->last_key_code == KEY_CODE_F(10)) {
      highlight_button(tk, ok_x, ok_y);
      return 1;
    }
    if (tk->last_key_code == KEY_CODE_F(9) || tk->last_character == CHAR_ESC) {
      highlight_button(tk, cancel_x, cancel_y);
      return 0;
    }
  }
}

void pdx_draw_form_buttons(struct toolkit *tk, int ok_x, int ok_y, int cancel_x, int cancel_y) {
  int bx[2];
  int by[2];
  int b;
  int i;
  bx[0] = ok_x;
  by[0] = ok_y;
  bx[1] = cancel_x;
  by[1] = cancel_y;
  for (b = 0; b < 2; ++b) {
    for (i = 0; i < 3; ++i) {
      pdx_draw_rectangle(tk, bx[b] + i, by[b] + i, bx[b] + 80 - i, by[b] + 25 - i, FILL_OUTLINE);
    }
    if (b == 0) {
      pdx_draw_text(tk, bx[b] + 29, by[b] + 8, "OK");
    } else {
      pdx_draw_text(tk, bx[b] + 11, by[b] + 8, "Cancel");
    }
  }
  /* Drawing the four corner points in colour 0 is what rounds the outer outline. */
  pdx_set_colour(tk, 0);
  pdx_set_rule(tk, RULE_REPLACE);
  for (b = 0; b < 2; ++b) {
    pdx_draw_point(tk, bx[b], by[b]);
    pdx_draw_point(tk, bx[b] + 80, by[b]);
    pdx_draw_point(tk, bx[b], by[b] + 25);
    pdx_draw_point(tk, bx[b] + 80, by[b] + 25);
  }
  pdx_set_colour(tk, 1);
}

/* The cross covers x + 1 to x + 13 and y + 1 to y + 11, inside the outline, so erasing it in
   colour 0 leaves the box whole. */
void pdx_draw_check_mark(struct toolkit *tk, int x, int y, unsigned colour) {
  pdx_set_colour(tk, colour);
  pdx_set_line_style(tk, LINE_SOLID);
  pdx_set_rule(tk, RULE_REPLACE);
  pdx_draw_point(tk, x + 1, y + 1);
  pdx_draw_line(tk, x + 2, y + 1, x + 12, y + 11);
  pdx_draw_point(tk, x + 13, y + 11);
  pdx_draw_point(tk, x + 1, y + 11);
  pdx_draw_line(tk, x + 2, y + 11, x + 12, y + 1);
  pdx_draw_point(tk, x + 13, y + 1);
  pdx_set_colour(tk, 1);
}

void pdx_settings_form(struct toolkit *tk) {
  struct form form;
  char value[SETTING_MAX_LENGTH + 1];
  const char *patterns[PATTERN_COUNT];
  int result;
  int f;
  memset(&form, 0, sizeof form);
  /* A form whose window cannot be had does not run: nothing is drawn, no key is taken. */
  if (pdx_open_window(tk, SLOT_SETTINGS, FRAME_DOUBLE, 5, 10, 630, 190, "Palmdex konfiguration") !=
      0)
    return;
  pdx_draw_key_bar(tk, FORM_KEY_LABELS);
  pdx_draw_text(tk, 16, 30, "Database directorys:");

  for (f = 1; f <= MIN_LENGTH_FIELD; ++f) {
    const struct settings_field_layout *layout = &settings_fields[f - 1];
    pdx_add_field(tk, &form, f, layout->kind, layout->x, layout->y, layout->length, layout->label);
  }
  /* Lines 0-7 pair with default kinds 0-3 (so that 4-7 default to empty), line 8 with kind 4. */
  for (f = 1; f <= MIN_LENGTH_FIELD; ++f) {
    int line = f - 1;
    pdx_read_setting(tk->services, line, line == 8 ? 4 : line % 4, value);
    pdx_set_field_text(&form, f, value);
  }
  pdx_read_setting(tk->services, 9, 5, value);
  pdx_add_field(tk, &form, DATE_FIELD, FIELD_CHECK_BOX, 16, 150, strcmp(value, "1") == 0 ? 1 : 0,
                DATE_LABEL);

  /* OK saves the file; a save that fails says so, and the form stays open with what was typed,
   * to be saved again or cancelled. */
  for (;;) {
    result = pdx_run_form(tk, &form, DATE_FIELD, OK_X, OK_Y, CANCEL_X, CANCEL_Y);
    if (result != 1) break;
    /* The pointers lead into the form's own buffers, which stay unchanged until the write below is
       done. */
    for (f = 1; f <= PATTERN_COUNT; ++f) patterns[f - 1] = pdx_field_text(&form, f);
    if (pdx_write_settings(tk->services, patterns, pdx_field_text(&form, MIN_LENGTH_FIELD),
                           pdx_field_checked(&form, DATE_FIELD) == 1) == SAVE_DONE)
      break;
    pdx_show_message(tk, SETTINGS_NOT_SAVED_MESSAGE);
    pdx_read_key(tk); /* the key that closes the message does nothing else */
    /* pdx_run_form returns 1 with OK inverted. Inverting it back here keeps the next highlight
       from switching it off instead of on. */
    highlight_button(tk, OK_X, OK_Y);
  }

  pdx_draw_key_bar(tk, VIEWER_KEY_LABELS);
  pdx_close_window(tk, SLOT_SETTINGS);
  pdx_set_rule(tk, RULE_TEXT);
}
