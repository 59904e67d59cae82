// Cutting the record text file into words and appending index entries to bucket files.
//
// The record text file is read from its start in pieces of 10,000 bytes. Characters are folded
// (accented letters of code page 850 become plain capitals) and classed: a word begins with an
// ASCII letter and goes on over letters and digits; everything else separates. Every word of at
// least the minimum length becomes one 26-byte entry in the bucket file of its first letter,
// A.ydb..Z.ydb in the working directory, in the order the words occur. Block headers are skipped,
// never scanned; the date option copies an appointment header's date into bytes 12..17 of its
// words.
//
// Entries wait in a small fixed buffer per letter (1,260 entries, 26 x 32 KB at most) and are
// appended to their bucket file a buffer at a time, through the bucket cache: asking the cache
// for every single entry would close and reopen the files of the less frequent letters over and
// over. The order of the entries in each bucket file is the order of their words in the text.
#pragma once

#include <cstdio>
#include <filesystem>

#include "builder/build_error.h"
#include "shared/word_folding.h"  // fold_character, the table the extraction folds with

namespace palmdex {

// How the words are cut: the settings' minimum word length and date option.
struct WordOptions {
  int min_word_length = 3;  // words shorter than this are not indexed
  bool date_option = true;  // appointment words carry their date in bytes 12..17
};

// Reads `record_text` (open for reading, written through by the exporters) from offset 0 and
// appends one entry per word of at least options.min_word_length characters to the bucket file
// of its first letter in `bucket_dir`. Stale bucket files are removed first; every bucket file is
// closed on return. Logs "\nGenerate index " and ". " every 30 blocks.
// Failures: kCreateFileFailed when a bucket file cannot be created or could not be written in
// full, kOutOfMemory when the read buffer or the entry buffers cannot be had.
void extract_words(ProgressLog& log, std::FILE* record_text,
                   const std::filesystem::path& bucket_dir, const WordOptions& options);

}  // namespace palmdex
