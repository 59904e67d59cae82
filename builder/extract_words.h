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

#include <array>
#include <cstdio>
#include <filesystem>

#include "builder/build.h"
#include "shared/file.h"
#include "shared/word_folding.h"  // fold_character, the table the extraction folds with

namespace palmdex {

// Reads state.record_text from offset 0 and appends one entry per word of at least
// state.min_word_length characters to the bucket file of its first letter. Stale bucket files
// A.ydb..Z.ydb are removed first, and state.word_index_path is created empty. Every bucket file is
// closed on return. Logs "\nGenerate index " and ". " every 30 record blocks.
// Failures: build error 1 when the word index or a bucket file cannot be created or a bucket
// could not be written in full, 2 when the read buffer or the entry buffers cannot be had.
void extract_words(BuildState& state);

// The bucket file name of a letter: "A.ydb".."Z.ydb".
std::filesystem::path bucket_file_name(char letter);

// Opens a file of the build outside the bucket cache: for '?' the word index being written
// (state.word_index_path), for a letter its bucket file in the working directory. A file that
// cannot be opened is build error 1.
File open_bucket(const BuildState& state, char letter, const char* mode);

// At most 12 bucket files open at once for appending. A letter asked for again gets its open file;
// when no slot is free, the slot with the smallest use count (the lowest-numbered among equals)
// is closed and reused. Owns every file it opened; the destructor closes what is still open.
class BucketCache {
 public:
  static constexpr int kSlotCount = 12;
  static constexpr char kFreeSlot = '\0';

  // Bucket files are opened in `dir`; open failures are reported to `log` as build error 1.
  // Requires: `log` outlives the cache.
  BucketCache(ProgressLog& log, std::filesystem::path dir);
  BucketCache(const BucketCache&) = delete;
  BucketCache& operator=(const BucketCache&) = delete;

  // The open bucket file of `letter` ('A'..'Z'), opened with `mode` when it is not open yet.
  // The file stays owned by the cache and is valid until the slot is reused or close_all runs.
  std::FILE* open_bucket(char letter, const char* mode);

  // Closes every file and marks all slots free with use count 0.
  void close_all();

  // What a slot holds, for inspection: its letter (kFreeSlot when free) and use count.
  char slot_letter(int slot) const { return slots_[static_cast<std::size_t>(slot)].letter; }
  long slot_use_count(int slot) const { return slots_[static_cast<std::size_t>(slot)].use_count; }

 private:
  struct Slot {
    char letter = kFreeSlot;
    long use_count = 0;
    File file;
  };

  std::FILE* take_slot(Slot& slot, char letter, const char* mode);

  ProgressLog& log_;
  std::filesystem::path dir_;
  std::array<Slot, kSlotCount> slots_;
};

}  // namespace palmdex
