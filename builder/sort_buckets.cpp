#include "builder/sort_buckets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/entry_files.h"
#include "builder/merge_runs.h"
#include "shared/index_entry.h"

namespace palmdex {

namespace {

constexpr std::size_t kReadEntries = std::size_t{1} << 15;  // entries per read of a bucket
constexpr std::size_t kOutputFileBuffer = std::size_t{1} << 20;
// At most this many partition files are written by one pass over a bucket.
constexpr std::size_t kPartitionFanOut = 64;
constexpr std::size_t kPartFileBuffer = std::size_t{1} << 16;  // per partition being written
// Up to this many output buffers a bucket is placed by passes over it, beyond by partition files.
constexpr std::uint64_t kMaxRangePasses = 8;

// The 18 word bytes as three big-endian numbers: comparing keys compares the words byte by byte
// as unsigned values, in a few instructions.
struct WordKey {
  std::uint64_t high = 0;    // bytes 0..7
  std::uint64_t middle = 0;  // bytes 8..15
  std::uint32_t low = 0;     // bytes 16..17

  friend bool operator==(const WordKey&, const WordKey&) = default;
  friend bool operator<(const WordKey& a, const WordKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.middle != b.middle) return a.middle < b.middle;
    return a.low < b.low;
  }
};

std::uint64_t read_u64be(const unsigned char* p) {
  std::uint64_t value = 0;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

WordKey key_of(const unsigned char* word) {
  return {read_u64be(word), read_u64be(word + 8), std::uint32_t{word[16]} << 8 | word[17]};
}

// The distinct words of one bucket: an open-addressing hash table of their keys that gives each
// word a dense number (its id, in the order the words were first met), and per id the word's
// key, entry count and output cursor. The table's places hold the key itself, so that a lookup
// touches one place in memory; the per-id arrays stay small enough to live in the cache.
class WordTable {
 public:
  static constexpr std::uint32_t kNoWord = 0xFFFFFFFFu;

  explicit WordTable(std::size_t max_words) : max_words_(max_words) { places_.resize(1024); }

  // Counts one more entry of `word` and returns the word's id; kNoWord when the word is new and
  // the budget is spent.
  std::uint32_t count(const unsigned char* word) {
    const WordKey key = key_of(word);
    std::size_t place = home(key);
    while (places_[place].id != kNoWord) {
      if (places_[place].key == key) {
        const std::uint32_t id = places_[place].id;
        ++counts_[id];
        return id;
      }
      place = (place + 1) & mask();
    }
    if (keys_.size() >= max_words_) return kNoWord;
    const auto id = static_cast<std::uint32_t>(keys_.size());
    places_[place] = {key, id};
    keys_.push_back(key);
    counts_.push_back(1);
    if (keys_.size() * 10 > places_.size() * 7) grow();
    return id;
  }

  // Puts the words in word order and gives every word its first slot in the sorted bucket.
  // Returns the number of entries counted. The hash places are given back: they are not needed
  // any more.
  std::uint64_t sort() {
    places_ = {};
    std::vector<std::uint32_t> order(keys_.size());
    for (std::uint32_t id = 0; id < order.size(); ++id) order[id] = id;
    std::sort(order.begin(), order.end(),
              [this](std::uint32_t a, std::uint32_t b) { return keys_[a] < keys_[b]; });
    starts_.assign(keys_.size(), 0);
    std::uint64_t next = 0;
    for (const std::uint32_t id : order) {
      starts_[id] = static_cast<std::uint32_t>(next);
      next += counts_[id];
    }
    return next;
  }

  // Sets every word's cursor back to its first slot. Requires: sort() ran.
  void reset_cursors() { cursors_ = starts_; }

  // The next slot of the word with `id`, and moves its cursor on. Requires: reset_cursors() ran.
  std::uint32_t next_slot(std::uint32_t id) { return cursors_[id]++; }

 private:
  struct Place {
    WordKey key;
    std::uint32_t id = kNoWord;  // kNoWord for an empty place
  };

  std::size_t mask() const { return places_.size() - 1; }

  std::size_t home(const WordKey& key) const {
    std::uint64_t h =
        key.high * 0x9E3779B97F4A7C15ull ^ (key.middle + key.low) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & mask();
  }

  void grow() {
    std::vector<Place> old(places_.size() * 2);
    old.swap(places_);
    for (const Place& p : old) {
      if (p.id == kNoWord) continue;
      std::size_t place = home(p.key);
      while (places_[place].id != kNoWord) place = (place + 1) & mask();
      places_[place] = p;
    }
  }

  std::size_t max_words_;
  std::vector<Place> places_;
  std::vector<WordKey> keys_;           // by id
  std::vector<std::uint32_t> counts_;   // by id: entries with the word
  std::vector<std::uint32_t> starts_;   // by id: first slot, after sort()
  std::vector<std::uint32_t> cursors_;  // by id: next slot
};

// The word id of every entry of a bucket, in bucket order, noted by the count so that placing an
// entry needs no second lookup of its word. Held in memory for a bucket that fits one output
// buffer (at most 4 bytes per entry of it), else in a scratch file that is read back in step with
// the bucket, a chunk at a time. The file holds the ids as this process wrote them and is never
// read by anything else.
class EntryIds {
 public:
  EntryIds(ScratchFiles& files, std::uint64_t entries, bool in_memory) : log_(files.log()) {
    if (in_memory) {
      ids_.reserve(static_cast<std::size_t>(entries));
    } else {
      file_ = files.create();
      ids_.reserve(kReadEntries);
    }
  }

  void put(std::uint32_t id) {
    ids_.push_back(id);
    if (file_ && ids_.size() == kReadEntries) write_chunk();
  }

  // Ends the count: the ids still waiting go to the file.
  void finish() {
    if (!file_) return;
    write_chunk();
    if (std::fflush(file_.get()) != 0) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  }

  void rewind() {
    next_ = 0;
    if (file_ && !seek_to(file_.get(), 0))
      report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  }

  // The ids of the next `count` entries. Requires: they were put.
  const std::uint32_t* next(std::size_t count) {
    if (!file_) {
      const std::uint32_t* ids = ids_.data() + next_;
      next_ += count;
      return ids;
    }
    ids_.resize(count);
    if (std::fread(ids_.data(), sizeof(std::uint32_t), count, file_.get()) != count)
      report_build_error(log_, BuildErrorCode::kCreateFileFailed);
    return ids_.data();
  }

 private:
  void write_chunk() {
    if (!ids_.empty() &&
        std::fwrite(ids_.data(), sizeof(std::uint32_t), ids_.size(), file_.get()) != ids_.size())
      report_build_error(log_, BuildErrorCode::kCreateFileFailed);
    ids_.clear();
  }

  ProgressLog& log_;
  File file_;
  std::vector<std::uint32_t> ids_;
  std::size_t next_ = 0;
};

// One bucket being sorted by counting: the bucket, its distinct words and the word of each entry.
// Sorting by counting takes these passes over the bucket:
//
//   count    numbers the distinct words and notes every entry's word (EntryIds); the words are
//            then sorted, and each knows its first slot in the sorted bucket;
//   place    hands every entry, in bucket order, the next slot of its word (so equal words keep
//            the bucket's word-offset order) and copies it there, into the output buffer. A bucket
//            that fits the buffer is placed in one pass; a somewhat larger one one buffer of slots
//            per pass (reading it again is cheap: it was just written and is still cached);
//   split    for a much larger bucket: writes each entry with its slot into the partition file
//            of its slot range, one buffer of slots each; the partitions are then placed one
//            after the other.
class CountingSort {
 public:
  CountingSort(ProgressLog& log, std::FILE* bucket, std::FILE* out,
               const std::filesystem::path& scratch_dir, const SortLimits& limits,
               std::uint64_t entries)
      : log_(log),
        out_(out),
        capacity_(std::max<std::size_t>(limits.output_entries, 1)),
        table_(limits.max_distinct_words),
        scratch_(log, scratch_dir),
        ids_(scratch_, entries, entries <= capacity_),
        reader_(bucket, kReadEntries) {}

  // The count pass. False when the bucket has more distinct words than the limits allow.
  bool count() {
    reader_.rewind();
    for (std::size_t got = reader_.next(); got > 0; got = reader_.next()) {
      for (std::size_t i = 0; i < got; ++i) {
        const std::uint32_t id = table_.count(reader_.item(i));
        if (id == WordTable::kNoWord) return false;
        ids_.put(id);
      }
    }
    ids_.finish();
    total_ = table_.sort();
    return true;
  }

  // Writes the sorted bucket through `output`, the output buffer kept from bucket to bucket and
  // grown to what this bucket needs (at most capacity entries). Requires: count() returned true.
  void write(std::vector<unsigned char>& output) {
    if (total_ == 0) return;
    const std::size_t needed = static_cast<std::size_t>(std::min(total_, capacity_)) * kEntrySize;
    if (output.size() < needed) {
      output = {};  // given back first, so that the old and the new buffer are never held together
      output.resize(needed);
    }
    const std::uint64_t ranges = (total_ + capacity_ - 1) / capacity_;
    if (ranges <= kMaxRangePasses) {
      place_by_ranges(output);
    } else {
      place_by_partitions(output, ranges);
    }
  }

 private:
  // One streamed pass over the bucket that hands every entry, in bucket order, its slot in the
  // sorted bucket.
  template <typename Visit>
  void for_each_slot(Visit&& visit) {
    table_.reset_cursors();
    reader_.rewind();
    ids_.rewind();
    for (std::size_t got = reader_.next(); got > 0; got = reader_.next()) {
      const std::uint32_t* id = ids_.next(got);
      for (std::size_t i = 0; i < got; ++i) visit(table_.next_slot(id[i]), reader_.item(i));
    }
  }

  // The place pass, once per buffer of slots.
  void place_by_ranges(std::vector<unsigned char>& output) {
    for (std::uint64_t first = 0; first < total_; first += capacity_) {
      const std::uint64_t end = std::min(total_, first + capacity_);
      for_each_slot([&](std::uint64_t slot, const unsigned char* entry) {
        if (slot >= first && slot < end)
          std::memcpy(output.data() + (slot - first) * kEntrySize, entry, kEntrySize);
      });
      write_entries(log_, out_, output.data(), static_cast<std::size_t>(end - first));
    }
  }

  // The split pass, for at most kPartitionFanOut partitions at a time, then the place pass over
  // each partition.
  void place_by_partitions(std::vector<unsigned char>& output, std::uint64_t partitions) {
    for (std::uint64_t group = 0; group < partitions; group += kPartitionFanOut) {
      const std::uint64_t group_end = std::min<std::uint64_t>(partitions, group + kPartitionFanOut);
      std::vector<File> parts;
      for (std::uint64_t p = group; p < group_end; ++p) {
        parts.push_back(scratch_.create());
        std::setvbuf(parts.back().get(), nullptr, _IOFBF, kPartFileBuffer);
      }
      for_each_slot([&](std::uint64_t slot, const unsigned char* entry) {
        const std::uint64_t part = slot / capacity_;
        if (part < group || part >= group_end) return;
        std::array<unsigned char, kPartItemSize> item{};
        std::memcpy(item.data(), entry, kEntrySize);
        write_u32le(item.data() + kEntrySize, static_cast<std::uint32_t>(slot - part * capacity_));
        std::fwrite(item.data(), 1, item.size(),
                    parts[static_cast<std::size_t>(part - group)].get());
      });
      for (std::uint64_t p = group; p < group_end; ++p) {
        File& part = parts[static_cast<std::size_t>(p - group)];
        place_partition(part.get(), std::min(capacity_, total_ - p * capacity_), output);
        part.reset();
      }
    }
  }

  // Places the `placed` entries of one partition file by their slots and writes them.
  void place_partition(std::FILE* part, std::uint64_t placed, std::vector<unsigned char>& output) {
    if (std::fflush(part) != 0 || std::ferror(part) != 0)
      report_build_error(log_, BuildErrorCode::kCreateFileFailed);
    EntryReader part_reader(part, kReadEntries, kPartItemSize);
    part_reader.rewind();
    for (std::size_t got = part_reader.next(); got > 0; got = part_reader.next()) {
      for (std::size_t i = 0; i < got; ++i) {
        const std::uint32_t local = read_u32le(part_reader.item(i) + kEntrySize);
        if (local < placed)
          std::memcpy(output.data() + std::size_t{local} * kEntrySize, part_reader.item(i),
                      kEntrySize);
      }
    }
    write_entries(log_, out_, output.data(), static_cast<std::size_t>(placed));
  }

  // A partition file's item: the entry, then its slot within the partition (u32 LE).
  static constexpr std::size_t kPartItemSize = kEntrySize + 4;

  ProgressLog& log_;
  std::FILE* out_;
  std::uint64_t capacity_;  // entries per output buffer
  WordTable table_;
  ScratchFiles scratch_;  // the ids and partition files; before them, so that it outlives them
  EntryIds ids_;
  EntryReader reader_;
  std::uint64_t total_ = 0;  // entries counted
};

// Sorts one bucket file into `out` and deletes it; a missing bucket is no word of this letter.
void sort_bucket(ProgressLog& log, const std::filesystem::path& dir, char letter, std::FILE* out,
                 const SortLimits& limits, std::vector<unsigned char>& output) {
  const std::filesystem::path path = dir / bucket_file_name(letter);
  File bucket = open_regular_file(path, "rb", Links::refuse);
  if (!bucket) return;
  try {
    const std::int64_t size = file_size(bucket.get());
    const std::uint64_t entries = size < 0 ? 0 : static_cast<std::uint64_t>(size) / kEntrySize;
    bool sorted = entries == 0;
    if (!sorted) {
      // Gone, with its scratch files and memory, before the runs begin.
      CountingSort counting(log, bucket.get(), out, dir, limits, entries);
      sorted = counting.count();
      if (sorted) counting.write(output);
    }
    if (!sorted) {
      output = {};  // the runs take their own buffer
      sort_in_runs(log, bucket.get(), out, dir, limits.output_entries);
    }
  } catch (const std::bad_alloc&) {
    report_build_error(log, BuildErrorCode::kOutOfMemoryForSort);
  }
  bucket.reset();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

void sort_buckets(ProgressLog& log, const std::filesystem::path& bucket_dir,
                  const std::filesystem::path& word_index_path, const SortLimits& limits) {
  append_log(log, "\nSort index ");
  // Created new, after what stood at its name (a file of an earlier build, a link, a FIFO) is
  // removed: nothing that was there is ever written through.
  remove_unless_directory(word_index_path);
  File index = create_new_file(word_index_path);
  if (!index) report_build_error(log, BuildErrorCode::kCreateFileFailed);
  std::setvbuf(index.get(), nullptr, _IOFBF, kOutputFileBuffer);
  std::vector<unsigned char> output;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    append_log(log, std::string_view(&letter, 1));
    sort_bucket(log, bucket_dir, letter, index.get(), limits, output);
  }
  // A word index cut short by a full disk must not pass for a complete one; a complete one is on
  // the disk before it replaces the previous one.
  if (std::fflush(index.get()) != 0 || std::ferror(index.get()) != 0 ||
      !flush_to_disk(index.get()) || std::fclose(index.release()) != 0)
    report_build_error(log, BuildErrorCode::kCreateFileFailed);
}

}  // namespace palmdex
