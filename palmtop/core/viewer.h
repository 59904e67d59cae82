/* The palmtop viewer's program: the screen set-up and the key loop in which the user searches
 * the index by typing the beginning of a word and moves through it with the cursor and function
 * keys. Help, About and the settings form pop up over the browser screen and restore it.
 *
 *   key        command                  key         command
 *   Esc, Del   clear the search text    F7, Home    first word
 *   Backspace, Left  delete a character F8, End     last word
 *   F1         help                     F9, PgUp    minus 4 words
 *   F2         About                    F10, PgDn   plus 4 words
 *   F3         quit                     Up, Down    minus / plus 1 word
 *   F5         settings form            letters, digits  typed into the search text
 *   F6         next view
 *   accented letters of code page 850 are typed as they are and searched folded (u with
 *   diaeresis as U), as the index holds them
 *
 * The program ends through leave_program (the services' end_program). */
#ifndef PALMTOP_CORE_VIEWER_H
#define PALMTOP_CORE_VIEWER_H

#include "palmtop/core/toolkit.h"
#include "palmtop/core/viewer_state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VIEWER_TITLE "        Palmdex for HP100LX/200LX V1.31"
/* Shown when palmdex.xdb or palmdex.ydb is missing: the index is built by palmdexw or
 * palmdex-cli. */
#define START_FIRST_MESSAGE "Build index first."

/* check_machine, graphics mode, system code 20h, the title bar and the key bar. Ends the
 * program with exit code 1 on another machine, before the screen is touched. */
void set_up_screen(struct toolkit *tk);

/* Opens palmdex.xdb and palmdex.ydb into `state` (fresh from init_viewer_state) and runs the key
 * loop until F3; ends through leave_program(0), when either index file is missing after the
 * message "Build index first." and the settings form. The files are closed before the end; a
 * host whose end_program unwinds closes what `state` still holds. */
void run_viewer(struct toolkit *tk, struct viewer_state *state);

/* The help window; any key closes it. */
void show_help(struct toolkit *tk);
/* The About window with the count of index words; any key closes it. */
void show_about(struct toolkit *tk, long entry_count);
/* The count line of the About window into `line` (at least 32 bytes): six blanks, the count
 * right-aligned in seven places, " index words". */
void about_count_line(unsigned long entry_count, char *line);
/* Closes the files `state` holds. */
void close_index_files(struct viewer_state *state);

#ifdef __cplusplus
}
#endif

#endif
