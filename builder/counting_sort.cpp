#include "builder/counting_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <vector>

#include "builder/entry_files.h"
#include "builder/entry_ids.h"
#include "builder/word_table.h"
#include "shared/byte_order.h"
#include "shared/index_entry.h"
#include "shared/page_buffer.h"

namespace palmdex {

namespace {

constexpr std::size_t kReadEntries = std::size_t{1} << 14;  // entries per read of a bucket
// Sorted entries are put together a staging buffer at a time and written in one piece each.
constexpr std::size_t kStageEntries = std::size_t{1} << 14;
// At most this many partition files are written by one pass over a bucket.
constexpr std::size_t kPartitionFanOut = 64;
constexpr std::size_t kPartFileBuffer = std::size_t{1} << 16;  // per partition being written
// The count looks up the word of the entry this far ahead in the cache before it counts.
constexpr std::size_t kPrefetchAhead = 16;
// Up to this many passes a bucket is placed by passes over it, beyond by partition files.
constexpr std::uint64_t kMaxRangePasses = 8;
// What a bucket's sort holds besides its word ids, word table and slots: its read and staging
// buffers and the buffer of its handle on the word index.
constexpr std::size_t kFixedBytes = kReadEntries * (kEntrySize + sizeof(std::uint32_t)) +
                                    kStageEntries * kEntrySize + kIndexHandleBuffer;

// An output slot: the two offsets of the entry placed there. Its word comes from the word table
// when the slots are written, as every word has a range of slots of its own.
struct Slot {
  unsigned char offsets[kOffsetsSize];
};

// One bucket being sorted by counting: the bucket, its distinct words and the word of each entry.
class CountingSort {
 public:
  // Requires: context.memory holds plan.bytes.
  CountingSort(const BucketSortContext& context, BucketFile& bucket, const SortPlan& plan)
      : log_(context.log),
        bucket_(bucket),
        out_(context.out),
        write_turn_(context.write_turn),
        plan_(plan),
        memory_(context.memory),
        table_(context.limits.max_distinct_words, context.memory),
        scratch_(context.log, context.scratch_dir, bucket.letter),
        ids_(scratch_, bucket.known.entries, plan.ids_in_memory, kReadEntries),
        reader_(context.log, bucket.file.get(), kReadEntries, bucket.known),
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

}  // namespace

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

bool sort_by_counting(const BucketSortContext& context, BucketFile& bucket, const SortPlan& plan) {
  CountingSort counting(context, bucket, plan);
  if (!counting.count()) return false;
  counting.write();
  return true;
}

}  // namespace palmdex
