/* The palmtop's index build, from the settings to the finished pair, on one thread and byte for
 * byte what the desktop builder writes and logs for the same files:
 *
 *   "\nStarttime: hh:mm:ss.hh"; the settings of palmdex.cfg (the built-in ones without it);
 *   a commit that a power loss stopped half way finished or undone, then every temporary, run
 *   and bucket file of an earlier build removed; the record text created as palmdex~.xdb;
 *   the eight patterns in order, the found files of each sorted by name (case-insensitive, ties
 *   bytewise) and each exported ("\nScan NAME " and its marks); the words extracted into the
 *   buckets ("\nGenerate index "), the buckets sorted into palmdex~.ydb ("\nSort index A..Z");
 *   the pair put in place of palmdex.xdb and palmdex.ydb; "\nEndtime: ..." and "\nReady ".
 *
 * The commit parks the previous word index (PALMDEX_PREVIOUS_WORD_INDEX_NAME), moves the new word
 * index into its place, then the new record text, and removes the parked index last, so that a
 * build stopped anywhere leaves what the next build's start makes whole again: the old pair or
 * the new one.
 *
 * A build error logs "\nError: " and its message and is returned, after the temporaries, buckets
 * and run files are removed: the previous pair stays as it was. A stop the user asked for
 * (services->stop_requested, looked at every logged step and before the commit) ends the build
 * the same way, with nothing logged, as PDX_BUILD_STOPPED. Once the commit has begun the build
 * ends as usual.
 *
 * It takes the stack of one struct pdx_build_workspace and a few hundred bytes besides, and the
 * memory blocks its stages ask for as it goes (at least PDX_BUILD_LEAST_BLOCK_BYTES at once; more
 * makes the sort of large buckets faster). C89 for bcc. */
#ifndef PALMTOP_INDEXER_RUN_BUILD_H
#define PALMTOP_INDEXER_RUN_BUILD_H

#include "palmtop/indexer/extract_words.h"
#include "palmtop/indexer/indexer_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The least block memory the extraction and the sort work with (the exports' own needs aside). */
#define PDX_BUILD_LEAST_BLOCK_BYTES PDX_EXTRACT_LEAST_BLOCK_BYTES

/* Runs a whole build in the working directory. PDX_NO_ERROR after "\nReady ", the number of the
 * build error logged, or PDX_BUILD_STOPPED. */
int pdx_run_build(const struct pdx_indexer_services *services);

/* Finishes or undoes a commit that stopped half way, which the parked word index betrays: when
 * the new word index never took its place the parked one goes back; when it did, the new record
 * text follows it. Once the pair is whole the parked index is removed. Does nothing without a
 * parked index, nor where the card refuses a step. */
void pdx_mend_stopped_commit(const struct pdx_indexer_services *services);

#ifdef __cplusplus
}
#endif

#endif
