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
#include "builder/sort_memory.h"
#include "builder/word_table.h"
#include "shared/index_entry.h"
#include "shared/page_buffer.h"

namespace palmdex {

namespace {

constexpr std::size_t kReadEntries = std::size_t{1} << 14;  // entries per read of a bucket
// Sorted entries are put together a staging buffer at a time and written in one piece each.
constexpr std::size_t kStageEntries = std::size_t{1} << 14;
// The buffer of a handle on the word index: the merge of runs writes it an entry at a time.
constexpr std::size_t kOutputFileBuffer = std::size_t{1} << 16;
// At most this many partition files are written by one pass over a bucket.
constexpr std::size_t kPartitionFanOut = 64;
constexpr std::size_t kPartFileBuffer = std::size_t{1} << 16;  // per partition being written
// The count looks up the word of the entry this far ahead in the cache before it counts.
constexpr std::size_t kPrefetchAhead = 16;
// Up to this many passes a bucket is placed by passes over it, beyond by partition files.
constexpr std::uint64_t kMaxRangePasses = 8;
// A sort that cannot have the slots of its whole bucket at once takes at least this many.
constexpr std::size_t kLeastSlots = std::size_t{1} << 18;
// What a bucket's sort holds besides its word ids, word table and slots: its read and staging
// buffers and the buffer of its handle on the word index.
constexpr std::size_t kFixedBytes = kReadEntries * (kEntrySize + sizeof(std::uint32_t)) +
                                    kStageEntries * kEntrySize + kOutputFileBuffer;

// An output slot: the two offsets of the entry placed there. Its word comes from the word table
// when the slots are written, as every word has a range of slots of its own.
struct Slot {
  unsigned char offsets[kEntrySize - kWordSize];
};

// A bucket file being sorted: closed and deleted by its sort once it has been read.
struct BucketFile {
  char letter = 'A';
  std::filesystem::path path;
  BucketContents known;  // what the extraction wrote into it; every pass reads exactly this
  File file;             // empty: no bucket of this letter, or read and deleted
};

// The word id of every entry of a bucket, in bucket order, noted by the count so that placing an
// entry needs no second lookup of its word. Held in memory, 16 bits per entry and, once a word
// id needs them, 2 bits more (ids stay below WordTable::kMaxWords); for a bucket whose ids would
// take more than half the sort's memory, in a scratch file that is read back in step with the
// bucket, a chunk at a time. The file holds the ids as this process wrote them and is never read
// by anything else.
class EntryIds {
 public:
  // The bytes the ids of `entries` entries take in memory, 2 bits an entry beyond 16 included.
  static std::size_t memory_bytes(std::uint64_t entries) {
    return static_cast<std::size_t>(entries) * sizeof(std::uint16_t) +
           static_cast<std::size_t>(entries / 4 + 1);
  }

  // Requires: `memory` holds memory_bytes(entries) for ids in memory.
  EntryIds(ScratchFiles& files, std::uint64_t entries, bool in_memory)
      : log_(files.log()), chunk_(kReadEntries) {
    if (in_memory) {
      low_ = PageArray<std::uint16_t>(static_cast<std::size_t>(entries));
      high_size_ = static_cast<std::size_t>(entries / 4 + 1);
    } else {
      file_ = files.create();
    }
  }

  void put(std::uint32_t id) {
    if (file_) {
      chunk_[chunked_++] = id;
      if (chunked_ == kReadEntries) write_chunk();
      return;
    }
    const std::size_t at = put_++;
    low_[at] = static_cast<std::uint16_t>(id);
    if (id > 0xFFFFu) {
      if (high_.empty()) high_ = PageArray<std::uint8_t>(high_size_);
      high_[at / 4] |= static_cast<std::uint8_t>((id >> 16) << (at % 4 * 2));
    }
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

  // The ids of the next `count` entries (at most kReadEntries). Requires: they were put.
  const std::uint32_t* next(std::size_t count) {
    if (file_) {
      if (std::fread(chunk_.data(), sizeof(std::uint32_t), count, file_.get()) != count)
        report_build_error(log_, BuildErrorCode::kCreateFileFailed);
      return chunk_.data();
    }
    const std::uint16_t* low = low_.data() + next_;
    for (std::size_t i = 0; i < count; ++i) chunk_[i] = low[i];
    if (!high_.empty()) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = next_ + i;
        chunk_[i] |= std::uint32_t{(high_[at / 4] >> (at % 4 * 2)) & 3u} << 16;
      }
    }
    next_ += count;
    return chunk_.data();
  }

