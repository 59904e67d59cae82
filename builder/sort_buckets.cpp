#include "builder/sort_buckets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <queue>
#include <string>
#include <system_error>
#include <vector>

#include "builder/extract_words.h"
#include "shared/index_entry.h"

namespace palmdex {

namespace {

using EntryBytes = std::array<unsigned char, kEntrySize>;

constexpr std::size_t kReadEntries = std::size_t{1} << 15;  // entries per read of a bucket
constexpr std::size_t kOutputFileBuffer = std::size_t{1} << 20;
constexpr std::size_t kMergeFanIn = 64;
constexpr std::size_t kMergeReadEntries = std::size_t{1} << 12;  // per run being merged
constexpr std::size_t kPartFileBuffer = std::size_t{1} << 16;   // per partition being written
// Up to this many output buffers a bucket is placed by passes over it, beyond by partition files.
constexpr std::uint64_t kMaxRangePasses = 8;

// Word order, then ascending word offset: a total order on the entries of a sound bucket.
bool entry_less(const unsigned char* a, const unsigned char* b) {
  const int by_word = std::memcmp(a, b, kWordSize);
  if (by_word != 0) return by_word < 0;
  return read_u32le(a + 22) < read_u32le(b + 22);
}

void write_or_fail(BuildState& state, std::FILE* out, const unsigned char* bytes, std::size_t entries) {
  if (entries == 0) return;
  if (std::fwrite(bytes, kEntrySize, entries, out) != entries) report_build_error(state.log, 1);
}

// Reads a file of fixed-size records (entries, or entries with their slot) from its start in
// chunks of whole records; a trailing piece shorter than a record is never returned.
class RecordReader {
 public:
  RecordReader(std::FILE* file, std::size_t chunk_records, std::size_t record_size = kEntrySize)
      : file_(file), record_size_(record_size), buffer_(chunk_records * record_size) {}

  void rewind() { done_ = !seek_to(file_, 0); }

  // Reads the next chunk; returns its number of records, 0 at the end.
  std::size_t next() {
    if (done_) return 0;
    const std::size_t wanted = buffer_.size() / record_size_;
    const std::size_t got = std::fread(buffer_.data(), record_size_, wanted, file_);
    if (got < wanted) done_ = true;
    return got;
  }

  const unsigned char* record(std::size_t i) const { return buffer_.data() + i * record_size_; }

 private:
  std::FILE* file_;
  std::size_t record_size_;
  std::vector<unsigned char> buffer_;
  bool done_ = false;
};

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
    std::uint64_t h = key.high * 0x9E3779B97F4A7C15ull ^ (key.middle + key.low) * 0xC2B2AE3D27D4EB4Full;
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

// Run files of one bucket, removed when the sort of the bucket ends, on every path.
class RunFiles {
 public:
  explicit RunFiles(const BuildState& state) : state_(state) {}
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles() {
    for (const auto& path : paths_) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }

  // Creates the next run file ("w+b"). Its extension .ydb keeps it out of every scan, like the
  // bucket files, should a killed build leave it behind.
  File create(std::filesystem::path& path) {
    path = state_.in_dir(kRunFilePrefix + std::to_string(paths_.size()) + kRunFileSuffix);
    paths_.push_back(path);
    remove_unless_directory(path);  // whatever stands there is never written through
    File file = create_new_file(path);
    if (!file) report_build_error(state_.log, 1);
    return file;
  }

