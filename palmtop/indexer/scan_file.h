/* Placeholder of the scan of one found file until the exporters land. */
#ifndef PALMTOP_INDEXER_SCAN_FILE_H
#define PALMTOP_INDEXER_SCAN_FILE_H

#include "palmtop/indexer/indexer_services.h"
#include "palmtop/indexer/record_writer.h"

#ifdef __cplusplus
extern "C" {
#endif

int pdx_scan_file(const struct pdx_indexer_services *services, struct pdx_record_writer *writer,
                  const char *path, const char *found_name);

#ifdef __cplusplus
}
#endif

#endif
