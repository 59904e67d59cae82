#include "builder/sort_buckets.h"

#include <algorithm>
#include <array>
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

int compare_words(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, kWordSize); }

// Word order, then ascending word offset: a total order on the entries of a sound bucket.
bool entry_less(const unsigned char* a, const unsigned char* b) {
  const int by_word = compare_words(a, b);
  if (by_word != 0) return by_word < 0;
  return read_u32le(a + 22) < read_u32le(b + 22);
}

void write_or_fail(BuildState& state, std::FILE* out, const unsigned char* bytes, std::size_t entries) {
  if (entries == 0) return;
  if (std::fwrite(bytes, kEntrySize, entries, out) != entries) report_build_error(state.log, 1);
}

// Reads a file of entries from its start in chunks of whole entries; a trailing piece shorter
// than an entry is never returned.
class EntryReader {
 public:
  EntryReader(std::FILE* file, std::size_t chunk_entries) : file_(file), buffer_(chunk_entries * kEntrySize) {}

  void rewind() {
    done_ = !seek_to(file_, 0);
  }

  // Reads the next chunk; returns its number of entries, 0 at the end.
  std::size_t next() {
    if (done_) return 0;
    const std::size_t wanted = buffer_.size() / kEntrySize;
    const std::size_t got = std::fread(buffer_.data(), kEntrySize, wanted, file_);
    if (got < wanted) done_ = true;
    return got;
  }

  const unsigned char* data() const { return buffer_.data(); }

 private:
  std::FILE* file_;
  std::vector<unsigned char> buffer_;
  bool done_ = false;
};

// The distinct words of one bucket with their entry counts, in an open-addressing hash table.
class WordTable {
 public:
  struct Word {
    std::array<unsigned char, kWordSize> bytes{};
    std::uint32_t count = 0;  // entries with this word
    std::uint32_t start = 0;  // its first slot in the sorted bucket
    std::uint32_t seen = 0;   // entries met so far in the current pass
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  explicit WordTable(std::size_t max_words) : max_words_(max_words) { rehash(1024); }

  // Counts one more entry of `word`. Returns false when the word is new and the budget is spent.
  bool count(const unsigned char* word) {
    std::size_t slot = home(word);
    for (;;) {
      const std::uint32_t index = slots_[slot];
      if (index == kNone) break;
      if (compare_words(words_[index].bytes.data(), word) == 0) {
        ++words_[index].count;
        return true;
      }
      slot = (slot + 1) & mask_;
    }
    if (words_.size() >= max_words_) return false;
    Word added;
    std::memcpy(added.bytes.data(), word, kWordSize);
    added.count = 1;
    slots_[slot] = static_cast<std::uint32_t>(words_.size());
    words_.push_back(added);
    if (words_.size() * 2 > slots_.size()) rehash(slots_.size() * 2);
    return true;
  }

  // The word's index. Requires: the word was counted.
  std::uint32_t find(const unsigned char* word) const {
    std::size_t slot = home(word);
    for (;;) {
      const std::uint32_t index = slots_[slot];
      if (index == kNone || compare_words(words_[index].bytes.data(), word) == 0) return index;
      slot = (slot + 1) & mask_;
    }
  }

  // Sorts the words in word order and gives each its first slot; indices change.
  // Returns the number of entries counted.
  std::uint64_t sort_and_place() {
    std::sort(words_.begin(), words_.end(), [](const Word& a, const Word& b) {
      return compare_words(a.bytes.data(), b.bytes.data()) < 0;
    });
    rehash(slots_.size());
    std::uint64_t next = 0;
    for (Word& word : words_) {
      word.start = static_cast<std::uint32_t>(next);
      next += word.count;
    }
    return next;
  }

  std::vector<Word>& words() { return words_; }

 private:
  std::size_t home(const unsigned char* word) const {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint16_t c = 0;
    std::memcpy(&a, word, 8);
    std::memcpy(&b, word + 8, 8);
    std::memcpy(&c, word + 16, 2);
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + c) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & mask_;
  }

  void rehash(std::size_t slot_count) {
    slots_.assign(slot_count, kNone);
    mask_ = slot_count - 1;
    for (std::uint32_t index = 0; index < words_.size(); ++index) {
      std::size_t slot = home(words_[index].bytes.data());
      while (slots_[slot] != kNone) slot = (slot + 1) & mask_;
      slots_[slot] = index;
    }
  }

