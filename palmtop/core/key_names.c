/* The key names; see key_names.h. */
#include "palmtop/core/key_names.h"

/* bcc takes `const` only after a C library header has defined it for its compiler. */
#include <stddef.h>

#include "palmtop/core/keys.h"

#define KEY(code, character) ((unsigned)(code) << 8 | (unsigned)(character))

/* The keys of the PC keyboard's typing rows and their scan codes; `shifted` holds the shifted
 * character of the same key. */
struct key_row {
  const char *plain;
  const char *shifted;
  unsigned first_code;
};
static const struct key_row key_rows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},
};
/* Two keys whose codes are not in their row's run: the grave accent's (left of 1) and the
 * backslash's. */
#define KEY_CODE_GRAVE 0x29
#define KEY_CODE_BACKSLASH 0x2B

struct named_key {
  const char *name; /* in lower case */
  unsigned key;
};
static const struct named_key named_keys[] = {
    {"esc", KEY(KEY_CODE_ESC, CHAR_ESC)},
    {"backspace", KEY(KEY_CODE_BACKSPACE, CHAR_BACKSPACE)},
    {"tab", KEY(KEY_CODE_TAB, CHAR_TAB)},
    {"enter", KEY(KEY_CODE_ENTER, CHAR_ENTER)},
    {"space", KEY(KEY_CODE_SPACE, CHAR_BLANK)},
    {"del", KEY(KEY_CODE_DEL, CHAR_FUNCTION_KEY)},
    {"home", KEY(KEY_CODE_HOME, CHAR_FUNCTION_KEY)},
    {"end", KEY(KEY_CODE_END, CHAR_FUNCTION_KEY)},
    {"pgup", KEY(KEY_CODE_PGUP, CHAR_FUNCTION_KEY)},
    {"pgdn", KEY(KEY_CODE_PGDN, CHAR_FUNCTION_KEY)},
    {"up", KEY(KEY_CODE_UP, CHAR_FUNCTION_KEY)},
    {"down", KEY(KEY_CODE_DOWN, CHAR_FUNCTION_KEY)},
    {"left", KEY(KEY_CODE_LEFT, CHAR_FUNCTION_KEY)},
    {"right", KEY(KEY_CODE_RIGHT, CHAR_FUNCTION_KEY)},
};

#define KEY_ROWS (sizeof key_rows / sizeof key_rows[0])
#define NAMED_KEYS (sizeof named_keys / sizeof named_keys[0])

static char lower(char c) { return (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

unsigned pdx_key_for_character(unsigned character) {
  unsigned i;
  if (character == ' ') return KEY(KEY_CODE_SPACE, CHAR_BLANK);
  if (character == '\\' || character == '|') return KEY(KEY_CODE_BACKSLASH, character);
  for (i = 0; i < KEY_ROWS; ++i) {
    unsigned k;
    for (k = 0; key_rows[i].plain[k] != 0; ++k) {
      unsigned code = key_rows[i].plain[k] == '`' ? KEY_CODE_GRAVE : key_rows[i].first_code + k;
      if ((unsigned char)key_rows[i].plain[k] == character ||
          (unsigned char)key_rows[i].shifted[k] == character) {
        return KEY(code, character);
      }
    }
  }
  return 0;
}

unsigned pdx_key_from_ascii_name(const char *name, unsigned length) {
  unsigned i;
  if (length == 1) return pdx_key_for_character((unsigned char)name[0]);
  for (i = 0; i < NAMED_KEYS; ++i) {
    const char *known = named_keys[i].name;
    unsigned k = 0;
    while (k < length && known[k] != 0 && lower(name[k]) == known[k]) ++k;
    if (k == length && known[k] == 0) return named_keys[i].key;
  }
  /* F1 to F10: no leading zero. */
  if (length >= 2 && length <= 3 && lower(name[0]) == 'f' && name[1] != '0') {
    unsigned n = 0;
    for (i = 1; i < length; ++i) {
      if (name[i] < '0' || name[i] > '9') return 0;
      n = n * 10 + (unsigned)(name[i] - '0');
    }
    if (n >= 1 && n <= 10) return KEY(KEY_CODE_F(n), CHAR_FUNCTION_KEY);
  }
  return 0;
}