 private:
  void write_chunk() {
    if (chunked_ > 0 &&
        std::fwrite(chunk_.data(), sizeof(std::uint32_t), chunked_, file_.get()) != chunked_)
      report_build_error(log_, BuildErrorCode::kCreateFileFailed);
    chunked_ = 0;
  }

  ProgressLog& log_;
  File file_;
  PageArray<std::uint16_t> low_;  // in memory: the low 16 bits of every id
  PageArray<std::uint8_t> high_;  // in memory: bits 16 and 17 of every id, once one has them
  std::size_t high_size_ = 0;
  std::size_t put_ = 0;             // in memory: ids put
  PageArray<std::uint32_t> chunk_;  // the ids handed out last, or waiting for the file
  std::size_t chunked_ = 0;         // ids waiting in chunk_ for the file
  std::size_t next_ = 0;
};

// How the counting sort of one bucket uses memory, fixed by the bucket's size and the share of
// the budget one sort may plan with, whatever the other sorts hold: its word ids in memory or in
// a scratch file, its slots per pass, and the bytes it takes for them (besides its word table).
struct SortPlan {
  bool ids_in_memory = true;
  std::size_t slots = 1;
  std::size_t bytes = 0;
};

SortPlan plan_sort(std::uint64_t entries, const SortLimits& limits, std::size_t share) {
  SortPlan plan;
  std::size_t ids = EntryIds::memory_bytes(entries);
  plan.ids_in_memory = ids <= share / 2;
  if (!plan.ids_in_memory) ids = 0;
  const std::uint64_t wanted =
      std::min<std::uint64_t>(entries, std::max<std::size_t>(limits.output_entries, 1));
  const std::uint64_t room =
      share > kFixedBytes + ids ? (share - kFixedBytes - ids) / sizeof(Slot) : 0;
  plan.slots = static_cast<std::size_t>(
      std::max(std::min<std::uint64_t>(wanted, kLeastSlots), std::min(wanted, room)));
  plan.bytes = kFixedBytes + ids + plan.slots * sizeof(Slot);
  return plan;
}

// One bucket being sorted by counting: the bucket, its distinct words and the word of each entry.
// Sorting by counting takes these passes over the bucket:
//
//   count    numbers the distinct words and notes every entry's word (EntryIds); the words are
//            then sorted, and each knows its first slot in the sorted bucket;
//   place    hands every entry, in bucket order, the next slot of its word (so equal words keep
//            the bucket's word-offset order) and copies its offsets there. The slots are then
//            written in order, each with its word's bytes. A bucket whose slots fit the memory
//            the sort has is placed in one pass; a larger one one range of slots per pass
//            (reading it again is cheap: it was just written and is still cached);
//   split    for a much larger bucket: writes each entry's offsets with its slot into the
//            partition file of its slot range; the partitions are then placed one after the
//            other.
// The bucket is closed and deleted as soon as it has been read for the last time, so that the
// host can use its memory for the entries written next.
class CountingSort {
 public:
  // Requires: `memory` holds plan.bytes.
  CountingSort(ProgressLog& log, BucketFile& bucket, std::FILE* out, std::mutex* write_turn,
               const std::filesystem::path& scratch_dir, const SortLimits& limits,
               const SortPlan& plan, MemoryShare& memory, std::uint64_t entries)
      : log_(log),
        bucket_(bucket),
        out_(out),
        write_turn_(write_turn),
        plan_(plan),
        memory_(memory),
        table_(limits.max_distinct_words, memory),
        scratch_(log, scratch_dir, bucket.letter),
        ids_(scratch_, entries, plan.ids_in_memory),
        reader_(log, bucket.file.get(), kReadEntries, bucket.known),
        stage_(kStageEntries * kEntrySize) {}

  // The count pass. False when the bucket has more distinct words than the limits allow.
  bool count() {
    reader_.rewind();
    for (std::size_t got = reader_.next(); got > 0; got = reader_.next()) {
      for (std::size_t i = 0; i < got; ++i) {
        if (i + kPrefetchAhead < got)
          __builtin_prefetch(table_.first_place(reader_.item(i + kPrefetchAhead)));
        const std::uint32_t id = table_.count(reader_.item(i));
        if (id == WordTable::kNoWord) return false;
        ids_.put(id);
      }
    }
    ids_.finish();
    total_ = table_.sort();
    return true;
  }

