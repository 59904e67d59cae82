/* The panes; see panes.h. */
#include "palmtop/core/panes.h"

#include <string.h>

#include "palmtop/core/lookup.h"
#include "palmtop/core/text_lines.h"
#include "shared/browser_constants.h"

#define APPLICATION_Y 36
#define FILE_Y 48
#define TITLE_Y 60
#define INFO_WIDTH 19

#define ROWS_ABOVE (PALMDEX_WORD_LIST_ROWS / 2)

#define DETAIL_TITLE_X 196
#define DETAIL_NAME_X 421
#define DETAIL_WIDTH 19

#define TEXT_X 196
#define TEXT_Y 16
#define TEXT_LINE_HEIGHT 10
#define TEXT_WIDTH 54

#define MAX_PADDED_WIDTH 78

void init_viewer_state(struct viewer_state *state) {
  memset(state, 0, sizeof *state);
  state->last_position = -1;
  state->view = VIEW_DETAIL;
}

int entry_exists(const struct viewer_state *state, long position) {
  return position >= 0 && position <= state->last_position;
}

const char *palmtop_application_name(char code) {
  switch (code) {
    case '0': return "Appointment";
    case '1': return "Phone book";
    case '2': return "Notetaker ";
    case '3': return "Database";
    default: return " ";
  }
}

/* The header of the record behind `position`; 0 when the entry or its header cannot be read. */
static int header_at(const struct viewer_state *state, long position, struct block_header *header) {
  struct index_entry entry;
  if (!entry_exists(state, position)) return 0;
  if (!read_entry(state->word_index, position, &entry)) return 0;
  return read_block_header(state->record_text, entry.block_offset, header);
}

static void cut_title(char *title) {
  if (strlen(title) > SHOWN_TITLE_LENGTH) title[SHOWN_TITLE_LENGTH] = 0;
}

void draw_padded_text(struct toolkit *tk, int x, int y, const char *text, int width,
                      unsigned font) {
  char blanks[MAX_PADDED_WIDTH + 2];
  if (width > MAX_PADDED_WIDTH) width = MAX_PADDED_WIDTH;
  memset(blanks, ' ', (unsigned)width + 1);
  blanks[width + 1] = 0;
  set_font(tk, font);
  draw_text(tk, x, y, blanks);
  draw_text(tk, x, y, text);
  set_font(tk, FONT_10X11);
}

void draw_search_text(struct toolkit *tk, const struct viewer_state *state) {
  draw_padded_text(tk, LEFT_COLUMN_X, SEARCH_LINE_Y, state->search_text, SEARCH_LINE_WIDTH,
                   FONT_10X11);
}

void draw_search_line(struct toolkit *tk, struct viewer_state *state) {
  state->search_text[0] = 0;
  if (entry_exists(state, state->current_position)) {
    search_form(state->word_index, state->current_position, state->search_text);
  }
  draw_search_text(tk, state);
}

void draw_word_list(struct toolkit *tk, const struct viewer_state *state) {
  int k;
  for (k = 0; k < PALMDEX_WORD_LIST_ROWS; ++k) {
    long position = state->current_position - ROWS_ABOVE + k;
    int y = WORD_LIST_Y + WORD_LIST_ROW_HEIGHT * k;
    char word[WORD_SIZE + 1];
    int present = entry_exists(state, position) && read_word(state->word_index, position, word);
    if (!present) {
      /* Outside the index (or unreadable): a blank row. */
      draw_text(tk, LEFT_COLUMN_X, y, "                  ");
      draw_row_details(tk, state, position, 0, y);
    } else if (position == state->current_position) {
      set_colour(tk, 0);
      draw_text(tk, LEFT_COLUMN_X, y, word);
      draw_row_details(tk, state, position, 1, y);
      set_colour(tk, 1);
    } else {
      draw_text(tk, LEFT_COLUMN_X, y, word);
      draw_row_details(tk, state, position, 1, y);
    }
  }
}

