/* The settings file; see settings.h. */
#include "palmtop/core/settings.h"

#include <string.h>

#include "palmtop/core/files.h"
#include "shared/default_patterns.h"

/* The next byte of `file` through `buffer` (SETTINGS_READ_SIZE bytes, `*filled` of them read,
 * `*next` the next to give); -1 at the end or on failure. */
#define SETTINGS_READ_SIZE 64
static int next_byte(struct palmtop_file *file, char *buffer, unsigned *filled, unsigned *next) {
  if (*next == *filled) {
    *filled = pdx_file_read(file, buffer, SETTINGS_READ_SIZE);
    *next = 0;
    if (*filled == 0) return -1;
  }
  return (unsigned char)buffer[(*next)++];
}

static const char *const default_patterns[4] = PALMDEX_DEFAULT_PATTERNS;

static void default_setting(int line, int default_kind, char *out) {
  out[0] = 0;
  if (default_kind >= 0 && default_kind <= 3) {
    if (line <= 3) strcpy(out, default_patterns[default_kind]);
  } else if (default_kind == 4) {
    strcpy(out, "3");
  } else if (default_kind == 5) {
    strcpy(out, "1");
  }
}

void pdx_read_setting(const struct palmtop_services *services, int line, int default_kind,
                      char *out) {
  struct palmtop_file *file;
  char buffer[SETTINGS_READ_SIZE];
  unsigned filled = 0;
  unsigned next = 0;
  int c;
  int number = 0;
  int pending_cr = 0;
  int closed = 0;
  unsigned length = 0;
  unsigned remaining = SETTINGS_READ_LIMIT;
  out[0] = 0;
  if (!services->plain_file_exists(services->context, PALMDEX_SETTINGS_FILE_NAME)) {
    default_setting(line, default_kind, out);
    return;
  }
  file = services->open_file(services->context, PALMDEX_SETTINGS_FILE_NAME, "rb");
  if (file == 0) return;
  /* A line ends at LF; a CR directly in front of the LF belongs to the line end. Every other
   * byte (a lone CR included) is a character of its line; bytes past the 40 are not kept. A
   * name that leads to an endless file is read no further than a file of ten long lines. */
  for (; remaining > 0 && (c = next_byte(file, buffer, &filled, &next)) >= 0; --remaining) {
    if (c == '\n') {
      if (number == line) {
        closed = 1;
        break;
      }
      length = 0;
      pending_cr = 0;
      ++number;
      continue;
    }
    if (number == line && pending_cr && length < SETTING_MAX_LENGTH) out[length++] = '\r';
    pending_cr = c == '\r';
    if (number == line && !pending_cr && length < SETTING_MAX_LENGTH) out[length++] = (char)c;
  }
  pdx_file_close(file);
  /* A CR at the very end of the file, without its LF, is a character of the last line. */
  if (number == line && pending_cr && !closed && length < SETTING_MAX_LENGTH) out[length++] = '\r';
  out[number == line ? length : 0] = 0;
}

long pdx_leading_number(const char *text) {
  unsigned i = 0;
  int negative = 0;
  long value = 0;
  while (text[i] == ' ' || text[i] == '\t') ++i;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    /* Saturate instead of overflowing: such a number is out of every range its readers accept. */
    if (value > (0x7FFFFFFFL - digit) / 10) {
      value = 0x7FFFFFFFL;
    } else {
      value = value * 10 + digit;
    }
  }
  return negative ? -value : value;
}

/* Appends `text` up to its first line end, at most 40 characters, and CR LF to `out` at
 * `*length`. */
static void put_line(char *out, unsigned *length, const char *text) {
  unsigned n = 0;
  while (n < SETTING_MAX_LENGTH && text[n] != 0 && text[n] != '\r' && text[n] != '\n') ++n;
  memcpy(out + *length, text, n);
  out[*length + n] = '\r';
  out[*length + n + 1] = '\n';
  *length += n + 2;
}

int pdx_write_settings(const struct palmtop_services *services, const char *const *patterns,
                       const char *min_word_length_field, int date_option) {
  char text[SETTINGS_TEXT_SIZE];
  unsigned length = 0;
  long min_word_length;
  char number[4];
  int i;
  for (i = 0; i < PATTERN_COUNT; ++i) put_line(text, &length, patterns[i]);
  min_word_length = pdx_leading_number(min_word_length_field);
  if (min_word_length < 2 || min_word_length > 10) min_word_length = 3;
  /* "%2d" of 2..10. */
  number[0] = min_word_length >= 10 ? '1' : ' ';
  number[1] = (char)('0' + min_word_length % 10);
  number[2] = 0;
  put_line(text, &length, number);
  put_line(text, &length, date_option ? "1" : "0");
  return services->save_file(services->context, PALMDEX_SETTINGS_FILE_NAME, text, length);
}