  // Writes the sorted bucket. Requires: count() returned true.
  void write() {
    if (total_ == 0) return;
    capacity_ = std::min<std::uint64_t>(total_, std::max<std::size_t>(plan_.slots, 1));
    slots_ = PageArray<Slot>(static_cast<std::size_t>(capacity_));
    const std::uint64_t ranges = (total_ + capacity_ - 1) / capacity_;
    if (ranges <= kMaxRangePasses) {
      place_by_ranges();
    } else {
      place_by_partitions(ranges);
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

  // The place pass, once per range of slots.
  void place_by_ranges() {
    for (std::uint64_t first = 0; first < total_; first += capacity_) {
      const std::uint64_t end = std::min(total_, first + capacity_);
      Slot* slots = slots_.data();
      for_each_slot([&](std::uint64_t slot, const unsigned char* entry) {
        if (slot >= first && slot < end)
          std::memcpy(slots + (slot - first), entry + kWordSize, sizeof(Slot));
      });
      if (end == total_) done_reading();
      write_slots(first, end);
    }
  }

  // The split pass, for at most kPartitionFanOut partitions at a time, then the place pass over
  // each partition.
  void place_by_partitions(std::uint64_t partitions) {
    memory_.add(kPartitionFanOut * kPartFileBuffer);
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
        write_u32le(item.data(), static_cast<std::uint32_t>(slot - part * capacity_));
        std::memcpy(item.data() + 4, entry + kWordSize, sizeof(Slot));
        std::fwrite(item.data(), 1, item.size(),
                    parts[static_cast<std::size_t>(part - group)].get());
      });
      if (group_end == partitions) done_reading();
      for (std::uint64_t p = group; p < group_end; ++p) {
        File& part = parts[static_cast<std::size_t>(p - group)];
        place_partition(part.get(), p * capacity_, std::min(total_, (p + 1) * capacity_));
        part.reset();
      }
    }
  }

  // Places the entries of slots [first, end) from their partition file and writes them.
  void place_partition(std::FILE* part, std::uint64_t first, std::uint64_t end) {
    if (std::fflush(part) != 0 || std::ferror(part) != 0)
      report_build_error(log_, BuildErrorCode::kCreateFileFailed);
    EntryReader part_reader(log_, part, kReadEntries / 2, kPartItemSize);
    part_reader.rewind();
    const std::uint64_t placed = end - first;
    for (std::size_t got = part_reader.next(); got > 0; got = part_reader.next()) {
      for (std::size_t i = 0; i < got; ++i) {
        const std::uint32_t local = read_u32le(part_reader.item(i));
        if (local < placed) std::memcpy(&slots_[local], part_reader.item(i) + 4, sizeof(Slot));
      }
    }
    write_slots(first, end);
  }

  // The bucket has been read for the last time: it is closed and deleted.
  void done_reading() {
    bucket_.file.reset();
    std::error_code ignored;
    std::filesystem::remove(bucket_.path, ignored);
  }

  // Writes slots [first, end) of the sorted bucket, held in slots_ from its start, each with its
  // word's bytes, a staging buffer at a time. Ranges are written in ascending order.
  void write_slots(std::uint64_t first, std::uint64_t end) {
    unsigned char* stage = stage_.data();
    std::size_t staged = 0;
    unsigned char word[kWordSize];
    for (std::uint64_t slot = first; slot < end;) {
      // The words before this range were written by earlier ranges.
      std::uint32_t id = table_.id_at(rank_);
      while (std::uint64_t{table_.first_slot(id)} + table_.entries(id) <= slot)
        id = table_.id_at(++rank_);
      table_.word_bytes_at(rank_, word);
      const std::uint64_t word_end =
          std::min<std::uint64_t>(end, std::uint64_t{table_.first_slot(id)} + table_.entries(id));
      for (; slot < word_end; ++slot) {
        unsigned char* at = stage + staged * kEntrySize;
        std::memcpy(at, word, kWordSize);
        std::memcpy(at + kWordSize, &slots_[static_cast<std::size_t>(slot - first)], sizeof(Slot));
        if (++staged == kStageEntries) {
          write_output(stage, staged);
          staged = 0;
        }
      }
    }
    write_output(stage, staged);
  }

