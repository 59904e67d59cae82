/* The settings file palmdex.cfg as the palmtop viewer reads and writes it: ten lines, each text
 * followed by CR LF.
 *
 *   line  meaning                      written as            built-in default (file absent)
 *   0-3   database patterns 1-4        the text as typed     "c:\_dat\*.adb" .pdb .ndb .gdb
 *   4-7   database patterns 5-8        the text as typed     empty
 *   8     minimum word length          "%2d", 2..10          "3"
 *   9     date option                  "1" or "0"            "1"
 *
 * Files are reached through the services' open_file, in the working directory. */
#ifndef PALMTOP_CORE_SETTINGS_H
#define PALMTOP_CORE_SETTINGS_H

#include "palmtop/core/services.h"
#include "shared/file_layouts.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SETTING_MAX_LENGTH 40
#define PATTERN_COUNT 8
/* The most of the file that is read: ten lines of 255 bytes and their line ends; what lies
 * beyond counts as past the end of the file. */
#define SETTINGS_READ_LIMIT 2570
/* The longest text pdx_write_settings writes: ten lines of 40 characters and CR LF. */
#define SETTINGS_TEXT_SIZE 420

/* The line numbered `line` (from 0) into `out` (SETTING_MAX_LENGTH + 1 bytes), cut to 40
 * characters. Without a plain file palmdex.cfg, the built-in default of `default_kind` (0..3:
 * the pattern of that kind for lines 0..3, else empty; 4: "3"; 5: "1"; other: empty). When the
 * file exists, a missing line reads as empty; a file that exists but cannot be opened reads as
 * empty for every line. Lines end in CR LF or LF alone; every other byte belongs to its line.
 * At most the first SETTINGS_READ_LIMIT bytes are read. */
void pdx_read_setting(const struct palmtop_services *services, int line, int default_kind,
                      char *out);

/* The leading decimal number of a text: blanks and tabs skipped, an optional sign, digits;
 * saturated at the limits of long. A text without digits gives 0. */
long pdx_leading_number(const char *text);

/* Rewrites palmdex.cfg whole with the ten lines, each ended by CR LF: the eight patterns (each
 * cut at a line end and to 40 characters), the leading number of `min_word_length_field` with
 * "%2d" (3 when below 2 or above 10), then "1" or "0". The file is replaced in one step through
 * the services' save_file, whose answer it returns (SAVE_DONE, SAVE_NOT_A_FILE, SAVE_FAILED). */
int pdx_write_settings(const struct palmtop_services *services, const char *const *patterns,
                       const char *min_word_length_field, int date_option);

#ifdef __cplusplus
}
#endif

#endif
