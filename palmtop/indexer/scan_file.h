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
 * error. The blocks written before an error stay in the writer. */
int pdx_scan_file(const struct pdx_indexer_services *services, struct pdx_record_writer *writer,
                  const char *path, const char *found_name);

#ifdef __cplusplus
}
#endif

#endif
