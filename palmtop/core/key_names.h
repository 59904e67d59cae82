/* The names of keys in key scripts, which palmdex-headless --keys (palmtop/host/key_names.h) and
 * the stand-in LXBIOS /K (palmtop/dos/lxbios.c) both take, and the keys they name:
 *
 *   Esc, Backspace, Tab, Enter, Space, Del, Home, End, PgUp, PgDn, Up, Down, Left, Right,
 *   F1..F10 (in any case); a single letter, digit or punctuation character: itself, with its
 *   key's scan code (upper-case letters and shifted punctuation carry the code of the key they
 *   are typed on).
 *
 * A single character of code page 850's upper half spelt in UTF-8 names that character with key
 * code 0; each side looks those up in its own code page table, so they are not here.
 *
 * A key is key code x 256 + character (palmtop/core/keys.h); 0 stands for no key. */
#ifndef PALMTOP_CORE_KEY_NAMES_H
#define PALMTOP_CORE_KEY_NAMES_H

#ifdef __cplusplus
extern "C" {
#endif

/* The key of a printable ASCII character (20h to 7Eh) with its key's scan code; 0 for any other
 * byte. */
unsigned pdx_key_for_character(unsigned character);

/* The key of the name of `length` characters at `name` (not zero-terminated), of the names
 * above; 0 for an unknown one. */
unsigned pdx_key_from_ascii_name(const char *name, unsigned length);

#ifdef __cplusplus
}
#endif

#endif
