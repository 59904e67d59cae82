/* The panes; see panes.h. */
#include "palmtop/core/panes.h"

#include <string.h>

#include "palmtop/core/lookup.h"
#include "palmtop/core/text_lines.h"
#include "shared/browser_constants.h"
#include "shared/database_kinds.h"

/* Draws the browser's panes for the current position, repainting just what differs from the record
   of the screen kept in state->shown. A pane compares what it is to show with that record and
   leaves matching parts alone; otherwise it reads the index files, draws, and updates the record.
   Padded texts go through draw_slot_text, which blanks the cells an earlier text leaves over. The
   right side has to be cleared and framed for the view before its texts are drawn. Drawing over a
   pane by other means makes the record wrong until pdx_forget_shown_panes is called. */
#define APPLICATION_Y 36
#define FILE_Y 48
#define TITLE_Y 60
#define INFO_WIDTH 19

#define ROWS_ABOVE (PALMDEX_WORD_LIST_ROWS / 2)

/* Widths count one cell less than is cleared: 19 means 20 cells of 10 pixels, so a title ends at x
   395, before the name at 421, and the name ends at 620, inside the frame at 637. */
#define DETAIL_TITLE_X 196
#define DETAIL_NAME_X 421
#define DETAIL_WIDTH 19

/* In Detail the 17th line starts at y 16 + 160 = 176 and its 8-pixel cells end at 183, above the
   frame's edge at 187. Across, 55 cells of 8 pixels end at x 635. */
#define TEXT_X 196
#define TEXT_Y 16
#define TEXT_LINE_HEIGHT 10
#define TEXT_WIDTH 54

/* With 78, the buffers of MAX_PADDED_WIDTH + 2 characters hold 79 blanks and the closing zero. */
#define MAX_PADDED_WIDTH 78

void pdx_init_viewer_state(struct viewer_state *state) {
  memset(state, 0, sizeof *state);
  /* A last position of -1 makes pdx_entry_exists refuse every position, 0 included, until an index
     is counted. */
  state->last_position = -1;
  state->view = VIEW_DETAIL;
}

/* Zeroed slots are not known, so their next drawing covers the full width. frames_view survives
   because losing it could make pdx_draw_view_side clear the right side again. */
void pdx_forget_shown_panes(struct viewer_state *state) {
  int frames_view = state->shown.frames_view;
  memset(&state->shown, 0, sizeof state->shown);
  state->shown.frames_view = frames_view;
}

/* The right side has just been cleared: every text there is blank. */
static void right_side_cleared(struct viewer_state *state) {
  struct shown_panes *shown = &state->shown;
  int k;
  for (k = 0; k < SHOWN_ROWS; ++k) {
    /* The words lie in the left column and are not cleared, but their rows must be drawn again
       because the title and name beside them are gone. */
    shown->rows[k].kind = ROW_UNKNOWN;
    shown->details[k][0].known = shown->details[k][1].known = 1;
    /* A cleared cell looks like a blank drawn in colour 1, so a text in that colour needs no
       padding here, while the highlighted row, in colour 0, still fills its full width. */
    shown->details[k][0].colour = shown->details[k][1].colour = 1;
    shown->details[k][0].cells = shown->details[k][1].cells = 0;
  }
  for (k = 0; k < SHOWN_TEXT_LINES; ++k) {
    shown->text[k].known = 1;
    shown->text[k].colour = 1;
    shown->text[k].cells = 0;
  }
  shown->text_known = 0;
}

void pdx_panes_on_blank_screen(struct viewer_state *state) {
  pdx_forget_shown_panes(state);
  state->shown.search_line.known = 1;
  state->shown.search_line.colour = 1;
  right_side_cleared(state);
}

/* last_position is itself a valid position. The signed type lets callers pass positions before the
   first entry, as the word list does near the start of the index. */
int pdx_entry_exists(const struct viewer_state *state, long position) {
  return position >= 0 && position <= state->last_position;
}

static const struct palmdex_database_kind database_kinds[PALMDEX_DATABASE_KIND_COUNT] =
    PALMDEX_DATABASE_KINDS;

const char *pdx_palmtop_application_name(char code) {
  unsigned i;
  for (i = 0; i < PALMDEX_DATABASE_KIND_COUNT; ++i) {
    if (database_kinds[i].application_code == code) return database_kinds[i].palmtop_name;
  }
  return PALMDEX_UNKNOWN_PALMTOP_NAME;
}

/* The header of the record behind `position`; 0 when the entry or its header cannot be read. */
static int header_at(const struct viewer_state *state, long position, struct block_header *header) {
  /* Two steps: the entry gives the block offset in the text file, and the block header is read
     from there. */
  struct index_entry entry;
  if (!pdx_entry_exists(state, position)) return 0;
  if (!pdx_read_entry(&state->index_reader, position, &entry)) return 0;
  return pdx_read_block_header(&state->text_reader, entry.block_offset, header);
}

