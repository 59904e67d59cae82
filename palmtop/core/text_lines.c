/* The text pane's lines; see text_lines.h. */
#include "palmtop/core/text_lines.h"

#include <string.h>

/* The marker goes in only where it and a few characters of the word still fit on the line. */
#define MARKER_ROOM 50

void pdx_record_text_lines(const char *bytes, unsigned n, long word_distance, int last_line,
                           struct text_lines *lines) {
  int number = 0;
  unsigned k;
  int have_previous = 0;
  char previous = 0;
  char *current;
  unsigned *length;
  memset(lines, 0, sizeof *lines);
  lines->count = last_line + 1;
  current = lines->line[0];
  length = &lines->length[0];
  for (k = 0; k < n; ++k) {
    char c = bytes[k];
    if (c == '@' && have_previous && previous == '&') {
      /* The end mark: its '&' leaves the line it was put on, unless that line is already shown. */
      if (*length > 0 && current[*length - 1] == '&') current[--*length] = 0;
      return;
    }
    if (c == '\r') c = ' ';
    if (c == '\n') {
      if (++number > last_line) return;
      current = lines->line[number];
      length = &lines->length[number];
    } else {
      current[(*length)++] = c;
      if (*length == TEXT_LINE_LENGTH) {
        if (++number > last_line) return;
        current = lines->line[number];
        length = &lines->length[number];
      }
    }
    previous = c;
    have_previous = 1;
    if (word_distance > 0 && (long)k == word_distance - 1 && *length <= MARKER_ROOM) {
      memcpy(current + *length, WORD_MARKER, 3);
      *length += 3;
    }
  }
}