  // Writes staged entries to the word index, through to the host. Buckets sorted at the same
  // time take turns: the host lets one write into a file at a time, and threads that wait for it
  // there spin instead of sleeping.
  void write_output(const unsigned char* bytes, std::size_t count) {
    if (count == 0) return;
    std::unique_lock<std::mutex> turn;
    if (write_turn_ != nullptr) turn = std::unique_lock<std::mutex>(*write_turn_);
    write_entries(log_, out_, bytes, count);
    if (std::fflush(out_) != 0) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  }

  // A partition file's item: the entry's slot within the partition (u32 LE), then its offsets.
  static constexpr std::size_t kPartItemSize = 4 + sizeof(Slot);

  ProgressLog& log_;
  BucketFile& bucket_;
  std::FILE* out_;
  std::mutex* write_turn_;  // shared by the buckets sorted at the same time; null for one
  const SortPlan& plan_;
  MemoryShare& memory_;
  WordTable table_;
  ScratchFiles scratch_;  // the ids and partition files; before them, so that it outlives them
  EntryIds ids_;
  EntryReader reader_;
  PageArray<unsigned char> stage_;
  PageArray<Slot> slots_;
  std::uint64_t capacity_ = 1;  // slots per range
  std::uint64_t total_ = 0;     // entries counted
  std::size_t rank_ = 0;        // in word order: the first word not yet written whole
};

// One bucket to sort: opened by the driver, which also knows from the sizes of all the buckets
// where in the word index its sorted entries go, so that buckets can be sorted in any order and
// at the same time. What became of it is noted for the driver.
struct BucketJob {
  BucketFile bucket;
  bool exists = false;         // there is a bucket of this letter
  std::uint64_t entries = 0;   // whole entries in the bucket
  std::uint64_t index_at = 0;  // where its sorted entries begin in the word index (bytes)

