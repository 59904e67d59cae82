/* Sorting the bucket files A.ydb..Z.ydb into the word index, as the desktop builder does, byte
 * for byte: entries ordered by their 18 word bytes (unsigned), entries of the same word in
 * bucket order, which is ascending word offset.
 *
 * Memory stays bounded whatever the size of a bucket. A bucket larger than a chunk is read into
 * memory blocks and laid out there by its words' third byte, then by their second (counting steps
 * that keep bucket order within a value), so that each range of one second byte can be sorted on
 * its own, comparing only entries of the same third byte. A range larger than a chunk is ordered
 * chunk by chunk in near memory and laid into the blocks, then merged there, a few runs at a time,
 * until it is one run; the last merge writes the word index. A bucket larger than the blocks the
 * sort can have is sorted that way one share at a time, each share a run in a run file on the card,
 * and the runs are merged from there (in several passes between two run files when there are more
 * than a merge takes at once). Every merge is stable: of equal words the one of the earlier run
 * comes first. C89 for bcc. */
#ifndef PALMTOP_INDEXER_SORT_BUCKETS_H
#define PALMTOP_INDEXER_SORT_BUCKETS_H

#include "palmtop/indexer/build_workspace.h"
#include "palmtop/indexer/extract_words.h"
#include "palmtop/indexer/indexer_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Logs "\nSort index ", creates `word_index_path` (whatever plain file stood there removed
 * first), then appends the sorted entries of each bucket that `written` names, logging each
 * letter A..Z as it comes, and removes each bucket once it has been read. PDX_NO_ERROR;
 * PDX_BUILD_STOPPED; PDX_ERROR_CREATE_FILE when the entries would pass the most a word index
 * holds (before anything is written), a bucket does not hold what was written into it, or a
 * file cannot be created, read or written. Run files are removed on every path; on an error
 * the word index and the buckets are left to the caller. */
int pdx_sort_buckets(const struct pdx_indexer_services *services,
                     struct pdx_build_workspace *workspace,
                     const struct pdx_written_buckets *written, const char *word_index_path);

#ifdef __cplusplus
}
#endif

#endif
