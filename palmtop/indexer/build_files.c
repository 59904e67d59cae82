/*
 * Names the bucket files and wraps the services for logging and replacing files. Each log call
 * first asks whether to stop, so its result also tells the caller of the user's request.
 */
#include "palmtop/indexer/build_files.h"

#include <string.h>

#include "palmtop/indexer/build_errors.h"

void pdx_bucket_name(int letter, char *name) {
  /* The template's five characters and terminating zero fill the six bytes exactly; letter 2 then
     gives C.ydb. */
  strcpy(name, PDX_BUCKET_NAME_TEMPLATE);
  name[0] = (char)('A' + letter);
}

int pdx_log_bytes(const struct pdx_indexer_services *services, const char *text, unsigned length) {
  if (services->stop_requested(services->context)) return PDX_BUILD_STOPPED;
  services->write_log(services->context, text, length);
  return PDX_NO_ERROR;
}

int pdx_log(const struct pdx_indexer_services *services, const char *text) {
  return pdx_log_bytes(services, text, (unsigned)strlen(text));
}

int pdx_remove_if_there(const struct pdx_indexer_services *services, const char *path) {
  if (!services->plain_file_exists(services->context, path)) return 1;
  return services->remove_file(services->context, path);
}

int pdx_replace_file(const struct pdx_indexer_services *services, const char *from,
                     const char *to) {
  /* When the old file cannot be removed, no rename is tried and `from` keeps its name. */
  if (!pdx_remove_if_there(services, to)) return 0;
  return services->rename_file(services->context, from, to);
}
