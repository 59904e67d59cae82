/* The palmtop settings form: a small field engine (text boxes, digit boxes, a check box, an OK
 * and a Cancel button, edited one after the other with Tab and Enter) and the settings screen
 * built on it, which edits palmdex.cfg.
 *
 *   field  kind       label                                 label at      value at    max line
 *   1-4    text box   "1)".."4)"                            (16, 50+20i)  (47, ..)    25  0-3
 *   5-8    text box   "5)".."8)"                            (320, ..)     (351, ..)   25  4-7
 *   9      digit box  "Min. chars per word:"                (16, 130)     (227, 130)   2  8
 *   10     check box  "Date in index word (use SPACEBAR)"   box (16, 148), label (36, 150) 9
 *
 * Keys: Tab and Enter go to the next field (Enter in the check box accepts the form), F10
 * accepts anywhere, F9 and Esc cancel anywhere; blank toggles the check box; Backspace deletes
 * the last character of a text box. */
#ifndef PALMTOP_CORE_SETTINGS_FORM_H
#define PALMTOP_CORE_SETTINGS_FORM_H

#include "palmtop/core/toolkit.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FIELD_TEXT_BOX 0
#define FIELD_DIGIT_BOX 1
#define FIELD_CHECK_BOX 3

#define FIELD_TEXT_SIZE 63 /* at most 62 characters and the terminator */
#define MAX_FORM_FIELDS 16

/* Shown when OK cannot save the settings file. */
#define SETTINGS_NOT_SAVED_MESSAGE "Settings not saved."

/* The viewer's key labels (90 characters), which the form puts back when it closes. */
#define VIEWER_KEY_LABELS \
  "Help   About   Quit           Konfig  View    Top   Bottom   PgUp    PgDn                 "

struct form_field {
  unsigned kind;
  int value_x;               /* x of the value's first character (check box: its label) */
  int y;                     /* top row of the field's text */
  unsigned max_length;       /* characters that may be typed (check box: label length) */
  unsigned current_length;   /* characters held */
  unsigned char edit_length; /* the length pdx_edit_field keeps while it runs */
  /* The value, zero-terminated; for a check box text[0] is the state, 1 set and 0 clear. */
  char text[FIELD_TEXT_SIZE];
};

/* The field records of one form, numbered from 1 (fields[0] unused). */
struct form {
  struct form_field fields[MAX_FORM_FIELDS + 1];
};

/* Draws the field's label and box and fills in its record. Text and digit boxes get a dotted box
 * for `length` characters and an empty text; for a check box, `length` is the initial state
 * (non-zero: set) and the box stands at (x, y - 2) with the label 20 pixels to its right.
 * Requires: 1 <= number <= MAX_FORM_FIELDS. */
void pdx_add_field(struct toolkit *tk, struct form *form, int number, unsigned kind, int x, int y,
                   int length, const char *label);
/* The field's text becomes `value` (cut to 62 characters); current and edit length become its
 * length. Nothing is drawn. */
void pdx_set_field_text(struct form *form, int number, const char *value);
const char *pdx_field_text(const struct form *form, int number);
/* The check box's state byte: 1 set, 0 clear. */
unsigned pdx_field_checked(const struct form *form, int number);
/* Lets the user edit one field until a key ends it; returns that key's key code. */
unsigned pdx_edit_field(struct toolkit *tk, struct form *form, int number);
/* Draws the buttons and the values of fields 1..count, then edits the fields in turn. Returns 1
 * for OK, 0 for Cancel. While a button is highlighted only Enter, Esc, F9, F10 and Tab act. */
int pdx_run_form(struct toolkit *tk, struct form *form, int count, int ok_x, int ok_y, int cancel_x,
                 int cancel_y);
/* The two buttons, 81 x 26 pixels with a triple outline and rounded corners. */
void pdx_draw_form_buttons(struct toolkit *tk, int ok_x, int ok_y, int cancel_x, int cancel_y);
/* The check box's cross in the 15 x 13 box whose upper-left corner is (x, y): colour 1 draws
 * it, colour 0 erases it. Leaves colour 1 and rule 0. */
void pdx_draw_check_mark(struct toolkit *tk, int x, int y, unsigned colour);
/* The settings screen: reads the ten lines of palmdex.cfg, runs the form, and on OK rewrites
 * the file. When the file cannot be saved, the message box SETTINGS_NOT_SAVED_MESSAGE shows
 * until a key (which it takes), and the form goes on from its first field with what was typed.
 * Restores the screen beneath and the viewer's key bar; leaves the text rule in force. Without
 * memory for its window the form does not run: nothing is drawn, no key is read, the file is
 * not touched. */
void pdx_settings_form(struct toolkit *tk);

#ifdef __cplusplus
}
#endif

#endif
