#include "builder/sort_buckets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/deferred_log.h"
#include "builder/disk_writeback.h"
#include "builder/entry_files.h"
#include "builder/merge_runs.h"
#include "builder/one_thread_stream.h"
#include "shared/index_entry.h"

namespace palmdex {

namespace {

constexpr std::size_t kReadEntries = std::size_t{1} << 13;  // entries per read of a bucket
// The buffer of a handle on the word index: the output buffers go through it in one piece each,
// the merge of runs an entry at a time.
constexpr std::size_t kOutputFileBuffer = std::size_t{1} << 16;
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
  CountingSort(ProgressLog& log, std::FILE* bucket, std::FILE* out, std::mutex* write_turn,
               const std::filesystem::path& scratch_dir, char letter, const SortLimits& limits,
               std::uint64_t entries)
      : log_(log),
        out_(out),
        write_turn_(write_turn),
        capacity_(std::max<std::size_t>(limits.output_entries, 1)),
        table_(limits.max_distinct_words),
        scratch_(log, scratch_dir, letter),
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
      write_output(output.data(), static_cast<std::size_t>(end - first));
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
    write_output(output.data(), static_cast<std::size_t>(placed));
  }

  // Writes one output buffer to the word index, through to the host. Buckets sorted at the same
  // time take turns: the host lets one write into a file at a time, and threads that wait for it
  // there spin instead of sleeping.
  void write_output(const unsigned char* bytes, std::size_t count) {
    std::unique_lock<std::mutex> turn;
    if (write_turn_ != nullptr) turn = std::unique_lock<std::mutex>(*write_turn_);
    write_entries(log_, out_, bytes, count);
    if (std::fflush(out_) != 0) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  }

  // A partition file's item: the entry, then its slot within the partition (u32 LE).
  static constexpr std::size_t kPartItemSize = kEntrySize + 4;

  ProgressLog& log_;
  std::FILE* out_;
  std::mutex* write_turn_;  // shared by the buckets sorted at the same time; null for one
  std::uint64_t capacity_;  // entries per output buffer
  WordTable table_;
  ScratchFiles scratch_;  // the ids and partition files; before them, so that it outlives them
  EntryIds ids_;
  EntryReader reader_;
  std::uint64_t total_ = 0;  // entries counted
};

// One bucket to sort: opened by the driver, which also knows from the sizes of all the buckets
// where in the word index its sorted entries go, so that buckets can be sorted in any order and
// at the same time. What became of it is noted for the driver.
struct BucketJob {
  char letter = 'A';
  File bucket;                 // empty: no bucket of this letter
  std::uint64_t entries = 0;   // whole entries in the bucket
  std::uint64_t index_at = 0;  // where its sorted entries begin in the word index (bytes)

  // Set by the thread that sorted it.
  DeferredLog log;             // what the sort logged (an error), when it ran on a thread
  std::exception_ptr failure;  // a build error or anything else that ended its sort
  bool queued = false;         // handed to the threads (set before they start)
  bool done = false;
};

// Opens the word index once more for one bucket's entries and positions it where they go. Each
// bucket writes through a handle of its own, so buckets sorted at the same time never share one.
File open_index_at(ProgressLog& log, const std::filesystem::path& word_index_path,
                   std::uint64_t at) {
  File out = open_regular_file(word_index_path, "r+b", Links::refuse);
  if (!out || !seek_to(out.get(), static_cast<std::int64_t>(at)))
    report_build_error(log, BuildErrorCode::kCreateFileFailed);
  std::setvbuf(out.get(), nullptr, _IOFBF, kOutputFileBuffer);
  use_from_one_thread(out.get());  // the merge of runs writes it an entry at a time
  return out;
}

// Sorts one bucket into its place in the word index and deletes it.
void sort_bucket(ProgressLog& log, const std::filesystem::path& dir, BucketJob& job,
                 const std::filesystem::path& word_index_path, std::mutex* write_turn,
                 const SortLimits& limits, std::vector<unsigned char>& output) {
  if (!job.bucket) return;  // no word of this letter
  if (job.entries > 0) {
    File out = open_index_at(log, word_index_path, job.index_at);
    try {
      bool sorted = false;
      {
        // Gone, with its scratch files and memory, before the runs begin.
        CountingSort counting(log, job.bucket.get(), out.get(), write_turn, dir, job.letter, limits,
                              job.entries);
        sorted = counting.count();
        if (sorted) counting.write(output);
      }
      if (!sorted) {
        output = {};  // the runs take their own buffer
        sort_in_runs(log, job.bucket.get(), out.get(), dir, job.letter, limits.output_entries);
      }
    } catch (const std::bad_alloc&) {
      report_build_error(log, BuildErrorCode::kOutOfMemoryForSort);
    }
    // A word index cut short by a full disk must not pass for a complete one.
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()) != 0)
      report_build_error(log, BuildErrorCode::kCreateFileFailed);
    // The bucket's entries start on their way to the disk now, while other buckets are sorted:
    // the word index's flush at the end then waits for little.
    start_writeback(out.get(), job.index_at, job.entries * kEntrySize);
    if (std::fclose(out.release()) != 0) report_build_error(log, BuildErrorCode::kCreateFileFailed);
  }
  job.bucket.reset();
  std::error_code ignored;
  std::filesystem::remove(dir / bucket_file_name(job.letter), ignored);
}

