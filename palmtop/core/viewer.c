/* The key loop; see viewer.h. */
#include "palmtop/core/viewer.h"

#include <string.h>

#include "palmtop/core/files.h"
#include "palmtop/core/keys.h"
#include "palmtop/core/lookup.h"
#include "palmtop/core/panes.h"
#include "palmtop/core/settings_form.h"
#include "palmtop/core/word_folding.h"
#include "shared/browser_constants.h"

struct help_line {
  int y;
  const char *text;
};
static const struct help_line help_lines[] = {
    {32, "Character = Start search"},
    {44, "[F1] = Help                [Up]  = Minus 1 word"},
    {56, "[F2] = About               [Dn]  = Plus 1 word"},
    {68, "[F3] = Quit Palmdex        [<-], [BACK] = Minus 1 character"},
    {80, "[F5] = Konfiguration       [ESC], [DEL] = Delete word"},
    {92, ""},
    {104, "[F6] = Change view: Overview -> Split -> Detail"},
    {116, "[F7], [Home] = First index word  "},
    {128, "[F8], [End]  = Last index word"},
    {140, "[F9], [PgUp] = Minus 4 words"},
    {152, "[F10],[PgDn] = Plus 4 words"},
};

#define HELP_LINES ((int)(sizeof help_lines / sizeof help_lines[0]))

static const char *const about_lines[3] = {
    "        Palmdex V" PALMDEX_VERSION,
    "   Full-text word index of the",
    "  palmtop's databases and notes",
};

/* Letters and digits, and the accented letters of code page 850 that the index folds to plain
 * capitals (a typed u with diaeresis finds the words the index holds with U). */
static int is_search_character(unsigned c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         pdx_is_folded_letter((unsigned char)c);
}

/* The index is searched with the folded key of the text (which the typed text already is). */
static long search(const struct viewer_state *state, const char *text) {
  char key[SEARCH_TEXT_MAX + 1];
  if (text[0] == 0)
    return pdx_prefix_search(&state->index_reader, PALMDEX_EMPTY_SEARCH_TEXT, state->last_position,
                             0, 0);
  pdx_search_key(text, key);
  return pdx_prefix_search(&state->index_reader, key, state->last_position, 0, 0);
}

/* Moves the current position to `target`, kept within the index. An empty index keeps position
 * 0, which no pane reads. */
static void move_to_position(struct toolkit *tk, struct viewer_state *state, long target) {
  long last = state->last_position > 0 ? state->last_position : 0;
  if (target < 0) target = 0;
  if (target > last) target = last;
  state->current_position = target;
  pdx_full_redraw(tk, state);
}

static void type_character(struct toolkit *tk, struct viewer_state *state, unsigned c) {
  unsigned length = (unsigned)strlen(state->search_text);
  if (!is_search_character(c)) return;
  if (length >= SEARCH_TEXT_MAX) return;
  /* The search line shows the text as the lookup sees it: accented letters folded (a typed u
   * with diaeresis shows as U), a..z in upper case. */
  state->search_text[length] = (char)c;
  state->search_text[length + 1] = 0;
  pdx_search_key(state->search_text, state->search_text);
  /* A typist who is ahead of the screen gets the longer text searched with the next key. */
  if (pdx_key_waiting(tk)) return;
  state->current_position = search(state, state->search_text);
  pdx_draw_search_text(tk, state);
  pdx_draw_panes_unless_key_waiting(tk, state);
}

static void delete_character(struct toolkit *tk, struct viewer_state *state) {
  unsigned length = (unsigned)strlen(state->search_text);
  if (length == 0) return;
  state->search_text[length - 1] = 0;
  pdx_draw_search_text(tk, state);
  if (length == 1) {
    state->current_position = search(state, PALMDEX_EMPTY_SEARCH_TEXT);
    pdx_draw_panes(tk, state);
    return;
  }
  if (pdx_key_waiting(tk)) return;
  state->current_position = search(state, state->search_text);
  pdx_draw_panes_unless_key_waiting(tk, state);
}

static void clear_search_text(struct toolkit *tk, struct viewer_state *state) {
  state->search_text[0] = 0;
  state->current_position = search(state, PALMDEX_EMPTY_SEARCH_TEXT);
  pdx_draw_search_text(tk, state);
  pdx_draw_panes_unless_key_waiting(tk, state);
}

/* The right side is cleared and framed for the new view by the next drawing of the panes: a
 * key that waits already (another F6) finds the work undone, and a later key does it once. */
static void next_view(struct toolkit *tk, struct viewer_state *state) {
  state->view = state->view >= VIEW_DETAIL ? VIEW_OVERVIEW : state->view + 1;
  pdx_full_redraw(tk, state);
}

static void draw_start_screen(struct toolkit *tk, struct viewer_state *state) {
  pdx_panes_on_blank_screen(state);
  pdx_draw_pane_frame(tk, 3, 12, 188, 29, "");
  pdx_draw_pane_frame(tk, 3, 75, 188, 187, "");
  pdx_draw_view_frames(tk, VIEW_DETAIL);
  state->shown.frames_view = VIEW_DETAIL;
  pdx_draw_info_labels(tk, state, "Application", "File", "Key");
}

void pdx_set_up_screen(struct toolkit *tk) {
  pdx_check_machine(tk);
  pdx_enter_graphics(tk);
  pdx_send_system_code(tk, 0x20);
  pdx_draw_title_bar(tk, VIEWER_TITLE);
  pdx_draw_key_bar(tk, VIEWER_KEY_LABELS);
}

