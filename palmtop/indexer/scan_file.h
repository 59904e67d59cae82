/* The export of one database file that the directory search found, in the palmtop's index
 * builder: the kind of database (shared/database_kinds.h) by the first character of the found
 * name's extension, its "Scan" line in the progress log, and its records into the record text
 * file. C89 for bcc. */
#ifndef PALMTOP_INDEXER_SCAN_FILE_H
#define PALMTOP_INDEXER_SCAN_FILE_H

#include "palmtop/indexer/indexer_services.h"
#include "palmtop/indexer/record_writer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One found file. By the first character of the found name's extension: skipped ("XY") ->
 * PDX_NO_ERROR with nothing logged; otherwise logs "\nScan NAME ", opens `path` with
 * services->open_file(PDX_OPEN_READ), exports it with the kind's application code and the found
 * name, closes it. PDX_NO_ERROR, PDX_BUILD_STOPPED (when services->stop_requested at a logged
 * step), or the build error's number, which the caller logs. Nothing else is logged on an
 * error. The blocks written before an error stay in the writer.
 *
 * Memory, all given back before it returns: about 1.4 KB of the program's own memory for the
 * open file (its window and tables), under 1 KB of stack, and memory blocks for the lookup table
 * (6 bytes an entry, at most 49,146 bytes), for more than 48 field definitions (3 bytes each, at
 * most 24,573) and, in an appointment book, 4 KB for every 1,024 note numbers met. Where such a
 * block cannot be had the export reads what it would hold from the file again, more slowly, and
 * its outcome is the same. Short memory for the file's own memory is PDX_ERROR_OUT_OF_MEMORY. */
int pdx_scan_file(const struct pdx_indexer_services *services, struct pdx_record_writer *writer,
                  const char *path, const char *found_name);

/* Non-zero when pdx_scan_file passes over a file of the found name `found_name` (the builder's
 * own files, extensions beginning with X or Y), without opening or logging it: for a driver that
 * counts the files scanned. */
int pdx_scan_skips(const char *found_name);

#ifdef __cplusplus
}
#endif

#endif