static void cut_title(char *title) {
  if (strlen(title) > SHOWN_TITLE_LENGTH) title[SHOWN_TITLE_LENGTH] = 0;
}

/* As pdx_draw_padded_text leaves the screen, drawn as one text: `text` and as many blanks after it
 * as cover what `slot` says may be more than blank there; then `slot` holds what is shown. The
 * font is left selected. */
static void draw_slot_text(struct toolkit *tk, struct shown_text *slot, int x, int y,
                           const char *text, int width, unsigned font) {
  char padded[MAX_PADDED_WIDTH + 2];
  unsigned length = (unsigned)strlen(text);
  unsigned colour = tk->state.colour != 0;
  unsigned covered = (unsigned)width + 1;
  if (width > MAX_PADDED_WIDTH) width = MAX_PADDED_WIDTH;
  /* In the same colour just the cells in use can differ from blank: after a 10-character text, a
     4-character one is drawn with 6 blanks, and a 12-character one with none. An unknown slot or a
     change of colour needs all width + 1 cells, since blanks carry the background of their colour. */
  if (slot->known && slot->colour == colour) covered = slot->cells;
  if (tk->state.font != font) pdx_set_font(tk, font);
  if (length >= covered) {
    pdx_draw_text(tk, x, y, text);
  } else {
    memcpy(padded, text, length);
    memset(padded + length, ' ', covered - length);
    padded[covered] = 0;
    pdx_draw_text(tk, x, y, padded);
  }
  slot->known = 1;
  slot->colour = (unsigned char)colour;
  slot->cells = (unsigned char)(length < (unsigned)width + 1 ? length : (unsigned)width + 1);
}

/* This bypasses the slots in state->shown, so a text put over a pane this way is unknown to
   draw_slot_text. */
void pdx_draw_padded_text(struct toolkit *tk, int x, int y, const char *text, int width,
                          unsigned font) {
  char blanks[MAX_PADDED_WIDTH + 2];
  if (width > MAX_PADDED_WIDTH) width = MAX_PADDED_WIDTH;
  memset(blanks, ' ', (unsigned)width + 1);
  blanks[width + 1] = 0;
  pdx_set_font(tk, font);
  pdx_draw_text(tk, x, y, blanks);
  pdx_draw_text(tk, x, y, text);
  pdx_set_font(tk, FONT_10X11);
}

void pdx_draw_search_text(struct toolkit *tk, struct viewer_state *state) {
  struct shown_panes *shown = &state->shown;
  if (shown->search_known && strcmp(shown->search_text, state->search_text) == 0) return;
  draw_slot_text(tk, &shown->search_line, LEFT_COLUMN_X, SEARCH_LINE_Y, state->search_text,
                 SEARCH_LINE_WIDTH, FONT_10X11);
  strcpy(shown->search_text, state->search_text);
  shown->search_known = 1;
}

/* Changes the text alone; the search line follows at the next pdx_draw_search_text, which compares
   it with what was drawn. */
void pdx_take_search_form(struct viewer_state *state) {
  state->search_text[0] = 0;
  if (pdx_entry_exists(state, state->current_position)) {
    pdx_search_form(&state->index_reader, state->current_position, state->search_text);
  }
}

void pdx_draw_word_list(struct toolkit *tk, struct viewer_state *state) {
  int k;
  for (k = 0; k < PALMDEX_WORD_LIST_ROWS; ++k) {
    /* The current entry is thus in row 4. With current position 2, rows 0 and 1 stand for -2 and
       -1 and stay blank, and row 2 shows entry 0. */
    long position = state->current_position - ROWS_ABOVE + k;
    int y = WORD_LIST_Y + WORD_LIST_ROW_HEIGHT * k;
    struct shown_row *shown = &state->shown.rows[k];
    char word[PALMDEX_WORD_SIZE + 1];
    int present;
    int kind = !pdx_entry_exists(state, position)    ? ROW_BLANK
               : position == state->current_position ? ROW_CURRENT
                                                     : ROW_WORD;
    /* The same position drawn the same way shows the same row. */
    if (shown->kind == kind && (kind == ROW_BLANK || shown->position == position)) continue;
    present = kind != ROW_BLANK && pdx_read_word(&state->index_reader, position, word);
    if (!present) {
      /* Outside the index (or unreadable): a blank row. */
      pdx_draw_text(tk, LEFT_COLUMN_X, y, "                  ");
      pdx_draw_row_details(tk, state, k, position, 0, y);
    } else if (kind == ROW_CURRENT) {
      /* Colour 0 stays in force through the details, so that title and name are highlighted with
         the word; colour 1 must be back before the next row. */
      pdx_set_colour(tk, 0);
      pdx_draw_text(tk, LEFT_COLUMN_X, y, word);
      pdx_draw_row_details(tk, state, k, position, 1, y);
      pdx_set_colour(tk, 1);
    } else {
      pdx_draw_text(tk, LEFT_COLUMN_X, y, word);
      pdx_draw_row_details(tk, state, k, position, 1, y);
    }
    /* A word that could not be read is also recorded under its kind and position, so its blank row
       is not tried again until one of them changes. */
    shown->kind = kind;
    shown->position = position;
  }
  if (tk->state.font != FONT_10X11) pdx_set_font(tk, FONT_10X11);
}

