#include "builder/extract_words.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>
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
// less frequent letters over and over. 26 x 32 KB, whatever the size of the data.
constexpr std::size_t kPendingEntries = 1260;
// Header bytes that carry an appointment's date (the end of its title) and where a dated word
// keeps them.
constexpr std::size_t kHeaderDateOffset = 14;
constexpr std::size_t kDateSize = 6;
constexpr std::size_t kWordDateOffset = 12;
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

// The state of one scan, carried from piece to piece.
class WordScanner {
 public:
  WordScanner(ProgressLog& log, const WordOptions& options, BucketCache& cache)
      : log_(log), options_(options), cache_(cache) {}

  // Scans the whole record text file.
  void run(std::FILE* in, std::vector<unsigned char>& piece);

  // Appends every waiting entry to its bucket file.
  void flush_all();

 private:
  bool take_header(std::FILE* in, const std::vector<unsigned char>& piece,
                   std::uint64_t piece_start, std::size_t piece_length, std::uint64_t at);
  void finish_word();
  void flush(std::size_t letter);

  ProgressLog& log_;
  const WordOptions& options_;
  BucketCache& cache_;

  std::uint32_t block_offset_ = 0;
  bool has_date_ = false;
  std::array<char, kDateSize> date_{};

  bool in_word_ = false;
  std::array<char, kWordSize> word_{};  // the first 18 characters, upper case
  std::uint64_t word_length_ = 0;       // the full length, however long the word grows
  std::uint32_t word_offset_ = 0;
  char bucket_letter_ = 'A';

  unsigned long block_count_ = 0;

  // Entries not yet appended to their bucket files, per letter A..Z: room for kPendingEntries
  // each, taken when the letter's first word ends, and how many bytes of it are used.
  std::array<std::vector<unsigned char>, 26> pending_;
  std::array<std::size_t, 26> pending_bytes_{};
};

// Takes the 34-byte header at `at`: from the piece when it lies inside, else read on its own (it
// crosses the end of the piece). Returns false when the file ends before the header is complete.
bool WordScanner::take_header(std::FILE* in, const std::vector<unsigned char>& piece,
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
    if (!read_at(in, static_cast<std::int64_t>(at), header.data(), header.size())) return false;
  }
  has_date_ = options_.date_option && header[kApplicationCodeOffset] == kAppointmentCode;
  if (has_date_) {
    for (std::size_t i = 0; i < kDateSize; ++i)
      date_[i] = static_cast<char>(header[kHeaderDateOffset + i]);
  }
  return true;
}

void WordScanner::finish_word() {
  in_word_ = false;
  if (word_length_ <
      static_cast<std::uint64_t>(options_.min_word_length < 0 ? 0 : options_.min_word_length))
    return;
  const auto letter = static_cast<std::size_t>(bucket_letter_ - 'A');
  std::vector<unsigned char>& pending = pending_[letter];
  if (pending.empty()) pending.resize(kPendingEntries * kEntrySize);
  // The entry, laid out in place: word field, block offset, word offset.
  unsigned char* out = pending.data() + pending_bytes_[letter];
  const std::size_t kept =
      word_length_ < kWordSize ? static_cast<std::size_t>(word_length_) : kWordSize;
  std::memset(out, ' ', kWordSize);
  std::memcpy(out, word_.data(), kept);
  if (has_date_) std::memcpy(out + kWordDateOffset, date_.data(), kDateSize);
  write_u32le(out + kWordSize, block_offset_);
  write_u32le(out + kWordSize + 4, word_offset_);
  pending_bytes_[letter] += kEntrySize;
  if (pending_bytes_[letter] == pending.size()) flush(letter);
}

void WordScanner::flush(std::size_t letter) {
  if (pending_bytes_[letter] == 0) return;
  std::FILE* bucket = cache_.open_bucket(static_cast<char>('A' + letter), "a+b");
  // A bucket that cannot take its entries (a full disk) ends the build at once.
  if (std::fwrite(pending_[letter].data(), 1, pending_bytes_[letter], bucket) !=
      pending_bytes_[letter])
    report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  pending_bytes_[letter] = 0;
}

void WordScanner::flush_all() {
  for (std::size_t letter = 0; letter < pending_.size(); ++letter) flush(letter);
}

void WordScanner::run(std::FILE* in, std::vector<unsigned char>& piece) {
  // The first block begins at offset 0.
  block_offset_ = 0;
  if (!take_header(in, piece, 0, 0, 0)) return;
  std::uint64_t position = kBlockHeaderSize;  // where the next piece begins

  // Whether the last character looked at was '&'. Folding turns no code into '&' or '@', so the
  // end mark is found on the bytes as they stand.
  bool after_ampersand = false;
  for (;;) {
    std::size_t length =
        read_some_at(in, static_cast<std::int64_t>(position), piece.data(), kPieceSize);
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
        while (at < length && kWordByte[bytes[at]] != 0) {
          if (word_length < kWordSize)
            word_[static_cast<std::size_t>(word_length)] = static_cast<char>(kWordByte[bytes[at]]);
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
        word_[0] = static_cast<char>(kWordByte[c]);
        bucket_letter_ = word_[0];
        continue;
      }
      if (c == '@' && after_ampersand) {
        after_ampersand = false;
        ++block_count_;
        if (block_count_ % kProgressMarkEvery == 0) append_log(log_, ". ");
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

void extract_words(ProgressLog& log, std::FILE* record_text,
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
    std::fflush(record_text);  // the exporters' writes must be readable
    try {
      WordScanner scanner(log, options, cache);
      scanner.run(record_text, piece);
      scanner.flush_all();
    } catch (const std::bad_alloc&) {
      report_build_error(log, BuildErrorCode::kOutOfMemory);  // the buffers of waiting entries
    }
  }
  cache.close_all();
}

}  // namespace palmdex
