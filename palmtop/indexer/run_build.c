#include "palmtop/indexer/run_build.h"

#include <string.h>

#include "palmtop/core/services.h"
#include "palmtop/core/settings.h"
#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/build_files.h"
#include "palmtop/indexer/build_workspace.h"
#include "palmtop/indexer/memory_blocks.h"
#include "palmtop/indexer/record_writer.h"
#include "palmtop/indexer/scan_file.h"
#include "palmtop/indexer/sort_buckets.h"
#include "shared/file_layouts.h"

/* A pattern's drive and directory, then a found name. */
#define PATH_SIZE (SETTING_MAX_LENGTH + PDX_FOUND_NAME_SIZE)

/* ---- The settings, read through the viewer core's reader ---- */

static struct palmtop_file *settings_open(void *context, const char *name, const char *mode) {
  const struct pdx_indexer_services *services = (const struct pdx_indexer_services *)context;
  (void)mode; /* the reader only ever reads */
  return services->open_file(services->context, name, PDX_OPEN_READ);
}

static int settings_file_exists(void *context, const char *name) {
  const struct pdx_indexer_services *services = (const struct pdx_indexer_services *)context;
  return services->plain_file_exists(services->context, name);
}

struct build_settings {
  char patterns[PATTERN_COUNT][SETTING_MAX_LENGTH + 1];
  long min_word_length;
  int date_option;
};

static void read_settings(const struct pdx_indexer_services *services,
                          struct build_settings *settings) {
  struct palmtop_services reader;
  char text[SETTING_MAX_LENGTH + 1];
  int line;
  memset(&reader, 0, sizeof reader);
  reader.context = (void *)services;
  reader.open_file = settings_open;
  reader.plain_file_exists = settings_file_exists;
  for (line = 0; line < PATTERN_COUNT; ++line)
    pdx_read_setting(&reader, line, line % 4, settings->patterns[line]);
  pdx_read_setting(&reader, PATTERN_COUNT, 4, text);
  settings->min_word_length = pdx_leading_number(text);
  if (settings->min_word_length < 2) settings->min_word_length = 3;
  pdx_read_setting(&reader, PATTERN_COUNT + 1, 5, text);
  settings->date_option = pdx_leading_number(text) != 0;
}

/* ---- The log ---- */

static void put_two_digits(char *out, int value, char lead) {
  out[0] = (char)(value >= 10 ? '0' + value / 10 % 10 : lead);
  out[1] = (char)('0' + value % 10);
}

/* "\n<label>: %2d:%02d:%02d.%02d" with the clock's time. */
static int log_time(const struct pdx_indexer_services *services, const char *label, int stoppable) {
  char line[32];
  unsigned length;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
  services->read_clock(services->context, &hours, &minutes, &seconds, &hundredths);
  line[0] = '\n';
  strcpy(line + 1, label);
  length = (unsigned)strlen(line);
  line[length++] = ':';
  line[length++] = ' ';
  put_two_digits(line + length, hours, ' ');
  length += 2;
  line[length++] = ':';
  put_two_digits(line + length, minutes, '0');
  length += 2;
  line[length++] = ':';
  put_two_digits(line + length, seconds, '0');
  length += 2;
  line[length++] = '.';
  put_two_digits(line + length, hundredths, '0');
  length += 2;
  if (!stoppable) {
    services->write_log(services->context, line, length);
    return PDX_NO_ERROR;
  }
  return pdx_log_bytes(services, line, length);
}

/* ---- The found files of a pattern ---- */

static unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? (unsigned char)(c - 'a' + 'A') : c;
}

/* The order the found files are scanned in: names compared without regard to ASCII case,
 * shorter first where one begins the other, names equal but for case bytewise. */
static int name_before(const char *a, const char *b) {
  const unsigned char *x = (const unsigned char *)a;
  const unsigned char *y = (const unsigned char *)b;
  unsigned i;
  for (i = 0; x[i] != 0 && y[i] != 0; ++i) {
    if (upper(x[i]) != upper(y[i])) return upper(x[i]) < upper(y[i]);
  }
  if (x[i] != y[i]) return x[i] == 0;
  return strcmp(a, b) < 0;
}

/* Where the drive and directory of `pattern` end: behind "X:" and the last '\' or '/'. */
static unsigned directory_length(const char *pattern) {
  unsigned length = 0;
  unsigned i;
  if (((pattern[0] >= 'a' && pattern[0] <= 'z') || (pattern[0] >= 'A' && pattern[0] <= 'Z')) &&
      pattern[1] == ':')
    length = 2;
  for (i = length; pattern[i] != 0; ++i) {
    if (pattern[i] == '\\' || pattern[i] == '/') length = i + 1;
  }
  return length;
}

