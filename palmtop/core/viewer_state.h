/* What the viewer keeps for the whole run, passed explicitly to the panes and the key loop. */
#ifndef PALMTOP_CORE_VIEWER_STATE_H
#define PALMTOP_CORE_VIEWER_STATE_H

#include "palmtop/core/files.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The three views, cycled by F6: Detail -> Overview -> Split -> Detail. */
#define VIEW_OVERVIEW 1
#define VIEW_SPLIT 2
#define VIEW_DETAIL 3

/* The most characters a search text holds. */
#define SEARCH_TEXT_MAX 18

struct viewer_state {
  struct palmtop_file *word_index;  /* palmdex.ydb, opened and closed by run_viewer */
  struct palmtop_file *record_text; /* palmdex.xdb */
  long last_position;    /* entry count - 1, taken once at the start; -1 for an empty index */
  long current_position; /* 0..last_position (0 also for an empty index) */
  char search_text[SEARCH_TEXT_MAX + 1]; /* as searched: folded, a..z upper-cased */
  int view;
  int quit;
};

/* An empty state: no files, an empty index, the Detail view. */
void init_viewer_state(struct viewer_state *state);

/* Non-zero when `position` names an entry of the index; an empty index has none. */
int entry_exists(const struct viewer_state *state, long position);

#ifdef __cplusplus
}
#endif

#endif