 private:
  const BuildState& state_;
  std::vector<std::filesystem::path> paths_;
};

// Merges sorted runs into `out`.
void merge_runs(BuildState& state, std::vector<File>& runs, std::FILE* out) {
  std::vector<RecordReader> readers;
  readers.reserve(runs.size());
  std::vector<std::size_t> counts(runs.size());
  std::vector<std::size_t> cursors(runs.size());
  for (File& run : runs) {
    readers.emplace_back(run.get(), kMergeReadEntries);
    readers.back().rewind();
  }
  auto current = [&](std::size_t run) { return readers[run].record(cursors[run]); };
  // Smallest entry on top; equal entries by run order, so the merge is deterministic.
  auto later = [&](std::size_t a, std::size_t b) {
    if (entry_less(current(b), current(a))) return true;
    if (entry_less(current(a), current(b))) return false;
    return a > b;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  for (std::size_t run = 0; run < runs.size(); ++run) {
    counts[run] = readers[run].next();
    if (counts[run] > 0) heap.push(run);
  }
  while (!heap.empty()) {
    const std::size_t run = heap.top();
    heap.pop();
    write_or_fail(state, out, current(run), 1);
    if (++cursors[run] == counts[run]) {
      cursors[run] = 0;
      counts[run] = readers[run].next();
      if (counts[run] == 0) continue;
    }
    heap.push(run);
  }
}

// Sorts a bucket with too many distinct words: sorted runs of bounded size, merged at most
// kMergeFanIn at a time.
void sort_in_runs(BuildState& state, std::FILE* bucket, std::FILE* out, const SortLimits& limits) {
  const std::size_t run_entries = std::max<std::size_t>(limits.output_entries, 1);
  std::vector<EntryBytes> chunk(run_entries);
  RunFiles run_files(state);
  std::vector<File> runs;
  if (!seek_to(bucket, 0)) return;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), kEntrySize, run_entries, bucket);
    if (got == 0) break;
    std::sort(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got),
              [](const EntryBytes& a, const EntryBytes& b) { return entry_less(a.data(), b.data()); });
    if (runs.empty() && got < run_entries) {
      write_or_fail(state, out, chunk.front().data(), got);  // the whole bucket in one piece
      return;
    }
    std::filesystem::path path;
    File run = run_files.create(path);
    write_or_fail(state, run.get(), chunk.front().data(), got);
    if (std::fflush(run.get()) != 0) report_build_error(state.log, 1);
    runs.push_back(std::move(run));
    if (got < run_entries) break;
  }
  chunk = {};
  // Merge in levels until one merge can write the output.
  while (runs.size() > kMergeFanIn) {
    std::vector<File> group;
    for (std::size_t i = 0; i < kMergeFanIn; ++i) group.push_back(std::move(runs[i]));
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(kMergeFanIn));
    std::filesystem::path path;
    File merged = run_files.create(path);
    merge_runs(state, group, merged.get());
    if (std::fflush(merged.get()) != 0) report_build_error(state.log, 1);
    runs.push_back(std::move(merged));
  }
  merge_runs(state, runs, out);
}

