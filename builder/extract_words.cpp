#include "builder/extract_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "builder/bucket_files.h"
#include "shared/ascii.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "shared/word_folding.h"

namespace palmdex {

namespace {

constexpr std::size_t kPieceSize = 10000;
// Entries wait in a small buffer per letter and go to the bucket file, through the cache, a
// buffer at a time: asking the cache for every entry would close and reopen the files of the
// less frequent letters over and over. A buffer is a chunk's worth (about 32 KB) per letter,
// whatever the size of the data.
constexpr std::size_t kPendingEntries = kChunkEntries;
// Offsets in the index are 32-bit: the scan stops where they end.
constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 32;

// Character classes after folding: letters and digits continue a word, letters begin one.
enum : unsigned char { kSeparator = 0, kLetter = 1, kDigit = 2 };

constexpr std::array<unsigned char, 256> make_class_table() {
  std::array<unsigned char, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = kLetter;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = kDigit;
  return table;
}
constexpr std::array<unsigned char, 256> kClassTable = make_class_table();

// A raw byte of the record text as it stands in a word: folded and in upper case for a letter,
// itself for a digit, 0 for a separator. Letters ('A'..'Z') are above every digit, so a byte
// begins a word when its word byte is 'A' or more.
constexpr std::array<unsigned char, 256> make_word_byte_table() {
  std::array<unsigned char, 256> table{};
  for (std::size_t code = 0; code < table.size(); ++code) {
    const unsigned char folded = kFoldTable[code];
    if (kClassTable[folded] == kLetter)
      table[code] = ascii_upper(folded);
    else if (kClassTable[folded] == kDigit)
      table[code] = folded;
  }
  return table;
}
constexpr std::array<unsigned char, 256> kWordByte = make_word_byte_table();

// Where the sequential scan's entries go: a small buffer per letter, appended to the bucket file
// through the cache when it is full (and at the end), and the progress marks straight to the log.
class PendingBuckets {
 public:
  PendingBuckets(ProgressLog& log, BucketCache& cache) : log_(log), cache_(cache) {}

  // Where the next entry of `letter` goes; added() counts it in.
  unsigned char* place(std::size_t letter) {
    std::vector<unsigned char>& pending = pending_[letter];
    if (pending.empty()) pending.resize(kPendingEntries * kEntrySize);
    return pending.data() + pending_bytes_[letter];
  }

  void added(std::size_t letter) {
    pending_bytes_[letter] += kEntrySize;
    if (pending_bytes_[letter] == pending_[letter].size()) flush(letter);
  }

  void mark() { append_log(log_, ". "); }

  // Appends every waiting entry to its bucket file.
  void flush_all() {
    for (std::size_t letter = 0; letter < pending_.size(); ++letter) flush(letter);
  }

 private:
  void flush(std::size_t letter) {
    const std::size_t bytes = pending_bytes_[letter];
    if (bytes == 0) return;
    // A bucket that cannot take its entries (a full disk) ends the build at once.
    cache_.append(static_cast<char>('A' + letter), pending_[letter].data(), bytes);
    pending_bytes_[letter] = 0;
  }

  ProgressLog& log_;
  BucketCache& cache_;
  // Entries not yet appended to their bucket files, per letter A..Z: room for kPendingEntries
  // each, taken when the letter's first word ends, and how many bytes of it are used.
  std::array<std::vector<unsigned char>, kLetterCount> pending_;
  std::array<std::size_t, kLetterCount> pending_bytes_{};
};

// Where the scan of a run of blocks puts its entries: into LetterEntries, handed over per letter
// when asked to.
class LetterSink {
 public:
  explicit LetterSink(LetterEntries& out) : out_(out) {}

  unsigned char* place(std::size_t letter) { return out_.by_letter[letter].entry_place(); }

  void added(std::size_t letter) {
    ChunkChain& entries = out_.by_letter[letter];
    entries.entry_added();
    if (entries.size() >= out_.hand_over_bytes) out_.hand_over(letter);
  }

  void mark() {}

 private:
  LetterEntries& out_;
};

// The state of one scan, carried from piece to piece. Entries and progress marks go to `Sink`:
// place(letter) gives where the next entry of a letter goes, added(letter) counts it in, mark()
// takes a progress mark.
template <typename Sink>
class WordScanner {
 public:
  WordScanner(const WordOptions& options, Sink& sink) : options_(options), sink_(sink) {}

  // Scans the record text from its start: the first block begins at offset 0.
  void run(RecordTextSource& in, std::vector<unsigned char>& piece);

