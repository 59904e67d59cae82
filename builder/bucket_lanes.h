// The bucket files A.ydb..Z.ydb written on threads of their own, for a build on several cores.
//
// The caller hands over each letter's entries in chunks, in text order; a few writer threads
// append them to the bucket files, every letter always by the same thread, so that its chunks keep
// their order and each bucket file ends up as a scan in one thread writes it. A bucket file is
// opened on its letter's first chunk ("a+b", never through a link) and stays open until finish.
// Nothing is logged: a bucket that cannot be opened or written in full is only noted, and the
// caller then extracts the words afresh the way that reports it at its place in the log.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/chunk_pool.h"
#include "builder/worker_pool.h"
#include "shared/file.h"
#include "shared/index_entry.h"

namespace palmdex {

class BucketLanes {
 public:
  // Starts `writers` threads (at least 1) for the bucket files of `dir`. Throws std::system_error
  // when a thread cannot be started. append() waits while more than `max_queued_bytes` wait to be
  // written.
  BucketLanes(std::filesystem::path dir, unsigned writers, std::size_t max_queued_bytes);
  BucketLanes(const BucketLanes&) = delete;
  BucketLanes& operator=(const BucketLanes&) = delete;
  // Stops the writers (what still waits is dropped) and closes the files.
  ~BucketLanes();

  // Hands over 26-byte entries of letter `letter` (0 for A .. 25 for Z), whose block and word
  // offsets are moved by `shift` before they are written. Drops them once a bucket failed.
  // Their chunks go back to their pool once written (or dropped).
  void append(std::size_t letter, ChunkChain&& entries, std::uint32_t shift);

  // Waits until every chunk is written, stops the writers and closes the files. False when a
  // bucket file could not be opened, written or closed.
  bool finish();

  // What was written into each bucket file. Requires: finish() returned true.
  const WrittenBuckets& written() const { return written_; }

 private:
  struct Item {
    std::size_t letter;
    ChunkChain entries;
    std::uint32_t shift;
  };
  struct Lane {
    std::deque<Item> items;
    std::condition_variable ready;  // its writer waits for items, or the stop
  };

  void write_chunks(Lane& lane, const std::stop_token& stop);
  bool write(Item& item);
  void stop(bool drain);

  std::filesystem::path dir_;
  std::size_t max_queued_bytes_;
  std::array<File, kLetterCount> buckets_;  // each touched only by the thread of its letter's lane
  WrittenBuckets written_{};                // likewise
  std::mutex mutex_;
  std::condition_variable room_;  // append waits for the queue to shrink
  std::vector<Lane> lanes_;
  std::size_t queued_bytes_ = 0;
  bool draining_ = false;  // finish: writers end once their lane is empty
  bool failed_ = false;
  WorkerPool pool_;  // last: stopped (writers end at once) and joined before the rest goes
};

}  // namespace palmdex