// The word id of every entry of a bucket, in bucket order, noted by the count so that placing an
// entry needs no second lookup of its word. Held in memory for a bucket that fits one output
// buffer (at most 4 bytes per entry of it), else in a scratch file that is read back in step with
// the bucket, a chunk at a time. The file holds the ids as this process wrote them and is never
// read by anything else.
class EntryIds {
 public:
  EntryIds(BuildState& state, RunFiles& files, std::uint64_t entries, bool in_memory)
      : state_(state) {
    if (in_memory) {
      ids_.reserve(static_cast<std::size_t>(entries));
    } else {
      std::filesystem::path path;
      file_ = files.create(path);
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
    if (std::fflush(file_.get()) != 0) report_build_error(state_.log, 1);
  }

  void rewind() {
    next_ = 0;
    if (file_ && !seek_to(file_.get(), 0)) report_build_error(state_.log, 1);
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
      report_build_error(state_.log, 1);
    return ids_.data();
  }

 private:
  void write_chunk() {
    if (!ids_.empty() && std::fwrite(ids_.data(), sizeof(std::uint32_t), ids_.size(), file_.get()) != ids_.size())
      report_build_error(state_.log, 1);
    ids_.clear();
  }

  BuildState& state_;
  File file_;
  std::vector<std::uint32_t> ids_;
  std::size_t next_ = 0;
};

// Sorts one bucket by counting its distinct words. Returns false (nothing written) when the
// bucket has more distinct words than the limits allow.
//
// The count numbers the words and notes every entry's word; once the words are sorted each knows
// its slots in the sorted bucket, and a streamed pass hands each entry the next slot of its word,
// so equal words keep the bucket's (word offset) order. A bucket that fits the output buffer is
// placed there at once. A somewhat larger one is placed one buffer of slots per pass over the
// bucket (reading it again is cheap: it was just written and is still cached). A much larger one
// is first split by slot into partition files of one buffer each (the entry and its slot in the
// partition), which are then placed one after the other.
//
// `output` is the output buffer, kept from bucket to bucket and grown to what a bucket needs (at
// most limits.output_entries entries).
bool sort_by_counting(BuildState& state, std::FILE* bucket, std::FILE* out, const SortLimits& limits,
                      std::vector<unsigned char>& output) {
  const std::int64_t size = file_size(bucket);
  if (size < 0) return true;
  const auto entries = static_cast<std::uint64_t>(size) / kEntrySize;
  if (entries == 0) return true;
  const std::uint64_t capacity = std::max<std::size_t>(limits.output_entries, 1);

  WordTable table(limits.max_distinct_words);
  RunFiles scratch(state);  // the ids and partition files; before them, so it outlives them
  EntryIds ids(state, scratch, entries, entries <= capacity);
  RecordReader reader(bucket, kReadEntries);
  reader.rewind();
  for (std::size_t got = reader.next(); got > 0; got = reader.next()) {
    for (std::size_t i = 0; i < got; ++i) {
      const std::uint32_t id = table.count(reader.record(i));
      if (id == WordTable::kNoWord) return false;
      ids.put(id);
    }
  }
  ids.finish();
  const std::uint64_t total = table.sort();
  if (total == 0) return true;

  const std::size_t needed = static_cast<std::size_t>(std::min(total, capacity)) * kEntrySize;
  if (output.size() < needed) {
    output = {};  // given back first, so that the old and the new buffer are never held together
    output.resize(needed);
  }
  const std::uint64_t ranges = (total + capacity - 1) / capacity;

  // One streamed pass over the bucket that hands every entry, in bucket order, its slot in the
  // sorted bucket.
  const auto for_each_slot = [&](auto&& visit) {
    table.reset_cursors();
    reader.rewind();
    ids.rewind();
    for (std::size_t got = reader.next(); got > 0; got = reader.next()) {
      const std::uint32_t* id = ids.next(got);
      for (std::size_t i = 0; i < got; ++i) visit(table.next_slot(id[i]), reader.record(i));
    }
  };

  if (ranges <= kMaxRangePasses) {
    for (std::uint64_t first = 0; first < total; first += capacity) {
      const std::uint64_t end = std::min(total, first + capacity);
      for_each_slot([&](std::uint64_t slot, const unsigned char* entry) {
        if (slot >= first && slot < end)
          std::memcpy(output.data() + (slot - first) * kEntrySize, entry, kEntrySize);
      });
      write_or_fail(state, out, output.data(), static_cast<std::size_t>(end - first));
    }
    return true;
  }

  constexpr std::size_t kPartRecordSize = kEntrySize + 4;
  const std::uint64_t partitions = ranges;
  // At most kMergeFanIn partition files are written by one pass over the bucket.
  for (std::uint64_t group = 0; group < partitions; group += kMergeFanIn) {
    const std::uint64_t group_end = std::min<std::uint64_t>(partitions, group + kMergeFanIn);
    std::vector<File> parts;
    for (std::uint64_t p = group; p < group_end; ++p) {
      std::filesystem::path path;
      parts.push_back(scratch.create(path));
      std::setvbuf(parts.back().get(), nullptr, _IOFBF, kPartFileBuffer);
    }
    for_each_slot([&](std::uint64_t slot, const unsigned char* entry) {
      const std::uint64_t part = slot / capacity;
      if (part < group || part >= group_end) return;
      std::array<unsigned char, kPartRecordSize> record{};
      std::memcpy(record.data(), entry, kEntrySize);
      write_u32le(record.data() + kEntrySize, static_cast<std::uint32_t>(slot - part * capacity));
      std::fwrite(record.data(), 1, record.size(),
                  parts[static_cast<std::size_t>(part - group)].get());
    });
    for (std::uint64_t p = group; p < group_end; ++p) {
      std::FILE* part = parts[static_cast<std::size_t>(p - group)].get();
      if (std::fflush(part) != 0 || std::ferror(part) != 0) report_build_error(state.log, 1);
      const std::uint64_t placed = std::min(capacity, total - p * capacity);
      RecordReader part_reader(part, kReadEntries, kPartRecordSize);
      part_reader.rewind();
      for (std::size_t got = part_reader.next(); got > 0; got = part_reader.next()) {
        for (std::size_t i = 0; i < got; ++i) {
          const std::uint32_t local = read_u32le(part_reader.record(i) + kEntrySize);
          if (local < placed) std::memcpy(output.data() + std::size_t{local} * kEntrySize, part_reader.record(i), kEntrySize);
        }
      }
      write_or_fail(state, out, output.data(), static_cast<std::size_t>(placed));
      parts[static_cast<std::size_t>(p - group)].reset();
    }
  }
  return true;
}

void sort_bucket(BuildState& state, char letter, std::FILE* out, const SortLimits& limits,
                 std::vector<unsigned char>& output) {
  const std::filesystem::path path = state.in_dir(bucket_file_name(letter).string());
  File bucket = open_regular_file(path, "rb", Links::refuse);
  if (!bucket) return;  // no word of this letter
  try {
    if (!sort_by_counting(state, bucket.get(), out, limits, output)) {
      output = {};  // the runs take their own buffer
      sort_in_runs(state, bucket.get(), out, limits);
    }
  } catch (const std::bad_alloc&) {
    report_build_error(state.log, 13);
  }
  bucket.reset();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

void sort_buckets(BuildState& state) { sort_buckets(state, SortLimits{}); }

void sort_buckets(BuildState& state, const SortLimits& limits) {
  append_log(state.log, "\nSort index ");
  File index = open_bucket(state, '?', "w+b");
  std::setvbuf(index.get(), nullptr, _IOFBF, kOutputFileBuffer);
  std::vector<unsigned char> output;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    append_log(state.log, std::string_view(&letter, 1));
    sort_bucket(state, letter, index.get(), limits, output);
  }
  // A word index cut short by a full disk must not pass for a complete one; a complete one is on
  // the disk before it replaces the previous one.
  if (std::fflush(index.get()) != 0 || std::ferror(index.get()) != 0 ||
      !flush_to_disk(index.get()) || std::fclose(index.release()) != 0)
    report_build_error(state.log, 1);
}

}  // namespace palmdex