/* Counts the files `pattern` finds: PDX_NO_ERROR, or the build error of a failed search. */
static int count_found(const struct pdx_indexer_services *services, const char *pattern,
                       unsigned *count) {
  char name[PDX_FOUND_NAME_SIZE];
  int found = services->find_first(services->context, pattern, name);
  *count = 0;
  while (found == PDX_FOUND) {
    if (*count == PDX_BLOCK_MAX_BYTES / PDX_FOUND_NAME_SIZE) return PDX_ERROR_OUT_OF_MEMORY;
    ++*count;
    found = services->find_next(services->context, name);
  }
  return found == PDX_NO_MORE_FILES ? PDX_NO_ERROR : PDX_ERROR_OPEN_FILE;
}

/* The files of `pattern` into `names`, in scan order; `*count` of them (at most its value on
 * entry: the files counted before). */
static int list_found(const struct pdx_indexer_services *services, const char *pattern,
                      struct pdx_block *names, unsigned *count) {
  char name[PDX_FOUND_NAME_SIZE];
  char other[PDX_FOUND_NAME_SIZE];
  unsigned most = *count;
  unsigned listed = 0;
  int found = services->find_first(services->context, pattern, name);
  while (found == PDX_FOUND && listed < most) {
    /* Insertion by binary search: the lowest place whose name comes after the new one. */
    unsigned low = 0;
    unsigned high = listed;
    name[PDX_FOUND_NAME_SIZE - 1] = 0;
    while (low < high) {
      unsigned middle = low + (high - low) / 2;
      pdx_block_read(names, middle * PDX_FOUND_NAME_SIZE, other, PDX_FOUND_NAME_SIZE);
      if (name_before(name, other)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    if (low < listed)
      pdx_block_move(names, (low + 1) * PDX_FOUND_NAME_SIZE, names, low * PDX_FOUND_NAME_SIZE,
                     (listed - low) * PDX_FOUND_NAME_SIZE);
    pdx_block_write(names, low * PDX_FOUND_NAME_SIZE, name, PDX_FOUND_NAME_SIZE);
    ++listed;
    found = services->find_next(services->context, name);
  }
  *count = listed;
  return found == PDX_SEARCH_FAILED ? PDX_ERROR_OPEN_FILE : PDX_NO_ERROR;
}

/* Scans the files of one pattern: all of them found and sorted first (a failed search is
 * build error 0 before any of them is scanned), then each exported. */
static int scan_pattern(const struct pdx_indexer_services *services,
                        struct pdx_record_writer *writer, const char *pattern) {
  char path[PATH_SIZE];
  struct pdx_block *names;
  unsigned prefix = directory_length(pattern);
  unsigned count;
  unsigned i;
  int status;
  if (pattern[0] == 0 || pattern[prefix] == 0) return PDX_NO_ERROR;
  status = count_found(services, pattern, &count);
  if (status != PDX_NO_ERROR || count == 0) return status;
  names = services->alloc_block(services->context, count * PDX_FOUND_NAME_SIZE);
  if (names == 0) return PDX_ERROR_OUT_OF_MEMORY;
  status = list_found(services, pattern, names, &count);
  memcpy(path, pattern, prefix);
  for (i = 0; status == PDX_NO_ERROR && i < count; ++i) {
    char name[PDX_FOUND_NAME_SIZE];
    pdx_block_read(names, i * PDX_FOUND_NAME_SIZE, name, PDX_FOUND_NAME_SIZE);
    strcpy(path + prefix, name);
    status = pdx_scan_file(services, writer, path, name);
  }
  services->free_block(services->context, names);
  return status;
}

/* ---- The files of the build ---- */

void pdx_mend_stopped_commit(const struct pdx_indexer_services *services) {
  void *context = services->context;
  if (!services->plain_file_exists(context, PALMDEX_PREVIOUS_WORD_INDEX_NAME)) return;
  if (!services->plain_file_exists(context, PALMDEX_WORD_INDEX_FILE_NAME)) {
    services->rename_file(context, PALMDEX_PREVIOUS_WORD_INDEX_NAME, PALMDEX_WORD_INDEX_FILE_NAME);
    return;
  }
  if (services->plain_file_exists(context, PALMDEX_TEMPORARY_WORD_INDEX_NAME)) return;
  if (services->plain_file_exists(context, PALMDEX_TEMPORARY_RECORD_TEXT_NAME) &&
      !pdx_replace_file(services, PALMDEX_TEMPORARY_RECORD_TEXT_NAME,
                        PALMDEX_RECORD_TEXT_FILE_NAME))
    return;
  services->remove_file(context, PALMDEX_PREVIOUS_WORD_INDEX_NAME);
}

static void remove_build_files(const struct pdx_indexer_services *services, int with_pair_names) {
  int letter;
  if (with_pair_names) {
    pdx_remove_if_there(services, PALMDEX_TEMPORARY_RECORD_TEXT_NAME);
    pdx_remove_if_there(services, PALMDEX_TEMPORARY_WORD_INDEX_NAME);
  }
  pdx_remove_if_there(services, PDX_RUN_FILE_NAME_1);
  pdx_remove_if_there(services, PDX_RUN_FILE_NAME_2);
  for (letter = 0; letter < PALMDEX_LETTER_COUNT; ++letter) {
    char name[PDX_BUCKET_NAME_SIZE];
    pdx_bucket_name(letter, name);
    pdx_remove_if_there(services, name);
  }
}

/* Puts the new pair in place of the previous one: the previous word index parked, the new one
 * moved to its name, then the record text; the parked index removed last. When a move fails
 * the previous pair is put back: build error 1. */
static int commit(const struct pdx_indexer_services *services) {
  void *context = services->context;
  int had_word_index;
  int moved;
  if (services->plain_file_exists(context, PALMDEX_PREVIOUS_WORD_INDEX_NAME))
    return PDX_ERROR_CREATE_FILE;
  had_word_index = services->plain_file_exists(context, PALMDEX_WORD_INDEX_FILE_NAME);
  if (had_word_index && !services->rename_file(context, PALMDEX_WORD_INDEX_FILE_NAME,
                                               PALMDEX_PREVIOUS_WORD_INDEX_NAME))
    return PDX_ERROR_CREATE_FILE;
  moved = services->rename_file(context, PALMDEX_TEMPORARY_WORD_INDEX_NAME,
                                PALMDEX_WORD_INDEX_FILE_NAME);
  moved = moved && pdx_replace_file(services, PALMDEX_TEMPORARY_RECORD_TEXT_NAME,
                                    PALMDEX_RECORD_TEXT_FILE_NAME);
  if (!moved) {
    if (had_word_index) {
      pdx_replace_file(services, PALMDEX_PREVIOUS_WORD_INDEX_NAME, PALMDEX_WORD_INDEX_FILE_NAME);
    } else {
      pdx_remove_if_there(services, PALMDEX_WORD_INDEX_FILE_NAME);
    }
    return PDX_ERROR_CREATE_FILE;
  }
  services->remove_file(context, PALMDEX_PREVIOUS_WORD_INDEX_NAME);
  return PDX_NO_ERROR;
}

/* Everything of the build up to its commit. The record text file, once created, is left in
 * `*record_text` for the caller to close. */
static int build(const struct pdx_indexer_services *services, struct pdx_build_workspace *workspace,
                 struct pdx_record_writer *writer, struct palmtop_file **record_text) {
  struct build_settings settings;
  struct pdx_written_buckets written;
  int line;
  int status = log_time(services, "Starttime", 1);
  if (status != PDX_NO_ERROR) return status;
  read_settings(services, &settings);

  pdx_mend_stopped_commit(services);
  remove_build_files(services, 1);
  pdx_remove_if_there(services, PALMDEX_PREVIOUS_WORD_INDEX_NAME);

  *record_text =
      services->open_file(services->context, PALMDEX_TEMPORARY_RECORD_TEXT_NAME, PDX_OPEN_NEW);
  if (*record_text == 0) return PDX_ERROR_CREATE_FILE;
  pdx_record_writer_start(writer, *record_text);
  for (line = 0; line < PATTERN_COUNT; ++line) {
    status = scan_pattern(services, writer, settings.patterns[line]);
    if (status != PDX_NO_ERROR) return status;
  }
  status = pdx_record_writer_flush(writer);
  if (status != PDX_NO_ERROR) {
    /* The record text cannot be read back: the extraction has nothing to begin with. */
    int logged = pdx_log(services, "\nGenerate index ");
    return logged != PDX_NO_ERROR ? logged : status;
  }
  status = pdx_extract_words(services, workspace, *record_text, pdx_record_writer_size(writer),
                             settings.min_word_length, settings.date_option, &written);
  if (status != PDX_NO_ERROR) return status;
  return pdx_sort_buckets(services, workspace, &written, PALMDEX_TEMPORARY_WORD_INDEX_NAME);
}

int pdx_run_build(const struct pdx_indexer_services *services) {
  struct pdx_build_workspace workspace;
  struct pdx_record_writer writer;
  struct palmtop_file *record_text = 0;
  int status = build(services, &workspace, &writer, &record_text);
  if (record_text != 0 && !pdx_file_close(record_text) && status == PDX_NO_ERROR)
    status = PDX_ERROR_CREATE_FILE;
  if (status == PDX_NO_ERROR && services->stop_requested(services->context))
    status = PDX_BUILD_STOPPED;
  /* From here on the new pair is put in place whatever comes. */
  if (status == PDX_NO_ERROR) status = commit(services);
  if (status == PDX_NO_ERROR) {
    log_time(services, "Endtime", 0);
    services->write_log(services->context, "\nReady ", 7);
    return PDX_NO_ERROR;
  }
  remove_build_files(services, 1);
  if (status >= 0) {
    const char *message = pdx_build_error_message(status);
    if (pdx_log(services, "\nError: ") == PDX_NO_ERROR &&
        pdx_log(services, message) == PDX_NO_ERROR)
      return status;
    return PDX_BUILD_STOPPED;
  }
  return status;
}