  // Set by the thread that sorted it.
  DeferredLog log;             // what the sort logged (an error), when it ran on a thread
  std::exception_ptr failure;  // a build error or anything else that ended its sort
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

// Sorts the bucket of sorts with more distinct words than the counting sort takes: in runs of
// at most output_entries entries, and of no more than the share of memory it can have.
void sort_bucket_in_runs(ProgressLog& log, BucketJob& job, std::FILE* out,
                         const std::filesystem::path& dir, const SortLimits& limits,
                         std::size_t share, MemoryShare& memory) {
  // The readers of a merge of 64 runs, and the output buffers of the runs.
  constexpr std::size_t kMergeBytes = std::size_t{7} << 20;
  const std::uint64_t wanted =
      std::min<std::uint64_t>(job.entries, std::max<std::size_t>(limits.output_entries, 1));
  const std::uint64_t room = share > kMergeBytes ? (share - kMergeBytes) / kEntrySize : 0;
  const auto run_entries = static_cast<std::size_t>(
      std::max(std::min<std::uint64_t>(wanted, kLeastSlots), std::min(wanted, room)));
  memory.take(kMergeBytes + run_entries * kEntrySize);
  sort_in_runs(log, job.bucket.file.get(), job.bucket.known, out, dir, job.bucket.letter,
               run_entries);
}

// Sorts one bucket into its place in the word index and deletes it, with the memory shared by
// all sorts; `share` is what one sort plans with.
void sort_bucket(ProgressLog& log, const std::filesystem::path& dir, BucketJob& job,
                 const std::filesystem::path& word_index_path, std::mutex* write_turn,
                 const SortLimits& limits, SortMemory& memory, std::size_t share) {
  if (!job.exists) return;  // no word of this letter
  if (job.entries > 0) {
    File out = open_index_at(log, word_index_path, job.index_at);
    try {
      bool sorted = false;
      {
        // Gone, with its scratch files and memory, before the runs begin.
        const SortPlan plan = plan_sort(job.entries, limits, share);
        MemoryShare held(memory);
        held.take(plan.bytes);
        CountingSort counting(log, job.bucket, out.get(), write_turn, dir, limits, plan, held,
                              job.entries);
        sorted = counting.count();
        if (sorted) counting.write();
      }
      if (!sorted) {
        MemoryShare held(memory);
        sort_bucket_in_runs(log, job, out.get(), dir, limits, share, held);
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
  if (job.bucket.file) {
    job.bucket.file.reset();
    std::error_code ignored;
    std::filesystem::remove(job.bucket.path, ignored);
  }
}

// Sorts the buckets on `workers` threads of their own, the largest first (so that the longest
// sort starts at once), sharing one budget of memory, while the driving thread waits for them
// letter by letter. The destructor lets the threads finish the bucket in hand, takes no more,
// and joins them.
class SortThreads {
 public:
  SortThreads(std::vector<BucketJob>& jobs, const std::filesystem::path& dir,
              const std::filesystem::path& word_index_path, const SortLimits& limits,
              unsigned workers)
      : jobs_(jobs),
        dir_(dir),
        word_index_path_(word_index_path),
        limits_(limits),
        memory_(limits.memory_bytes) {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      if (jobs_[i].exists) order_.push_back(i);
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
    if (!job.exists) return;  // no bucket of this letter
    {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return job.done; });
    }
    job.log.pass_on(log);
    if (job.failure) std::rethrow_exception(job.failure);
  }

 private:
  void work() {
    for (;;) {
      BucketJob* job = nullptr;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || next_ == order_.size()) return;
        job = &jobs_[order_[next_++]];
      }
      try {
        sort_bucket(job->log, dir_, *job, word_index_path_, &write_turn_, limits_, memory_,
                    limits_.memory_bytes / 8 * 3);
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
  const SortLimits& limits_;
  SortMemory memory_;
  std::vector<std::size_t> order_;  // the jobs with a bucket, largest first
  std::mutex mutex_;
  std::condition_variable finished_;
  std::mutex write_turn_;  // whose staged entries go into the word index now
  std::size_t next_ = 0;   // in order_
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Opens the buckets that the extraction wrote ("rb") and lays out where each one's sorted
// entries go. A bucket that cannot be opened or does not have the size it was written with is
// kCreateFileFailed.
std::vector<BucketJob> open_buckets(ProgressLog& log, const std::filesystem::path& dir,
                                    const WrittenBuckets& written) {
  std::vector<BucketJob> jobs(26);
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    BucketJob& job = jobs[i];
    job.bucket.letter = static_cast<char>('A' + i);
    job.bucket.path = dir / bucket_file_name(job.bucket.letter);
    job.bucket.known = written[i];
    job.entries = written[i].entries;
    job.exists = job.entries > 0;
    if (!job.exists) continue;
    job.bucket.file = open_regular_file(job.bucket.path, "rb", Links::refuse);
    if (!job.bucket.file ||
        file_size(job.bucket.file.get()) != static_cast<std::int64_t>(job.entries * kEntrySize))
      report_build_error(log, BuildErrorCode::kCreateFileFailed);
    job.index_at = at;
    at += job.entries * kEntrySize;
  }
  return jobs;
}

}  // namespace

bool index_size_allowed(std::uint64_t entries) { return entries <= kMaxIndexEntries; }

void sort_buckets(ProgressLog& log, const std::filesystem::path& bucket_dir,
                  const std::filesystem::path& word_index_path, const WrittenBuckets& written,
                  const SortLimits& limits) {
  append_log(log, "\nSort index ");
  // A word index that some browser could not read whole is never written.
  std::uint64_t entries = 0;
  for (const BucketContents& bucket : written) entries += bucket.entries;
  if (!index_size_allowed(entries)) report_build_error(log, BuildErrorCode::kCreateFileFailed);
  // Created new, after what stood at its name (a file of an earlier build, a link, a FIFO) is
  // removed: nothing that was there is ever written through.
  remove_unless_directory(word_index_path);
  File index = create_new_file(word_index_path);
  if (!index) report_build_error(log, BuildErrorCode::kCreateFileFailed);
  std::vector<BucketJob> jobs = open_buckets(log, bucket_dir, written);
  const auto buckets = static_cast<unsigned>(std::count_if(
      jobs.begin(), jobs.end(), [](const BucketJob& job) { return job.entries > 0; }));
  const unsigned workers = std::min(limits.workers, buckets);
  if (workers <= 1) {
    SortMemory memory(limits.memory_bytes);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      append_log(log, std::string_view(&jobs[i].bucket.letter, 1));
      sort_bucket(log, bucket_dir, jobs[i], word_index_path, nullptr, limits, memory,
                  limits.memory_bytes / 4 * 3);
    }
  } else {
    SortThreads threads(jobs, bucket_dir, word_index_path, limits, workers);
    for (BucketJob& job : jobs) {
      append_log(log, std::string_view(&job.bucket.letter, 1));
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