void pdx_draw_row_details(struct toolkit *tk, struct viewer_state *state, int row, long position,
                          int present, int y) {
  struct block_header header;
  const char *title = "";
  const char *name = "";
  if (state->view == VIEW_DETAIL) return;
  if (present && header_at(state, position, &header)) {
    /* title points into the local header, which has to live until both texts are drawn. An
       unreadable header leaves both texts empty, which blanks the cells. */
    cut_title(header.title);
    title = header.title;
    name = pdx_palmtop_application_name(header.application_code);
  }
  draw_slot_text(tk, &state->shown.details[row][0], DETAIL_TITLE_X, y, title, DETAIL_WIDTH,
                 FONT_10X11);
  draw_slot_text(tk, &state->shown.details[row][1], DETAIL_NAME_X, y, name, DETAIL_WIDTH,
                 FONT_10X11);
}

void pdx_draw_info_labels(struct toolkit *tk, struct viewer_state *state, const char *application,
                          const char *file, const char *title) {
  /* The labels share the record info's slots, so a shorter text drawn there later also blanks the
     rest of a longer label. */
  struct shown_text *info = state->shown.info;
  draw_slot_text(tk, &info[0], LEFT_COLUMN_X, APPLICATION_Y, application, INFO_WIDTH, FONT_8X8);
  draw_slot_text(tk, &info[1], LEFT_COLUMN_X, FILE_Y, file, INFO_WIDTH, FONT_8X8);
  draw_slot_text(tk, &info[2], LEFT_COLUMN_X, TITLE_Y, title, INFO_WIDTH, FONT_8X8);
  pdx_set_font(tk, FONT_10X11);
}

void pdx_draw_record_info(struct toolkit *tk, struct viewer_state *state) {
  struct shown_panes *shown = &state->shown;
  struct block_header header;
  struct index_entry entry;
  const char *title = "";
  const char *name = "";
  const char *file_name = "";
  int present = pdx_entry_exists(state, state->current_position) &&
                pdx_read_entry(&state->index_reader, state->current_position, &entry);
  /* The same record shows the same info. */
  if (shown->info_known && shown->info_present == present &&
      (!present || shown->info_block == entry.block_offset))
    return;
  if (present && pdx_read_block_header(&state->text_reader, entry.block_offset, &header)) {
    cut_title(header.title);
    title = header.title;
    name = pdx_palmtop_application_name(header.application_code);
    file_name = header.file_name;
  }
  /* Title, application, file: the order the panes have always drawn them in. */
  draw_slot_text(tk, &shown->info[2], LEFT_COLUMN_X, TITLE_Y, title, INFO_WIDTH, FONT_8X8);
  draw_slot_text(tk, &shown->info[0], LEFT_COLUMN_X, APPLICATION_Y, name, INFO_WIDTH, FONT_8X8);
  draw_slot_text(tk, &shown->info[1], LEFT_COLUMN_X, FILE_Y, file_name, INFO_WIDTH, FONT_8X8);
  pdx_set_font(tk, FONT_10X11);
  shown->info_known = 1;
  shown->info_present = present;
  shown->info_block = present ? entry.block_offset : 0;
}

static void draw_text_lines(struct toolkit *tk, struct viewer_state *state,
                            const struct text_lines *lines) {
  int t;
  for (t = 0; t < lines->count; ++t) {
    draw_slot_text(tk, &state->shown.text[t], TEXT_X, TEXT_Y + TEXT_LINE_HEIGHT * t, lines->line[t],
                   TEXT_WIDTH, FONT_8X8);
  }
  pdx_set_font(tk, FONT_10X11);
}