  std::size_t max_words_;
  std::vector<Word> words_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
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

  // Creates the next run file ("w+b").
  File create(std::filesystem::path& path) {
    path = state_.in_dir("palmdex.s" + std::to_string(paths_.size()));
    paths_.push_back(path);
    File file = open_file(path, "w+b");
    if (!file) report_build_error(state_.log, 1);
    return file;
  }

 private:
  const BuildState& state_;
  std::vector<std::filesystem::path> paths_;
};

// Merges sorted runs into `out`.
void merge_runs(BuildState& state, std::vector<File>& runs, std::FILE* out) {
  std::vector<EntryReader> readers;
  readers.reserve(runs.size());
  std::vector<std::size_t> counts(runs.size());
  std::vector<std::size_t> cursors(runs.size());
  for (File& run : runs) {
    readers.emplace_back(run.get(), kMergeReadEntries);
    readers.back().rewind();
  }
  auto current = [&](std::size_t run) { return readers[run].data() + cursors[run] * kEntrySize; };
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

// Sorts one bucket by counting its distinct words. Returns false (nothing written) when the
// bucket has more distinct words than the limits allow.
bool sort_by_counting(BuildState& state, std::FILE* bucket, std::FILE* out, const SortLimits& limits) {
  WordTable table(limits.max_distinct_words);
  EntryReader reader(bucket, kReadEntries);
  reader.rewind();
  for (std::size_t got = reader.next(); got > 0; got = reader.next()) {
    for (std::size_t i = 0; i < got; ++i)
      if (!table.count(reader.data() + i * kEntrySize)) return false;
  }
  const std::uint64_t total = table.sort_and_place();
  if (total == 0) return true;

  auto& words = table.words();
  const std::uint64_t capacity = std::max<std::size_t>(limits.output_entries, 1);
  const bool one_range = total <= capacity;
  std::vector<unsigned char> output(static_cast<std::size_t>(std::min(total, capacity)) * kEntrySize);

  // One pass per range of output slots [first, end): the entries of the words that overlap the
  // range are taken in bucket order, each to the next slot of its word.
  std::size_t low = 0;  // the word holding slot `first`
  for (std::uint64_t first = 0; first < total; first += capacity) {
    const std::uint64_t end = std::min(total, first + capacity);
    while (std::uint64_t{words[low].start} + words[low].count <= first) ++low;
    std::size_t high = low;  // the word holding slot end - 1
    while (std::uint64_t{words[high].start} + words[high].count < end) ++high;
    for (std::size_t w = low; w <= high; ++w) words[w].seen = 0;
    const unsigned char* low_word = words[low].bytes.data();
    const unsigned char* high_word = words[high].bytes.data();

    reader.rewind();
    for (std::size_t got = reader.next(); got > 0; got = reader.next()) {
      for (std::size_t i = 0; i < got; ++i) {
        const unsigned char* entry = reader.data() + i * kEntrySize;
        if (!one_range && (compare_words(entry, low_word) < 0 || compare_words(entry, high_word) > 0))
          continue;
        WordTable::Word& word = words[table.find(entry)];
        const std::uint64_t slot = std::uint64_t{word.start} + word.seen++;
        if (slot >= first && slot < end)
          std::memcpy(output.data() + (slot - first) * kEntrySize, entry, kEntrySize);
      }
    }
    write_or_fail(state, out, output.data(), static_cast<std::size_t>(end - first));
  }
  return true;
}

void sort_bucket(BuildState& state, char letter, std::FILE* out, const SortLimits& limits) {
  const std::filesystem::path path = state.in_dir(bucket_file_name(letter).string());
  File bucket = open_file(path, "rb");
  if (!bucket) return;  // no word of this letter
  try {
    if (!sort_by_counting(state, bucket.get(), out, limits))
      sort_in_runs(state, bucket.get(), out, limits);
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
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    append_log(state.log, std::string_view(&letter, 1));
    sort_bucket(state, letter, index.get(), limits);
  }
  // A word index cut short by a full disk must not pass for a complete one.
  if (std::fflush(index.get()) != 0 || std::ferror(index.get()) != 0 ||
      std::fclose(index.release()) != 0)
    report_build_error(state.log, 1);
}

}  // namespace palmdex
