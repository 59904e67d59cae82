/* How the record text pane breaks the bytes of an excerpt into lines: 55 characters a line, a
 * CR shown as a blank, an LF ending a line, the marker "==>" before the word where the line
 * still has room for it (at most 50 characters so far), and the end mark "&@" ending the text.
 * Kept apart from the drawing so that the rules can be checked without a screen. */
#ifndef PALMTOP_CORE_TEXT_LINES_H
#define PALMTOP_CORE_TEXT_LINES_H

#ifdef __cplusplus
extern "C" {
#endif

#define TEXT_LINE_LENGTH 55
#define TEXT_LINES_MAX 17
#define WORD_MARKER "==>"

struct text_lines {
  int count; /* last_line + 1 */
  unsigned length[TEXT_LINES_MAX];
  /* Each line zero-terminated; a line may hold a zero byte of its own, which counts as a
   * character but ends what is drawn of the line. */
  char line[TEXT_LINES_MAX][TEXT_LINE_LENGTH + 1];
};

/* The lines 0..last_line for the `n` bytes of an excerpt as read from its start, whose word
 * begins `word_distance` bytes after that start (0 or less: no marker). Lines after the end of
 * the text are empty.
 * Requires: 0 <= last_line < TEXT_LINES_MAX. */
void pdx_record_text_lines(const char *bytes, unsigned n, long word_distance, int last_line,
                           struct text_lines *lines);

#ifdef __cplusplus
}
#endif

#endif
