// The exports and the word extraction of a build on several cores.
//
// Worker threads take the database files in the order they are scanned; each exports one file's
// blocks into memory, then cuts them into words (extract_block_words). The driving thread takes
// the files in order: it logs the file's "Scan" line and, between the bytes its export wrote,
// what the export logged; writes the blocks to the record text file; and hands the file's entries
// to the bucket lanes (bucket_lanes.h), their offsets moved to where the file's blocks begin.
// The log, the record text file and the bucket files are those of a build in one thread, byte for
// byte, and so is an error: the driving thread meets it where the export met it.
//
// Memory stays bounded: the blocks and entries live in chunks of one pool (chunk_pool.h), and a
// file is taken ahead only while what the files waiting for the driving thread hold, with what the
// files being exported are expected to need (three times their size: the blocks and the entries;
// and the file, when it is too large for the window of up to 2 MB that each of at most eight
// workers keeps), leaves room for it in `memory`; the bucket writers hold a few megabytes more
// (bucket_lanes.h). A file expected to need more than half of it is exported by the driving
// thread itself straight into the record text file, and its words are cut from there.
//
// After the last file, finish() logs "\nGenerate index " and its progress marks as the extraction
// in one thread does. When a bucket could not be written (or memory ran short on the way), it
// extracts the words again in one thread instead (extract_words), which removes the bucket files
// first and reports the failure at its place in the log.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "builder/bucket_lanes.h"
#include "builder/build_options.h"
#include "builder/chunk_pool.h"
#include "builder/extract_words.h"
#include "builder/memory_budget.h"
#include "builder/ordered_queue.h"
#include "builder/scan_file.h"
#include "builder/worker_pool.h"
#include "shared/file.h"
#include "shared/page_buffer.h"

namespace palmdex {

// What the scan uses of the build: where the exports go, the build's options (the folder, the
// drives, the size the record text file had before), the word rules, and the record text file
// being written (its words are read back from it where the driving thread exported a file).
struct ScanTarget {
  const ScanOutput& output;
  const BuildOptions& options;
  const WordOptions& words;
  std::FILE* record_text;
  const std::filesystem::path& record_text_path;
};

class ParallelScan {
 public:
  // Starts `workers` export threads and the bucket lanes for the build of `target`, whose record
  // text file is open and empty. Throws std::system_error when a thread cannot be started.
  ParallelScan(const ScanTarget& target, unsigned workers, std::size_t memory);
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;
  // Stops the threads (workers_); what a failed build left is the caller's to remove.
  ~ParallelScan();

  // Exports the files of one pattern, as scan_pattern does.
  void scan_pattern(std::string_view pattern);

  // Ends the extraction after the last pattern: every bucket file complete and closed. Returns
  // what was written into each.
  WrittenBuckets finish();

 private:
  struct Job;

  void export_ahead(const std::stop_token& stop);
  // Exports and scans the file of `job`, reading it through `window`; false when it is left to
  // the driving thread instead.
  bool run_job(Job& job, PageBuffer& window);
  void take(Job& job);
  void export_here(const ScanFile& file);
  std::uint64_t record_text_end() const;

  ScanTarget target_;
  ChunkPool pool_;  // before the lanes and jobs, which give their chunks back to it
  BucketLanes lanes_;
  std::uint64_t blocks_ = 0;  // end marks met by the scans so far
  bool lanes_failed_ = false;
  File reread_;  // the record text file once more, to scan what export_here wrote

  std::mutex mutex_;
  std::condition_variable work_;  // workers wait for a job and room for it
  std::condition_variable done_;  // the driver waits for a job to be done
  OrderedQueue<Job> jobs_;        // taken ahead or waiting, in scan order
  // The memory for files ahead: its holders are the jobs a worker took and the driver has not
  // yet taken back, holding what they are expected to need while being exported and what their
  // chunks hold once done.
  MemoryBudget memory_;
  WorkerPool workers_;  // last: its threads are stopped and joined before the rest goes
};

}  // namespace palmdex
