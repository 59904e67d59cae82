/* A stand-in for the builder of palmtop/indexer/ until it is linked: logs the start time, the
 * files that the default patterns find with their lengths, the end time and "Ready ". */
#include <stddef.h>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/indexer_services.h"

/* write_log takes a counted run of bytes, so the length is found first and the closing zero stays
   out of the log. */
static void log_text(const struct pdx_indexer_services *s, const char *text) {
  unsigned n = 0;
  while (text[n] != 0) ++n;
  s->write_log(s->context, text, n);
}

static void log_number(const struct pdx_indexer_services *s, unsigned long value) {
  char digits[12];
  /* The digits come lowest first, so they are stored backwards from the end: 407 puts 7, 0, 4 at
     indexes 10, 9, 8 and is logged from digits + 8. */
  unsigned n = sizeof digits - 1;
  digits[n] = 0;
  /* Testing after the division lets a value of 0 still log one digit. */
  do {
    digits[--n] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  log_text(s, digits + n);
}

/* Numbers get no leading zeros, so 09:05:03 is logged as 9:5:3; the hundredths are read but not
   logged. */
static void log_time(const struct pdx_indexer_services *s, const char *label) {
  int h, m, sec, hs;
  s->read_clock(s->context, &h, &m, &sec, &hs);
  log_text(s, label);
  log_number(s, (unsigned long)h);
  log_text(s, ":");
  log_number(s, (unsigned long)m);
  log_text(s, ":");
  log_number(s, (unsigned long)sec);
}

/* A stop request is looked at once a file has been logged; a stop or an error returns without the
   end time and "Ready ". */
int pdx_run_build(const struct pdx_indexer_services *s) {
  static const char *const patterns[4] = {"c:\\_dat\\*.adb", "c:\\_dat\\*.pdb",
                                          "c:\\_dat\\*.ndb", "c:\\_dat\\*.gdb"};
  char name[PDX_FOUND_NAME_SIZE];
  char path[PDX_FOUND_NAME_SIZE + 8];
  unsigned i;
  log_time(s, "\nStarttime: ");
  for (i = 0; i < 4; ++i) {
    int found = s->find_first(s->context, patterns[i], name);
    while (found == PDX_FOUND) {
      struct palmtop_file *file;
      unsigned long length = 0;
      unsigned n;
      /* The first 8 characters of each pattern are its folder, to which the found name is joined. */
      for (n = 0; n < 8; ++n) path[n] = patterns[i][n];
      for (n = 0; name[n] != 0; ++n) path[8 + n] = name[n];
      path[8 + n] = 0;
      log_text(s, "\nScan ");
      log_text(s, name);
      file = s->open_file(s->context, path, PDX_OPEN_READ);
      if (file == 0) return PDX_ERROR_OPEN_FILE;
      pdx_file_length(file, &length);
      pdx_file_close(file);
      log_text(s, " ");
      log_number(s, length);
      if (s->stop_requested(s->context)) return PDX_BUILD_STOPPED;
      found = s->find_next(s->context, name);
    }
    /* A pattern that simply runs out of matches goes on to the next one. */
    if (found == PDX_SEARCH_FAILED) return PDX_ERROR_OPEN_FILE;
  }
  log_time(s, "\nEndtime: ");
  log_text(s, "\nReady ");
  return PDX_NO_ERROR;
}
