/* What the viewer keeps for the whole run, passed explicitly to the panes and the key loop. */
#ifndef PALMTOP_CORE_VIEWER_STATE_H
#define PALMTOP_CORE_VIEWER_STATE_H

#include "palmtop/core/lookup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The three views, cycled by F6: Detail -> Overview -> Split -> Detail. */
#define VIEW_OVERVIEW 1
#define VIEW_SPLIT 2
#define VIEW_DETAIL 3

/* The most characters a search text holds. */
#define SEARCH_TEXT_MAX 18

/* The rows of the word list and the lines of the text pane, as many as the panes draw. */
#define SHOWN_ROWS 9
#define SHOWN_TEXT_LINES 17

/* A padded text on the screen: `cells` from its left may hold more than blanks of `colour`; its
 * other cells, up to its width, are blanks of that colour. Unknown until drawn. */
struct shown_text {
  unsigned char known;
  unsigned char colour;
  unsigned char cells;
};

/* A word-list row on the screen: the position drawn there and how (its details were drawn for
 * the view in force). */
#define ROW_UNKNOWN 0
#define ROW_BLANK 1
#define ROW_WORD 2
#define ROW_CURRENT 3

struct shown_row {
  int kind;
  long position;
};

/* What the panes show, so that a key redraws only what changed. What a pane shows follows from
 * the position it is drawn for: the viewer's files are read through the handles it opened, whose
 * contents stay what they were for as long as it holds them. */
struct shown_panes {
  int frames_view; /* the view the right side is cleared and framed for; 0 while it is not */
  int search_known;
  char search_text[SEARCH_TEXT_MAX + 1];
  struct shown_text search_line;
  struct shown_row rows[SHOWN_ROWS];
  struct shown_text details[SHOWN_ROWS][2];
  int info_known; /* the record info was drawn for info_block (or for no record: info_present 0) */
  int info_present;
  unsigned long info_block;
  struct shown_text info[3];
  int text_known; /* the text pane was drawn for the entry of text_block, text_word */
  int text_present;
  unsigned long text_block;
  unsigned long text_word;
  struct shown_text text[SHOWN_TEXT_LINES];
};

struct viewer_state {
  struct palmtop_file *word_index;  /* palmdex.ydb, opened and closed by pdx_run_viewer */
  struct palmtop_file *record_text; /* palmdex.xdb */
  struct pdx_reader index_reader;   /* the lookup's reads of word_index */
  struct pdx_reader text_reader;    /* and of record_text */
  long last_position;    /* entry count - 1, taken once at the start; -1 for an empty index */
  long current_position; /* 0..last_position (0 also for an empty index) */
  char search_text[SEARCH_TEXT_MAX + 1]; /* as searched: folded, a..z upper-cased */
  int view;
  int quit;
  struct shown_panes shown;
};

/* An empty state: no files, an empty index, the Detail view. */
void pdx_init_viewer_state(struct viewer_state *state);

/* Non-zero when `position` names an entry of the index; an empty index has none. */
int pdx_entry_exists(const struct viewer_state *state, long position);

#ifdef __cplusplus
}
#endif

#endif
