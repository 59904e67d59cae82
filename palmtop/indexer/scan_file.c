/* The export of one found file; see scan_file.h. */
#include "palmtop/indexer/scan_file.h"

#include <stdlib.h>
#include <string.h>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/db_file.h"
#include "palmtop/indexer/exporters.h"
#include "shared/database_kinds.h"

static const struct palmdex_database_kind database_kinds[PALMDEX_DATABASE_KIND_COUNT] =
    PALMDEX_DATABASE_KINDS;

static char ascii_upper(char c) { return (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

/* The first character of the name's extension (after its last dot), upper case; 0 for none. */
static char extension_letter(const char *name) {
  const char *dot = strrchr(name, '.');
  return dot == 0 ? (char)0 : ascii_upper(dot[1]);
}

int pdx_scan_skips(const char *found_name) {
  const char letter = extension_letter(found_name);
  return letter != 0 && strchr(PALMDEX_SKIPPED_EXTENSION_LETTERS, letter) != 0;
}

int pdx_scan_file(const struct pdx_indexer_services *services, struct pdx_record_writer *writer,
                  const char *path, const char *found_name) {
  const char letter = extension_letter(found_name);
  const struct palmdex_database_kind *kind = database_kinds;
  struct pdx_block_output out;
  struct pdx_db_file *db;
  int error;
  if (pdx_scan_skips(found_name)) return PDX_NO_ERROR;
  while (kind->extension_letter != 0 && kind->extension_letter != letter) ++kind;

  if (services->stop_requested(services->context)) return PDX_BUILD_STOPPED;
  services->write_log(services->context, "\nScan ", 6);
  services->write_log(services->context, found_name, (unsigned)strlen(found_name));
  services->write_log(services->context, " ", 1);

  /* The file's window is the bulk of what a file needs in the program's own memory. Without it
   * a file that cannot be opened is still error 0, as the open comes first. */
  db = (struct pdx_db_file *)malloc(sizeof *db);
  if (db == 0) {
    struct palmtop_file *file = services->open_file(services->context, path, PDX_OPEN_READ);
    if (file == 0) return PDX_ERROR_OPEN_FILE;
    pdx_file_close(file);
    return PDX_ERROR_OUT_OF_MEMORY;
  }
  error = pdx_db_open(db, services, path);
  if (error == PDX_NO_ERROR) {
    out.writer = writer;
    pdx_format_header_tail(kind->application_code, found_name, out.header_tail);
    out.services = services;
    error = kind->appointments ? pdx_export_appointments(db, &out) : pdx_export_database(db, &out);
  }
  pdx_db_close(db);
  free(db);
  return error;
}
