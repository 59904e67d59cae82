#include "builder/extract_words.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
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

// Where the scan's full buffers of entries and its progress marks go: straight to the bucket
// files and the log, or (write-behind) into a queue that a writer thread of its own empties in
// the order they came. The writer thread then also appends the progress marks, so that an error
// of a bucket file stands in the log behind exactly the marks a scan without it would have
// logged before it.
class BucketOutput {
 public:
  BucketOutput(ProgressLog& log, BucketCache& cache, bool write_behind) : log_(log), cache_(cache) {
    if (!write_behind) return;
    for (std::size_t i = 0; i < kSpareBuffers; ++i)
      free_.emplace_back(kPendingEntries * kEntrySize);
    writer_ = std::thread([this] { write_queued(); });
  }
  BucketOutput(const BucketOutput&) = delete;
  BucketOutput& operator=(const BucketOutput&) = delete;
  ~BucketOutput() { stop_writer(); }

  // Appends the first `bytes` of `buffer` to the bucket file of `letter`. With write-behind the
  // buffer is swapped for an empty one of the same size.
  void write(char letter, std::vector<unsigned char>& buffer, std::size_t bytes) {
    if (!writer_.joinable()) {
      append_entries(letter, buffer.data(), bytes);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    scan_waiting_ = true;
    room_.wait(lock, [&] { return failed_ || !free_.empty(); });
    scan_waiting_ = false;
    if (failed_) {
      lock.unlock();
      finish();
    }
    std::vector<unsigned char> empty = std::move(free_.back());
    free_.pop_back();
    queue_.push_back({letter, std::move(buffer), bytes});
    buffer = std::move(empty);
    wake_writer(lock);
  }

  // Appends a progress mark.
  void mark() {
    if (!writer_.joinable()) {
      append_log(log_, ". ");
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (failed_) {
      lock.unlock();
      finish();
    }
    queue_.push_back({kMark, {}, 0});
    // A mark alone does not wake the writer: it goes out with the next buffer, or at the end.
  }

  // Waits until everything handed over is written; passes on what stopped the writer thread
  // (a build error, already logged).
  void finish() {
    stop_writer();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr char kMark = '\0';
  // Buffers the scan may fill while the writer is behind: 16 x 32 KB.
  static constexpr std::size_t kSpareBuffers = 16;

  struct Item {
    char letter;  // kMark for a progress mark
    std::vector<unsigned char> buffer;
    std::size_t bytes;
  };

  void append_entries(char letter, const unsigned char* bytes, std::size_t count) {
    std::FILE* bucket = cache_.open_bucket(letter, "a+b");
    // A bucket that cannot take its entries (a full disk) ends the build at once.
    if (std::fwrite(bytes, 1, count, bucket) != count)
      report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  }

  void write_queued() {
    for (;;) {
      Item item;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        writer_waiting_ = true;
        queued_.wait(lock, [&] { return ending_ || !queue_.empty(); });
        writer_waiting_ = false;
        if (queue_.empty()) return;
        item = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        if (item.letter == kMark) {
          append_log(log_, ". ");
        } else {
          append_entries(item.letter, item.buffer.data(), item.bytes);
        }
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        failed_ = true;
        room_.notify_all();
        return;
      }
      if (item.letter != kMark) {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(item.buffer));
        if (scan_waiting_) room_.notify_one();
      }
    }
  }

  // Wakes the writer thread only when it waits: waking it for every item costs more than it
  // takes to write one.
  void wake_writer(std::unique_lock<std::mutex>& lock) {
    const bool waiting = writer_waiting_;
    lock.unlock();
    if (waiting) queued_.notify_one();
  }

  void stop_writer() {
    if (!writer_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    queued_.notify_one();
    writer_.join();
  }

  ProgressLog& log_;
  BucketCache& cache_;
  std::mutex mutex_;
  std::condition_variable queued_;  // the writer waits for items
  std::condition_variable room_;    // the scan waits for an empty buffer
  std::deque<Item> queue_;
  std::vector<std::vector<unsigned char>> free_;
  bool ending_ = false;  // no more items come: the writer ends once the queue is empty
  bool writer_waiting_ = false;
  bool scan_waiting_ = false;
  bool failed_ = false;
  std::exception_ptr failure_;
  std::thread writer_;
};

// The state of one scan, carried from piece to piece.
class WordScanner {
 public:
  WordScanner(const WordOptions& options, BucketOutput& output)
      : options_(options), output_(output) {}

  // Scans the whole record text file.
  void run(RecordTextSource& in, std::vector<unsigned char>& piece);

  // Appends every waiting entry to its bucket file.
  void flush_all();

 private:
  bool take_header(RecordTextSource& in, const std::vector<unsigned char>& piece,
                   std::uint64_t piece_start, std::size_t piece_length, std::uint64_t at);
  void finish_word();
  void flush(std::size_t letter);

  const WordOptions& options_;
  BucketOutput& output_;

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
bool WordScanner::take_header(RecordTextSource& in, const std::vector<unsigned char>& piece,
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
  output_.write(static_cast<char>('A' + letter), pending_[letter], pending_bytes_[letter]);
  pending_bytes_[letter] = 0;
}

void WordScanner::flush_all() {
  for (std::size_t letter = 0; letter < pending_.size(); ++letter) flush(letter);
}

void WordScanner::run(RecordTextSource& in, std::vector<unsigned char>& piece) {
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
        if (block_count_ % kProgressMarkEvery == 0) output_.mark();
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

// A record text file open for reading, whole as it stands.
class FileSource : public RecordTextSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::size_t read(std::uint64_t offset, unsigned char* out, std::size_t size) override {
    return read_some_at(file_, static_cast<std::int64_t>(offset), out, size);
  }

 private:
  std::FILE* file_;
};

void extract_from(ProgressLog& log, RecordTextSource* record_text,
                  const std::filesystem::path& bucket_dir, const WordOptions& options,
                  bool write_behind) {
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
      BucketOutput output(log, cache, write_behind);
      WordScanner scanner(options, output);
      try {
        scanner.run(*record_text, piece);
        scanner.flush_all();
      } catch (const std::bad_alloc&) {
        output.finish();  // what was handed over comes first in the log
        throw;
      }
      output.finish();
    } catch (const std::bad_alloc&) {
      report_build_error(log, BuildErrorCode::kOutOfMemory);  // the buffers of waiting entries
    }
  }
  cache.close_all();
}

}  // namespace

void extract_words(ProgressLog& log, std::FILE* record_text,
                   const std::filesystem::path& bucket_dir, const WordOptions& options) {
  if (record_text == nullptr) {
    extract_from(log, nullptr, bucket_dir, options, false);
    return;
  }
  std::fflush(record_text);  // the exporters' writes must be readable
  FileSource source(record_text);
  extract_from(log, &source, bucket_dir, options, false);
}

void extract_words(ProgressLog& log, RecordTextSource& record_text,
                   const std::filesystem::path& bucket_dir, const WordOptions& options) {
  extract_from(log, &record_text, bucket_dir, options, true);
}

}  // namespace palmdex