void draw_row_details(struct toolkit *tk, const struct viewer_state *state, long position,
                      int present, int y) {
  struct block_header header;
  const char *title = "";
  const char *name = "";
  if (state->view == VIEW_DETAIL) return;
  if (present && header_at(state, position, &header)) {
    cut_title(header.title);
    title = header.title;
    name = palmtop_application_name(header.application_code);
  }
  draw_padded_text(tk, DETAIL_TITLE_X, y, title, DETAIL_WIDTH, FONT_10X11);
  draw_padded_text(tk, DETAIL_NAME_X, y, name, DETAIL_WIDTH, FONT_10X11);
}

void draw_record_info(struct toolkit *tk, const struct viewer_state *state) {
  struct block_header header;
  const char *title = "";
  const char *name = "";
  const char *file_name = "";
  if (header_at(state, state->current_position, &header)) {
    cut_title(header.title);
    title = header.title;
    name = palmtop_application_name(header.application_code);
    file_name = header.file_name;
  }
  draw_padded_text(tk, LEFT_COLUMN_X, TITLE_Y, title, INFO_WIDTH, FONT_8X8);
  draw_padded_text(tk, LEFT_COLUMN_X, APPLICATION_Y, name, INFO_WIDTH, FONT_8X8);
  draw_padded_text(tk, LEFT_COLUMN_X, FILE_Y, file_name, INFO_WIDTH, FONT_8X8);
}

static void draw_text_lines(struct toolkit *tk, const struct text_lines *lines) {
  int t;
  for (t = 0; t < lines->count; ++t) {
    draw_padded_text(tk, TEXT_X, TEXT_Y + TEXT_LINE_HEIGHT * t, lines->line[t], TEXT_WIDTH,
                     FONT_8X8);
  }
}

void draw_record_text(struct toolkit *tk, const struct viewer_state *state) {
  char buffer[DETAIL_BYTES];
  struct text_lines lines;
  int split;
  unsigned long back_distance;
  unsigned bytes_to_read;
  int last_line;
  struct index_entry entry;
  unsigned long start;
  unsigned n;
  if (state->view == VIEW_OVERVIEW) return;
  split = state->view == VIEW_SPLIT;
  back_distance = split ? SPLIT_BACK_DISTANCE : DETAIL_BACK_DISTANCE;
  bytes_to_read = split ? SPLIT_BYTES : DETAIL_BYTES;
  last_line = split ? SPLIT_LAST_LINE : DETAIL_LAST_LINE;

  if (!entry_exists(state, state->current_position) ||
      !read_entry(state->word_index, state->current_position, &entry)) {
    record_text_lines(buffer, 0, 0L, last_line, &lines);
    draw_text_lines(tk, &lines);
    return;
  }
  start = excerpt_start(entry.block_offset, entry.word_offset, back_distance);
  /* One read of at most the view's number of bytes; whatever the file gives is shown. */
  n = read_some_at(state->record_text, start, buffer, bytes_to_read);
  record_text_lines(buffer, n,
                    entry.word_offset >= start ? (long)(entry.word_offset - start)
                                               : -(long)(start - entry.word_offset),
                    last_line, &lines);
  draw_text_lines(tk, &lines);
}

void draw_panes_unless_key_waiting(struct toolkit *tk, const struct viewer_state *state) {
  if (key_waiting(tk)) return;
  draw_word_list(tk, state);
  if (key_waiting(tk)) return;
  draw_record_info(tk, state);
  if (key_waiting(tk)) return;
  draw_record_text(tk, state);
}

void full_redraw(struct toolkit *tk, struct viewer_state *state) {
  draw_search_line(tk, state);
  draw_panes_unless_key_waiting(tk, state);
}

void draw_view_frames(struct toolkit *tk, int view) {
  switch (view) {
    case VIEW_OVERVIEW: draw_pane_frame(tk, 192, 75, 637, 187, ""); break;
    case VIEW_SPLIT:
      draw_pane_frame(tk, 192, 12, 637, 75, "");
      draw_pane_frame(tk, 192, 75, 637, 187, "");
      break;
    default: draw_pane_frame(tk, 192, 12, 637, 187, ""); break;
  }
}
