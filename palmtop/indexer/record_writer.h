/* Placeholder of the record text writer until the exporters land: counts nothing, writes
 * nothing. */
#ifndef PALMTOP_INDEXER_RECORD_WRITER_H
#define PALMTOP_INDEXER_RECORD_WRITER_H

#include "palmtop/indexer/indexer_services.h"

#ifdef __cplusplus
extern "C" {
#endif

struct pdx_record_writer {
  struct palmtop_file *file;
  unsigned long size;
};

void pdx_record_writer_start(struct pdx_record_writer *writer, struct palmtop_file *file);
int pdx_record_writer_flush(struct pdx_record_writer *writer);
unsigned long pdx_record_writer_size(const struct pdx_record_writer *writer);

#ifdef __cplusplus
}
#endif

#endif
