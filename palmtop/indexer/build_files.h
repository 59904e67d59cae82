/* The files one build of the palmtop's index builder writes in the working directory besides
 * the pair it replaces, their names, and the few file steps every stage of the build shares:
 * the progress log with its stop check, removing a file where it stands, and putting a file in
 * the place of another (DOS renames only onto a free name). C89 for bcc. */
#ifndef PALMTOP_INDEXER_BUILD_FILES_H
#define PALMTOP_INDEXER_BUILD_FILES_H

#include "palmtop/indexer/indexer_services.h"
#include "shared/file_layouts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every name of a build is a DOS 8.3 name (shared/file_layouts.h): on a FAT card a longer one
 * would be cut to eight characters. The extensions keep every file of a build out of every scan
 * (X and Y are skipped). The previous word index is parked as PALMDEX_PREVIOUS_WORD_INDEX_NAME
 * while the new pair moves into place. */
/* The sorted runs of a bucket too large for the memory the sort has, written to the card and
 * merged; two, since a merge of many runs takes several passes from one to the other. */
#define PDX_RUN_FILE_NAME_1 "palmde~1.ydb"
#define PDX_RUN_FILE_NAME_2 "palmde~2.ydb"
/* The bucket file of a letter: the letter in place of the question mark. */
#define PDX_BUCKET_NAME_TEMPLATE "?.ydb"
#define PDX_BUCKET_NAME_SIZE 6

/* The bucket file name of letter index `letter` (0 for A .. 25 for Z) into `name`
 * (PDX_BUCKET_NAME_SIZE bytes). */
void pdx_bucket_name(int letter, char *name);

/* Appends `text` to the progress log, unless the user asked the build to stop: then nothing is
 * logged and the answer is PDX_BUILD_STOPPED. PDX_NO_ERROR otherwise. */
int pdx_log(const struct pdx_indexer_services *services, const char *text);

/* The same for `length` bytes of `text`. */
int pdx_log_bytes(const struct pdx_indexer_services *services, const char *text, unsigned length);

/* Removes the plain file `path` when one stands there; non-zero when none stands there now. */
int pdx_remove_if_there(const struct pdx_indexer_services *services, const char *path);

/* Puts the plain file `from` at `to`, removing a plain file that stands at `to` first; 0 when
 * either step failed. */
int pdx_replace_file(const struct pdx_indexer_services *services, const char *from, const char *to);

#ifdef __cplusplus
}
#endif

#endif