void about_count_line(unsigned long entry_count, char *line) {
  /* "      %7lu index words", formatted by hand: the palmtop program carries no printf. */
  char digits[12];
  int n = 0;
  int i;
  do {
    digits[n++] = (char)('0' + entry_count % 10);
    entry_count /= 10;
  } while (entry_count != 0);
  memset(line, ' ', 6);
  line += 6;
  for (i = n; i < 7; ++i) *line++ = ' ';
  while (n > 0) *line++ = digits[--n];
  strcpy(line, " index words");
}

void pdx_show_help(struct toolkit *tk) {
  int i;
  /* Without memory for its save buffer the window does not open: nothing is drawn, no key is
   * taken. */
  if (pdx_open_window(tk, SLOT_HELP, FRAME_THICK, 10, 10, 630, 182, "Palmdex Help.") != 0) return;
  pdx_set_font(tk, FONT_10X11);
  for (i = 0; i < HELP_LINES; ++i) pdx_draw_text(tk, 27, help_lines[i].y, help_lines[i].text);
  pdx_read_key(tk);
  pdx_close_window(tk, SLOT_HELP);
  pdx_set_rule(tk, RULE_TEXT);
}

void pdx_show_about(struct toolkit *tk, long entry_count) {
  char count_line[32];
  about_count_line((unsigned long)entry_count, count_line);
  if (pdx_open_window(tk, SLOT_ABOUT, FRAME_DOUBLE, 100, 50, 500, 150, "About Palmdex") != 0)
    return;
  pdx_draw_text(tk, 130, 75, about_lines[0]);
  pdx_draw_text(tk, 130, 87, about_lines[1]);
  pdx_draw_text(tk, 130, 99, about_lines[2]);
  pdx_draw_text(tk, 130, 117, count_line);
  pdx_draw_text(tk, 130, 130, "        Press any key...         ");
  pdx_read_key(tk);
  pdx_close_window(tk, SLOT_ABOUT);
  pdx_set_rule(tk, RULE_TEXT);
}

void pdx_close_index_files(struct viewer_state *state) {
  if (state->record_text != 0) pdx_file_close(state->record_text);
  if (state->word_index != 0) pdx_file_close(state->word_index);
  state->record_text = 0;
  state->word_index = 0;
  pdx_file_reader(&state->index_reader, 0);
  pdx_file_reader(&state->text_reader, 0);
}

/* One key of the loop, as pdx_read_key returned it (key code x 256 + character): the key code
 * chooses the command; a key code without one is a typed character. */
static void handle_key(struct toolkit *tk, struct viewer_state *state, unsigned key) {
  long current = state->current_position;
  switch ((key >> 8) & 0xFF) {
    case KEY_CODE_ESC:
    case KEY_CODE_DEL: clear_search_text(tk, state); break;
    case KEY_CODE_BACKSPACE:
    case KEY_CODE_LEFT: delete_character(tk, state); break;
    /* A window puts back the screen beneath it; what the panes show is taken afresh all the
     * same, so that nothing a window left can stay. */
    case KEY_CODE_F(1):
      pdx_show_help(tk);
      pdx_forget_shown_panes(state);
      break;
    case KEY_CODE_F(2):
      pdx_show_about(tk, state->last_position + 1);
      pdx_forget_shown_panes(state);
      break;
    case KEY_CODE_F(3): state->quit = 1; break;
    case KEY_CODE_F(5):
      pdx_settings_form(tk);
      pdx_forget_shown_panes(state);
      break;
    case KEY_CODE_F(6): next_view(tk, state); break;
    case KEY_CODE_F(7):
    case KEY_CODE_HOME: move_to_position(tk, state, 0L); break;
    case KEY_CODE_F(8):
    case KEY_CODE_END: move_to_position(tk, state, state->last_position); break;
    case KEY_CODE_F(9):
    case KEY_CODE_PGUP: move_to_position(tk, state, current - 4); break;
    case KEY_CODE_F(10):
    case KEY_CODE_PGDN: move_to_position(tk, state, current + 4); break;
    case KEY_CODE_UP: move_to_position(tk, state, current - 1); break;
    case KEY_CODE_DOWN: move_to_position(tk, state, current + 1); break;
    default: type_character(tk, state, key & 0xFF); break;
  }
}

void pdx_run_viewer(struct toolkit *tk, struct viewer_state *state) {
  const struct palmtop_services *s = tk->services;
  state->view = VIEW_DETAIL;
  draw_start_screen(tk, state);
  state->search_text[0] = 0;

  s->open_index_files(s->context, &state->record_text, &state->word_index);
  if (state->record_text == 0 || state->word_index == 0) {
    pdx_show_message(tk, START_FIRST_MESSAGE);
    pdx_set_rule(tk, RULE_TEXT);
    pdx_settings_form(tk);
    pdx_close_index_files(state);
    pdx_leave_program(tk, 0);
    return;
  }
  pdx_file_reader(&state->index_reader, state->word_index);
  pdx_file_reader(&state->text_reader, state->record_text);
  state->last_position = pdx_count_entries(state->word_index) - 1;
  state->current_position = search(state, PALMDEX_EMPTY_SEARCH_TEXT);
  pdx_draw_word_list(tk, state);

  while (!state->quit) handle_key(tk, state, pdx_read_key(tk));

  pdx_close_index_files(state);
  pdx_leave_program(tk, 0);
}