void pdx_draw_record_text(struct toolkit *tk, struct viewer_state *state) {
  char buffer[DETAIL_BYTES];
  struct text_lines lines;
  int split;
  unsigned long back_distance;
  unsigned bytes_to_read;
  int last_line;
  struct index_entry entry;
  unsigned long start;
  unsigned n;
  struct shown_panes *shown = &state->shown;
  int present;
  /* Overview has no text pane, and its rows occupy that area. */
  if (state->view == VIEW_OVERVIEW) return;
  split = state->view == VIEW_SPLIT;
  back_distance = split ? SPLIT_BACK_DISTANCE : DETAIL_BACK_DISTANCE;
  bytes_to_read = split ? SPLIT_BYTES : DETAIL_BYTES;
  last_line = split ? SPLIT_LAST_LINE : DETAIL_LAST_LINE;

  present = pdx_entry_exists(state, state->current_position) &&
            pdx_read_entry(&state->index_reader, state->current_position, &entry);
  /* The same entry shows the same text (in the view it was drawn for: the right side is cleared
   * when the view changes). */
  if (shown->text_known && shown->text_present == present &&
      (!present ||
       (shown->text_block == entry.block_offset && shown->text_word == entry.word_offset)))
    return;
  /* The key is stored before the text is read, so a failed read shows as an empty text and is not
     repeated for the same entry. */
  shown->text_known = 1;
  shown->text_present = present;
  shown->text_block = present ? entry.block_offset : 0;
  shown->text_word = present ? entry.word_offset : 0;
  if (!present) {
    /* A length of 0 gives the pane's lines without any record text, which clears what the previous
       entry left. */
    pdx_record_text_lines(buffer, 0, 0L, last_line, &lines);
    draw_text_lines(tk, state, &lines);
    return;
  }
  start = pdx_excerpt_start(entry.block_offset, entry.word_offset, back_distance);
  /* One read of at most the view's number of bytes; whatever the file gives is shown. */
  n = pdx_read_some_at(state->record_text, start, buffer, bytes_to_read);
  pdx_record_text_lines(buffer, n,
                        entry.word_offset >= start ? (long)(entry.word_offset - start)
                                                   : -(long)(start - entry.word_offset),
                        last_line, &lines);
  draw_text_lines(tk, state, &lines);
}

static void clear_view_side(struct toolkit *tk, struct viewer_state *state) {
  /* The right side's cells of the 10 x 11 font, from (192, 11) to the screen's edge and the
   * row above the key bar, cleared. */
  pdx_set_rule(tk, RULE_REPLACE);
  /* Under the replace rule, colour 0 clears the pixels. Colour 1 and the text rule are restored
     because the panes draw without setting them. */
  pdx_set_colour(tk, 0);
  pdx_draw_rectangle(tk, 192, 11, 639, 189, FILL_SOLID);
  pdx_set_colour(tk, 1);
  pdx_set_rule(tk, RULE_TEXT);
  right_side_cleared(state);
  pdx_draw_view_frames(tk, state->view);
  state->shown.frames_view = state->view;
}

int pdx_draw_view_side(struct toolkit *tk, struct viewer_state *state) {
  if (state->shown.frames_view == state->view) return 1;
  /* Refusing leaves frames_view as it was, so the next call still finds the side to be cleared. */
  if (pdx_key_waiting(tk)) return 0;
  clear_view_side(tk, state);
  return 1;
}

void pdx_draw_panes(struct toolkit *tk, struct viewer_state *state) {
  if (state->shown.frames_view != state->view) clear_view_side(tk, state);
  pdx_draw_word_list(tk, state);
  pdx_draw_record_info(tk, state);
  pdx_draw_record_text(tk, state);
}

/* Keys are checked between panes, not within one. A pane skipped here keeps its old record in
   state->shown, so a later call sees the difference and draws it. */
void pdx_draw_panes_unless_key_waiting(struct toolkit *tk, struct viewer_state *state) {
  if (pdx_key_waiting(tk)) return;
  if (!pdx_draw_view_side(tk, state)) return;
  if (pdx_key_waiting(tk)) return;
  pdx_draw_word_list(tk, state);
  if (pdx_key_waiting(tk)) return;
  pdx_draw_record_info(tk, state);
  if (pdx_key_waiting(tk)) return;
  pdx_draw_record_text(tk, state);
}

void pdx_full_redraw(struct toolkit *tk, struct viewer_state *state) {
  /* Taken before the key check, so the search text belongs to the current position even when a
     waiting key stops the drawing. */
  pdx_take_search_form(state);
  if (pdx_key_waiting(tk)) return;
  pdx_draw_search_text(tk, state);
  pdx_draw_panes_unless_key_waiting(tk, state);
}

void pdx_draw_view_frames(struct toolkit *tk, int view) {
  switch (view) {
    case VIEW_OVERVIEW: pdx_draw_pane_frame(tk, 192, 75, 637, 187, ""); break;
    /* Both frames share the edge at y 75: the sixth text line ends above it at y 73, and the word
       list's rows start below it at 79. */
    case VIEW_SPLIT:
      pdx_draw_pane_frame(tk, 192, 12, 637, 75, "");
      pdx_draw_pane_frame(tk, 192, 75, 637, 187, "");
      break;
    default: pdx_draw_pane_frame(tk, 192, 12, 637, 187, ""); break;
  }
}