  // The end marks met so far.
  std::uint64_t blocks() const { return block_count_; }

 private:
  bool take_header(RecordTextSource& in, const std::vector<unsigned char>& piece,
                   std::uint64_t piece_start, std::size_t piece_length, std::uint64_t at);
  void finish_word();

  const WordOptions& options_;
  Sink& sink_;

  std::uint32_t block_offset_ = 0;
  bool has_date_ = false;
  std::array<char, kDateSize> date_{};

  bool in_word_ = false;
  unsigned char* word_ = nullptr;  // its entry's place: the first 18 characters, upper case
  std::uint64_t word_length_ = 0;  // the full length, however long the word grows
  std::uint32_t word_offset_ = 0;
  char bucket_letter_ = 'A';

  std::uint64_t block_count_ = 0;
};

// Takes the 34-byte header at `at`: from the piece when it lies inside, else read on its own (it
// crosses the end of the piece). Returns false when the file ends before the header is complete.
template <typename Sink>
bool WordScanner<Sink>::take_header(RecordTextSource& in, const std::vector<unsigned char>& piece,
                                    std::uint64_t piece_start, std::size_t piece_length,
                                    std::uint64_t at) {
  std::array<unsigned char, kBlockHeaderSize> header{};
  const std::uint64_t piece_end = piece_start + piece_length;
  if (at >= piece_start && at + kBlockHeaderSize <= piece_end) {
    const std::size_t from = static_cast<std::size_t>(at - piece_start);
    std::copy(piece.begin() + static_cast<std::ptrdiff_t>(from),
              piece.begin() + static_cast<std::ptrdiff_t>(from + kBlockHeaderSize), header.begin());
  } else {
    if (at + kBlockHeaderSize > kOffsetLimit) return false;
    if (in.read(at, header.data(), header.size()) != header.size()) return false;
  }
  has_date_ = options_.date_option && dated_code(static_cast<char>(header[kApplicationCodeOffset]));
  if (has_date_) {
    for (std::size_t i = 0; i < kDateSize; ++i)
      date_[i] = static_cast<char>(header[kTitleDateOffset + i]);
  }
  return true;
}

template <typename Sink>
void WordScanner<Sink>::finish_word() {
  in_word_ = false;
  if (word_length_ <
      static_cast<std::uint64_t>(options_.min_word_length < 0 ? 0 : options_.min_word_length))
    return;
  // The entry in its place: the word field, filled since the word began, then the block offset
  // and the word offset.
  const auto letter = static_cast<std::size_t>(bucket_letter_ - 'A');
  unsigned char* entry = word_;
  if (has_date_) std::memcpy(entry + kDatedWordSize, date_.data(), kDateSize);
  write_u32le(entry + kBlockOffsetAt, block_offset_);
  write_u32le(entry + kWordOffsetAt, word_offset_);
  sink_.added(letter);
}

template <typename Sink>
void WordScanner<Sink>::run(RecordTextSource& in, std::vector<unsigned char>& piece) {
  // The first block begins at offset 0.
  block_offset_ = 0;
  if (!take_header(in, piece, 0, 0, 0)) return;
  std::uint64_t position = kBlockHeaderSize;  // where the next piece begins

  // Whether the last character looked at was '&'. Folding turns no code into '&' or '@', so the
  // end mark is found on the bytes as they stand.
  bool after_ampersand = false;
  for (;;) {
    std::size_t length = in.read(position, piece.data(), kPieceSize);
    const std::uint64_t piece_start = position;
    if (piece_start + length > kOffsetLimit)
      length = static_cast<std::size_t>(kOffsetLimit - piece_start);
    const unsigned char* bytes = piece.data();

    std::size_t at =
        0;  // the character being looked at, in the piece; may pass its end by a header
    while (at < length) {
      if (in_word_) {
        // The letters and digits that continue the word, in one run.
        std::uint64_t word_length = word_length_;
        // Beyond the 18 word bytes every character lands on the 19th, the first byte of the
        // block offset, which is written when the word ends: no branch per character.
        unsigned char* const word = word_;
        while (at < length && kWordByte[bytes[at]] != 0) {
          word[word_length < kWordSize ? word_length : kWordSize] = kWordByte[bytes[at]];
          ++word_length;
          ++at;
        }
        word_length_ = word_length;
        if (at == length) break;  // the word goes on in the next piece
        // A separator ends the word. It follows a letter or digit, so it ends no end mark.
        after_ampersand = bytes[at] == '&';
        ++at;
        finish_word();
        continue;
      }
      const unsigned char c = bytes[at++];
      if (kWordByte[c] >= 'A') {
        in_word_ = true;
        word_offset_ = static_cast<std::uint32_t>(piece_start + at - 1);
        word_length_ = 1;
        bucket_letter_ = static_cast<char>(kWordByte[c]);
        // The word is collected where its entry goes: no copy when it ends, and a word too
        // short for the index leaves the place to the next word of its letter.
        word_ = sink_.place(static_cast<std::size_t>(bucket_letter_ - 'A'));
        std::memset(word_, ' ', kWordSize);
        word_[0] = kWordByte[c];
        continue;
      }
      if (c == '@' && after_ampersand) {
        after_ampersand = false;
        ++block_count_;
        if (block_count_ % kProgressMarkEvery == 0) sink_.mark();
        // The next block begins right behind the end mark; its header is never scanned.
        const std::uint64_t block = piece_start + at;
        block_offset_ = static_cast<std::uint32_t>(block);
        if (!take_header(in, piece, piece_start, length, block)) return;
        at += kBlockHeaderSize;
        continue;
      }
      after_ampersand = c == '&';
    }
    if (length < kPieceSize) return;
    position = piece_start + at;
  }
}

}  // namespace

namespace {

WrittenBuckets extract_from(ProgressLog& log, RecordTextFile* record_text,
                            const std::filesystem::path& bucket_dir, const WordOptions& options) {
  append_log(log, "\nGenerate index ");

  // Buckets left behind by a build that ended on an error would join this index.
  remove_bucket_files(bucket_dir);

  std::vector<unsigned char> piece;
  try {
    piece.resize(kPieceSize);
  } catch (const std::bad_alloc&) {
    report_build_error(log, BuildErrorCode::kOutOfMemory);
  }

  BucketCache cache(log, bucket_dir);
  if (record_text != nullptr) {
    try {
      PendingBuckets buckets(log, cache);
      WordScanner<PendingBuckets> scanner(options, buckets);
      scanner.run(*record_text, piece);
      // What could not be read would be missing from the index.
      if (record_text->failed()) report_build_error(log, BuildErrorCode::kCreateFileFailed);
      buckets.flush_all();
    } catch (const std::bad_alloc&) {
      report_build_error(log, BuildErrorCode::kOutOfMemory);  // the buffers of waiting entries
    }
  }
  cache.close_all();
  return cache.written();
}

}  // namespace

WrittenBuckets extract_words(ProgressLog& log, std::FILE* record_text,
                             const std::filesystem::path& bucket_dir, const WordOptions& options) {
  if (record_text == nullptr) return extract_from(log, nullptr, bucket_dir, options);
  // The exporters' writes must be readable, and the scan must know where the file ends.
  const std::int64_t size = std::fflush(record_text) == 0 ? file_size(record_text) : -1;
  if (size < 0) {
    append_log(log, "\nGenerate index ");
    report_build_error(log, BuildErrorCode::kCreateFileFailed);
  }
  RecordTextFile source(record_text, 0, static_cast<std::uint64_t>(size));
  return extract_from(log, &source, bucket_dir, options);
}

void extract_block_words(RecordTextSource& blocks, const WordOptions& options, LetterEntries& out) {
  std::vector<unsigned char> piece(kPieceSize);
  LetterSink sink(out);
  WordScanner<LetterSink> scanner(options, sink);
  scanner.run(blocks, piece);
  out.blocks += scanner.blocks();
}

std::size_t RecordTextFile::read(std::uint64_t offset, unsigned char* out, std::size_t size) {
  if (failed_ || offset >= end_ - start_) return 0;
  const auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - start_ - offset));
  const std::size_t got =
      read_some_at(file_, static_cast<std::int64_t>(start_ + offset), out, count);
  if (got < count) {
    failed_ = true;
    return 0;
  }
  return got;
}

void shift_offsets(ChunkChain& entries, std::uint32_t by) {
  std::size_t left = entries.size();
  for (unsigned char* chunk : entries.chunks()) {
    const std::size_t bytes = std::min(left, kChunkBytes);
    for (std::size_t at = 0; at + kEntrySize <= bytes; at += kEntrySize) {
      unsigned char* entry = chunk + at;
      write_u32le(entry + kBlockOffsetAt, read_u32le(entry + kBlockOffsetAt) + by);
      write_u32le(entry + kWordOffsetAt, read_u32le(entry + kWordOffsetAt) + by);
    }
    left -= bytes;
  }
}

}  // namespace palmdex
