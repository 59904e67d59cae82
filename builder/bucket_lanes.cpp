/*
 * Takes chunks of entries from the caller and appends them to per-letter bucket files on writer
 * threads. Each letter maps to one lane, and each lane is a queue emptied by one thread, so files
 * and their counts need no lock. One mutex guards the queues, the byte total and the two flags. A
 * failure is remembered in a flag that turns later work into no-ops, and finish() reports it once
 * the threads have ended.
 */
#include "builder/bucket_lanes.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "builder/bucket_files.h"
#include "builder/extract_words.h"
#include "builder/one_thread_stream.h"

namespace palmdex {

BucketLanes::BucketLanes(std::filesystem::path dir, unsigned writers, std::size_t max_queued_bytes)
    : dir_(std::move(dir)), max_queued_bytes_(max_queued_bytes), lanes_(std::max(writers, 1u)) {
  pool_.start(
      static_cast<unsigned>(lanes_.size()),
      [this](const std::stop_token& stop, unsigned lane) { write_chunks(lanes_[lane], stop); },
      [this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (Lane& lane : lanes_) lane.ready.notify_all();
      });
}

BucketLanes::~BucketLanes() { stop(false); }

void BucketLanes::append(std::size_t letter, ChunkChain&& entries, std::uint32_t shift) {
  if (entries.empty()) return;
  // The remainder fixes the lane: with 4 lanes, letters 1, 5 and 9 (B, F, J) all go to lane 1.
  Lane& lane = lanes_[letter % lanes_.size()];
  std::unique_lock<std::mutex> lock(mutex_);
  // One chunk always goes, however large: the writers make room in any case.
  room_.wait(lock, [&] { return failed_ || queued_bytes_ < max_queued_bytes_; });
  if (failed_) return;
  // The limit is tested before this chunk is added, so the total can pass it: at a limit of 100
  // with 99 queued, a chunk of 50 makes 149.
  queued_bytes_ += entries.size();
  lane.items.push_back({letter, std::move(entries), shift});
  lock.unlock();
  lane.ready.notify_one();
}

bool BucketLanes::finish() {
  stop(true);
  bool closed = !failed_;
  for (File& bucket : buckets_) {
    if (!bucket) continue;
    // A bucket that could not be written in full would lose entries silently.
    if (std::ferror(bucket.get()) != 0 || std::fclose(bucket.release()) != 0) closed = false;
  }
  return closed;
}

void BucketLanes::write_chunks(Lane& lane, const std::stop_token& stop) {
  for (;;) {
    std::optional<Item> item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      lane.ready.wait(lock,
                      [&] { return stop.stop_requested() || draining_ || !lane.items.empty(); });
      // A stop request leaves queued items behind, while draining ends the thread only when its
      // lane is empty.
      if (stop.stop_requested() || lane.items.empty()) return;
      item.emplace(std::move(lane.items.front()));
      lane.items.pop_front();
    }
    const bool written = write(*item);
    const std::size_t bytes = item->entries.size();
    item.reset();  // its chunks go back before more is let in
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queued_bytes_ -= bytes;
      if (!written) failed_ = true;
    }
    room_.notify_all();
  }
}

bool BucketLanes::write(Item& item) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Returning true lets the caller still subtract the item's bytes, so the queue keeps shrinking
    // after a failure.
    if (failed_) return true;  // nothing more is written; the failure is noted already
  }
  File& bucket = buckets_[item.letter];
  if (!bucket) {
    bucket = open_regular_file(dir_ / bucket_file_name(static_cast<char>('A' + item.letter)), "a+b",
                               Links::refuse);
    if (!bucket) return false;
    use_from_one_thread(bucket.get());
  }
  // Shifting comes before both the write and the count, so the check covers the bytes as they
  // stand in the file.
  if (item.shift != 0) shift_offsets(item.entries, item.shift);
  bool written = true;
  BucketContents& contents = written_[item.letter];
  // Pieces must hold whole entries, as add() skips a trailing part: a piece of 60 bytes would
  // count as 2 entries.
  item.entries.for_each_piece(0, item.entries.size(), [&](std::string_view piece) {
    if (written) written = std::fwrite(piece.data(), 1, piece.size(), bucket.get()) == piece.size();
    contents.add(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  });
  return written;
}

void BucketLanes::stop(bool drain) {
  if (drain) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      draining_ = true;
    }
    for (Lane& lane : lanes_) lane.ready.notify_all();
    pool_.join();
    return;
  }
  pool_.stop_and_join();
  // Closed only after the join, because writers use these files without the mutex.
  for (File& bucket : buckets_) bucket.reset();
}

}  // namespace palmdex
