/* Placeholder of the exporters: logs the scan of a file and exports none of its records. */
#include <string.h>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/build_files.h"
#include "palmtop/indexer/scan_file.h"

/* Lets a build run without producing record text: the writer keeps its file and a size that
   nothing here raises above 0, a flush succeeds without writing, and a scan only adds to the
   progress log. */
void pdx_record_writer_start(struct pdx_record_writer *writer, struct palmtop_file *file) {
  writer->file = file;
  writer->size = 0;
}

int pdx_record_writer_flush(struct pdx_record_writer *writer) {
  (void)writer;
  return PDX_NO_ERROR;
}

unsigned long pdx_record_writer_size(const struct pdx_record_writer *writer) {
  return writer->size;
}

int pdx_scan_file(const struct pdx_indexer_services *services, struct pdx_record_writer *writer,
                  const char *path, const char *found_name) {
  const char *dot = strrchr(found_name, '.');
  int status;
  (void)writer;
  (void)path;
  /* Only the first character after the last dot is compared; a name without a dot is logged. */
  if (dot != 0 && (dot[1] == 'x' || dot[1] == 'X' || dot[1] == 'y' || dot[1] == 'Y'))
    return PDX_NO_ERROR;
  status = pdx_log(services, "\nScan ");
  if (status == PDX_NO_ERROR) status = pdx_log(services, found_name);
  if (status == PDX_NO_ERROR) status = pdx_log(services, " ");
  return status;
}
