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
// appended to their bucket file a buffer at a time, through the bucket cache: asking the cache for
// every single entry would close and reopen the files of the less frequent letters over and over.
// The order of the entries in each bucket file is the order of their words in the text.
//
// Every block ends with an end mark that the scan sees (the writer never lets a text hold one),
// so the words of a run of whole blocks do not depend on what stands before it: a build on several
// cores scans the blocks of each database file on its own (extract_block_words) and appends the
// entries, their offsets moved by where the file's blocks begin, to the bucket files in file order.
// The bucket files are the same, byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/build_error.h"
#include "builder/chunk_pool.h"
#include "shared/index_entry.h"
#include "shared/word_folding.h"  // fold_character, the table the extraction folds with

namespace palmdex {

// How the words are cut: the settings' minimum word length and date option.
struct WordOptions {
  int min_word_length = 3;  // words shorter than this are not indexed
  bool date_option = true;  // appointment words carry their date in bytes 12..17
};

// Where the extraction reads the record text file from.
class RecordTextSource {
 public:
  virtual ~RecordTextSource() = default;
  // Reads up to `size` bytes at `offset` into `out` and returns how many; fewer only where the
  // record text ends (0 at or beyond its end).
  virtual std::size_t read(std::uint64_t offset, unsigned char* out, std::size_t size) = 0;
};

// A record text file open for reading, from `start` (offset 0 of the source) to `end`, which the
// file holds (the writer's size). A read that yields less than the file holds there (a read
// error) is reported as the end, and failed() tells it.
class RecordTextFile : public RecordTextSource {
 public:
  RecordTextFile(std::FILE* file, std::uint64_t start, std::uint64_t end)
      : file_(file), start_(start), end_(end) {}
  std::size_t read(std::uint64_t offset, unsigned char* out, std::size_t size) override;

  // Whether a read yielded less than the file holds.
  bool failed() const { return failed_; }

 private:
  std::FILE* file_;
  std::uint64_t start_;
  std::uint64_t end_;
  bool failed_ = false;
};

// Reads `record_text` (open for reading, written through by the exporters) from offset 0 to its
// end and appends one entry per word of at least options.min_word_length characters to the
// bucket file of its first letter in `bucket_dir`. Stale bucket files are removed first; every
// bucket file is closed on return. Logs "\nGenerate index " and ". " every 30 blocks. Returns
// what was written into each bucket file, for the sort (sort_buckets.h).
// Failures: kCreateFileFailed when a bucket file cannot be created or could not be written in
// full, or the record text file cannot be read to its end; kOutOfMemory when the read buffer or
// the entry buffers cannot be had.
WrittenBuckets extract_words(ProgressLog& log, std::FILE* record_text,
                             const std::filesystem::path& bucket_dir, const WordOptions& options);

// The entries of a run of whole blocks, per first letter, as the scan leaves them for the bucket
// files.
struct LetterEntries {
  explicit LetterEntries(ChunkPool& pool)
      : by_letter(chains_of(pool, std::make_index_sequence<kLetterCount>())) {}

  std::array<ChunkChain, kLetterCount> by_letter;  // A..Z: 26-byte entries, in text order
  std::uint64_t blocks = 0;                        // end marks met
  // When set, told of a letter whose entries reached `hand_over_bytes`; it takes them, leaving the
  // chain empty (or keeps them: it is asked again at the next entry).
  std::function<void(std::size_t letter)> hand_over;
  std::size_t hand_over_bytes = SIZE_MAX;  // never, unless hand_over is set

 private:
  template <std::size_t... Letter>
  static std::array<ChunkChain, kLetterCount> chains_of(ChunkPool& pool,
                                                        std::index_sequence<Letter...>) {
    return {((void)Letter, ChunkChain(pool))...};
  }
};

// Scans `blocks`, a run of whole blocks from its first header, as extract_words scans the record
// text file, and adds the entries of its words to `out` (and the end marks met to out.blocks).
// Offsets count from the first byte of `blocks`: shift_offsets moves them to where the run
// begins in the record text file. Logs nothing; short memory is std::bad_alloc.
void extract_block_words(RecordTextSource& blocks, const WordOptions& options, LetterEntries& out);

// Adds `by` to the block and word offsets of every entry in `entries`.
void shift_offsets(ChunkChain& entries, std::uint32_t by);

}  // namespace palmdex
