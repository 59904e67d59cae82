/* The panes of the browser screen, drawn for the current position of a viewer_state:
 *
 *   left column (all views)                 right side, by view
 *   search line      (7, 16)  10 x 11 font  Overview  frame (192,75)-(637,187): row details
 *   record info      (7, 36) application,   Split     frame (192,12)-(637,75): text, 6 lines;
 *                    (7, 48) file,                    frame (192,75)-(637,187): row details
 *                    (7, 60) title, 8 x 8   Detail    frame (192,12)-(637,187): text, 17 lines
 *   word list        nine rows at (7, 79 + 12k), the current row (the fifth) light on dark
 *
 * Every pane reads what it shows straight from the two index files; nothing of them is cached.
 * What the panes last drew is remembered in the state (struct shown_panes), so that a pane is
 * drawn again only where it changes: a word-list row when its position or highlight changes,
 * the record info when the current record does, the text pane when the current entry does, the
 * search line when its text does; and a padded text draws blanks only over cells that may hold
 * more than blanks. The screen is the same as if everything were drawn afresh. All pane text is
 * drawn under the text rule (8), which the key loop keeps in force, so a drawn blank erases the
 * cell beneath. Each function leaves the 10 x 11 font selected and colour 1. */
#ifndef PALMTOP_CORE_PANES_H
#define PALMTOP_CORE_PANES_H

#include "palmtop/core/toolkit.h"
#include "palmtop/core/viewer_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The left column: its x, the search line (SEARCH_LINE_WIDTH + 1 cells of the 10 x 11 font,
 * which hold the longest search text) and the top row and row height of the word list. */
#define LEFT_COLUMN_X 7
#define SEARCH_LINE_Y 16
#define SEARCH_LINE_WIDTH 17
#define WORD_LIST_Y 79
#define WORD_LIST_ROW_HEIGHT 12

/* Back distance, bytes read and last line number of the text pane in Split and Detail. */
#define SPLIT_BACK_DISTANCE 50
#define SPLIT_BYTES 300
#define SPLIT_LAST_LINE 5
#define DETAIL_BACK_DISTANCE 200
#define DETAIL_BYTES 623
#define DETAIL_LAST_LINE 16

/* Titles are cut to this many characters where the panes show them. */
#define SHOWN_TITLE_LENGTH 18

/* The palmtop's name of an application code: "Appointment", "Phone book", "Notetaker " (with
 * its blank), "Database", or " " for any other byte. */
const char *pdx_palmtop_application_name(char code);

/* pdx_set_font(font); width + 1 blanks at (x, y), which clear the cells; the text; pdx_set_font
 * 0A0Bh. Requires: width <= 78. */
void pdx_draw_padded_text(struct toolkit *tk, int x, int y, const char *text, int width,
                          unsigned font);
/* Forgets what the panes show: each is drawn whole the next time (the frames of the right side
 * are kept). */
void pdx_forget_shown_panes(struct viewer_state *state);
/* The screen beneath the panes is blank (just after the screen set-up): the search line and the
 * right side's texts need no clearing where nothing is drawn yet. */
void pdx_panes_on_blank_screen(struct viewer_state *state);
/* The record info's three lines (application, file, title) with the given texts: the labels of
 * the start screen. */
void pdx_draw_info_labels(struct toolkit *tk, struct viewer_state *state, const char *application,
                          const char *file, const char *title);
/* Shows the search text as it stands on the search line. */
void pdx_draw_search_text(struct toolkit *tk, struct viewer_state *state);
/* Puts the search form of the current word into the search text; empty when the index has no
 * current word. */
void pdx_take_search_form(struct viewer_state *state);
/* The nine rows current - 4 .. current + 4; positions outside the index are blank rows. */
void pdx_draw_word_list(struct toolkit *tk, struct viewer_state *state);
/* The title (cut to 18) and the application name beside word-list row `row` at `y`, in the
 * colour in force; blank cells when `present` is 0. Nothing in the Detail view. */
void pdx_draw_row_details(struct toolkit *tk, struct viewer_state *state, int row, long position,
                          int present, int y);
/* Application name, file name and title of the current record, in the 8 x 8 font; cleared where
 * there is no record to read. */
void pdx_draw_record_info(struct toolkit *tk, struct viewer_state *state);
/* The text around the current word: 6 lines in Split, 17 in Detail, nothing in Overview. */
void pdx_draw_record_text(struct toolkit *tk, struct viewer_state *state);
/* Unless the right side is cleared and framed for the view already: returns 0 when a key waits,
 * else clears it (one rectangle over the cells of (192, 11)-(639, 189)), draws the frames of the
 * view and returns 1. */
int pdx_draw_view_side(struct toolkit *tk, struct viewer_state *state);
/* The right side for the view, word list, record info and record text. */
void pdx_draw_panes(struct toolkit *tk, struct viewer_state *state);
/* As pdx_draw_panes, each part only while no key is waiting. */
void pdx_draw_panes_unless_key_waiting(struct toolkit *tk, struct viewer_state *state);
/* pdx_take_search_form; then, unless a key waits, the search line and
 * pdx_draw_panes_unless_key_waiting. */
void pdx_full_redraw(struct toolkit *tk, struct viewer_state *state);
/* The pane frames of the right side of `view`. */
void pdx_draw_view_frames(struct toolkit *tk, int view);

#ifdef __cplusplus
}
#endif

#endif