// What each of several buckets sorted at the same time may take: together about one and a half
// times the output buffer of a single sort (the words counted shared out alike), so that the
// memory of the whole sort stays bounded whatever the number of threads.
SortLimits share_of(const SortLimits& limits, unsigned workers) {
  if (workers <= 1) return limits;
  SortLimits share = limits;
  share.output_entries = std::max<std::size_t>(
      1, std::min(limits.output_entries, limits.output_entries * 3 / (2 * std::size_t{workers})));
  share.max_distinct_words = std::max<std::size_t>(1, limits.max_distinct_words / workers);
  return share;
}

// Sorts the buckets on `workers` threads of their own, the largest first (so that the longest
// sort starts at once), while the driving thread waits for them letter by letter. The
// destructor lets the threads finish the bucket in hand, takes no more, and joins them.
class SortThreads {
 public:
  SortThreads(std::vector<BucketJob>& jobs, const std::filesystem::path& dir,
              const std::filesystem::path& word_index_path, const SortLimits& limits,
              unsigned workers)
      : jobs_(jobs),
        dir_(dir),
        word_index_path_(word_index_path),
        limits_(share_of(limits, workers)) {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      jobs_[i].queued = static_cast<bool>(jobs_[i].bucket);
      if (jobs_[i].queued) order_.push_back(i);
    }
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return jobs_[a].entries > jobs_[b].entries;
    });
    try {
      for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  SortThreads(const SortThreads&) = delete;
  SortThreads& operator=(const SortThreads&) = delete;
  ~SortThreads() { stop(); }

  // Waits until the bucket of `job` is sorted; passes on what its sort logged and what ended it.
  void wait_for(BucketJob& job, ProgressLog& log) {
    if (!job.queued) return;  // no bucket of this letter
    {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return job.done; });
    }
    job.log.pass_on(log);
    if (job.failure) std::rethrow_exception(job.failure);
  }

 private:
  void work() {
    std::vector<unsigned char> output;  // kept from bucket to bucket, as in a single sort
    for (;;) {
      BucketJob* job = nullptr;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || next_ == order_.size()) return;
        job = &jobs_[order_[next_++]];
      }
      try {
        sort_bucket(job->log, dir_, *job, word_index_path_, &write_turn_, limits_, output);
      } catch (...) {
        job->failure = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    }
  }

  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  std::vector<BucketJob>& jobs_;
  const std::filesystem::path& dir_;
  const std::filesystem::path& word_index_path_;
  SortLimits limits_;
  std::vector<std::size_t> order_;  // the jobs with a bucket, largest first
  std::mutex mutex_;
  std::condition_variable finished_;
  std::mutex write_turn_;  // whose output buffer goes into the word index now
  std::size_t next_ = 0;   // in order_
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Opens the buckets A..Z ("rb") and lays out where each one's sorted entries go.
std::vector<BucketJob> open_buckets(const std::filesystem::path& dir) {
  std::vector<BucketJob> jobs(26);
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    BucketJob& job = jobs[i];
    job.letter = static_cast<char>('A' + i);
    job.bucket = open_regular_file(dir / bucket_file_name(job.letter), "rb", Links::refuse);
    if (!job.bucket) continue;
    const std::int64_t size = file_size(job.bucket.get());
    job.entries = size < 0 ? 0 : static_cast<std::uint64_t>(size) / kEntrySize;
    job.index_at = at;
    at += job.entries * kEntrySize;
  }
  return jobs;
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
  std::vector<BucketJob> jobs = open_buckets(bucket_dir);
  const auto buckets = static_cast<unsigned>(std::count_if(
      jobs.begin(), jobs.end(), [](const BucketJob& job) { return job.entries > 0; }));
  const unsigned workers = std::min(limits.workers, buckets);
  if (workers <= 1) {
    std::vector<unsigned char> output;
    for (BucketJob& job : jobs) {
      append_log(log, std::string_view(&job.letter, 1));
      sort_bucket(log, bucket_dir, job, word_index_path, nullptr, limits, output);
    }
  } else {
    SortThreads threads(jobs, bucket_dir, word_index_path, limits, workers);
    for (BucketJob& job : jobs) {
      append_log(log, std::string_view(&job.letter, 1));
      threads.wait_for(job, log);
    }
  }
  // A word index cut short by a full disk must not pass for a complete one; a complete one is on
  // the disk before it replaces the previous one.
  if (std::fflush(index.get()) != 0 || std::ferror(index.get()) != 0 ||
      !flush_to_disk(index.get()) || std::fclose(index.release()) != 0)
    report_build_error(log, BuildErrorCode::kCreateFileFailed);
}

}  // namespace palmdex
