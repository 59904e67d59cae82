#include "builder/parallel_scan.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "shared/page_buffer.h"
#include "shared/record_text.h"

namespace palmdex {

namespace {

// The bucket lanes may hold this much waiting to be written.
constexpr std::size_t kQueuedBucketBytes = std::size_t{4} << 20;
// A file exported by the driving thread hands its entries to the lanes in pieces of this size.
constexpr std::size_t kHandOverBytes = std::size_t{256} << 10;
// The memory a file taken ahead may hold, its share: its blocks (about its size) and the entries
// of their words (up to about two and a half times as much again), with room for the first chunk
// of every letter and of the blocks, and a little more. An export that outgrows its share stops
// and is left to the driving thread. The file itself is read through its worker's window: a
// worker keeps a window of up to kKeptWindow bytes from file to file, and a larger one, which a
// larger file needs, counts with the file.
constexpr std::uint64_t kSharePerByte = 4;
constexpr std::uint64_t kShareExtra = 27 * kChunkBytes + (std::uint64_t{64} << 10);
constexpr std::size_t kKeptWindow = std::size_t{2} << 20;
// Workers at most: beyond this many the memory for files ahead is the limit, not the cores, and
// every worker keeps a window as large as the files it reads.
constexpr unsigned kMaxWorkers = 8;

// Writer threads of the bucket files: a few suffice, each writes several letters.
unsigned lane_writers(unsigned workers) { return std::clamp(workers / 2, 1u, 6u); }

// What a file taken ahead is expected to need: its share of chunks, and its window when it is
// larger than the window a worker keeps.
struct ExpectedMemory {
  std::size_t share = 0;
  std::size_t total = 0;
};

ExpectedMemory expected_memory(const ScanFile& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file.path, error);
  const std::uint64_t bytes = error ? 0 : std::min<std::uint64_t>(size, std::uint64_t{1} << 40);
  const std::uint64_t window = bytes > kKeptWindow ? bytes : 0;
  const std::uint64_t share = bytes * kSharePerByte + kShareExtra;
  return {static_cast<std::size_t>(share), static_cast<std::size_t>(share + window)};
}

// The log of an export that runs ahead: every text with the number of bytes the export had
// written when it came, so that the driving thread can pass it on at the same place.
class PositionedLog : public ProgressLog {
 public:
  struct Item {
    std::string text;
    bool diagnostic = false;
    std::size_t at = 0;  // bytes of the export's blocks written before it
  };

  explicit PositionedLog(const ChunkChain& blocks) : blocks_(blocks) {}

  void append(std::string_view oem_text) override {
    items.push_back({std::string(oem_text), false, blocks_.size()});
  }
  void diagnostic(std::string_view text) override {
    items.push_back({std::string(text), true, blocks_.size()});
  }

  std::vector<Item> items;

 private:
  const ChunkChain& blocks_;
};

// The blocks of one file, in memory.
class MemorySource : public RecordTextSource {
 public:
  explicit MemorySource(const ChunkChain& text) : text_(text) {}
  std::size_t read(std::uint64_t offset, unsigned char* out, std::size_t size) override {
    if (offset >= text_.size()) return 0;
    return text_.copy_out(static_cast<std::size_t>(offset), out, size);
  }

 private:
  const ChunkChain& text_;
};

}  // namespace

// One database file on its way: taken ahead by a worker, or left to the driving thread.
struct ParallelScan::Job {
  Job(ScanFile file_, ChunkPool& pool) : file(std::move(file_)), blocks(pool), entries(pool) {}

  ScanFile file;
  std::size_t expected = 0;  // the memory it is expected to need
  ChunkShare share;          // what its blocks and entries may hold while a worker exports it
  std::size_t held = 0;      // the memory its chunks hold once it is done
  bool here = false;         // exported by the driving thread (too large, or short memory)
  bool done = false;

  // What the worker left: the blocks, what the export logged (a build error included, with
  // `failure` the exception that ended it) and the entries of the blocks' words.
  ChunkChain blocks;
  PositionedLog log{blocks};
  LetterEntries entries;
  std::exception_ptr failure;
};

ParallelScan::ParallelScan(const ScanTarget& target, unsigned workers, std::size_t memory)
    : target_(target),
      lanes_(target.options.working_dir, lane_writers(workers), kQueuedBucketBytes),
      memory_{memory} {
  workers_.start(
      std::clamp(workers, 1u, kMaxWorkers),
      [this](const std::stop_token& stop, unsigned) { export_ahead(stop); },
      [this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        work_.notify_all();
      });
}

// Out of line: Job is complete only here. workers_, the last member, stops and joins the threads.
ParallelScan::~ParallelScan() = default;

void ParallelScan::scan_pattern(std::string_view pattern) {
  const std::vector<ScanFile> files = scan_files(target_.output.log, pattern, target_.options);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const ScanFile& file : files) {
      auto job = std::make_unique<Job>(file, pool_);
      const ExpectedMemory expected = expected_memory(file);
      job->expected = expected.total;
      job->share.left = expected.share;
      job->here = job->expected > memory_.budget / 2;
      jobs_.push(std::move(job));
    }
  }
  work_.notify_all();
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return jobs_.front().done || jobs_.front().here; });
      // A file left to the driving thread is never taken by a worker, so no worker holds it.
      job = jobs_.pop_front();
    }
    take(*job);
    if (job->done) {
      const std::lock_guard<std::mutex> lock(mutex_);
      memory_.release(job->held);
    }
    job.reset();  // its chunks go back to the pool (those of its entries once the lanes wrote them)
    work_.notify_all();
  }
}

void ParallelScan::export_ahead(const std::stop_token& stop) {
  PageBuffer window;  // what each database file is read through, kept from file to file
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Jobs are taken in scan order, and one only when its memory fits beside what the jobs
      // waiting for the driver hold and the jobs being exported expect, or when no job is on its
      // way: the driving thread, which frees the memory in the same order, never waits for a
      // job that waits for memory.
      const auto left_to_driver = [](const Job& j) { return j.here; };
      work_.wait(lock, [&] {
        if (stop.stop_requested()) return true;
        const std::size_t next = jobs_.next_untaken(left_to_driver);
        return next < jobs_.size() && memory_.fits(jobs_.at(next).expected);
      });
      if (stop.stop_requested()) return;
      job = &jobs_.take(jobs_.next_untaken(left_to_driver));
      memory_.take(job->expected);
    }
    const bool leave_to_driver = !run_job(*job, window);
    if (window.capacity() > kKeptWindow) window.release();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job->held = job->blocks.held_bytes();
      for (const ChunkChain& letter : job->entries.by_letter) job->held += letter.held_bytes();
      memory_.give_back(job->expected);
      memory_.add(job->held);
      job->here = leave_to_driver;
      job->done = true;
    }
    done_.notify_all();
    work_.notify_all();
  }
}

bool ParallelScan::run_job(Job& job, PageBuffer& window) {
  // The blocks and entries stay within the file's share while the worker exports it; afterwards
  // their chunks go their ways (the entries to the bucket lanes) free of it.
  struct HeldWithinShare {
    Job& job;
    explicit HeldWithinShare(Job& j) : job(j) { hold(&job.share); }
    ~HeldWithinShare() { hold(nullptr); }
    void hold(ChunkShare* share) {
      job.blocks.hold_within(share);
      for (ChunkChain& letter : job.entries.by_letter) letter.hold_within(share);
    }
  } within_share(job);
  try {
    RecordTextWriter writer(job.blocks);
    try {
      export_file(job.log, job.file, writer, &window);
    } catch (const BuildError&) {
      job.failure = std::current_exception();
      return true;  // its words are never needed
    }
    MemorySource source(job.blocks);
    extract_block_words(source, target_.words, job.entries);
  } catch (const std::bad_alloc&) {
    // The file outgrew its share, or the memory taken ahead ran short: the driving thread does
    // this file the way one thread does, straight into the record text file (where a full disk
    // or the size limit stops it as it stops a build in one thread).
    job.blocks.clear();
    job.log.items = {};
    for (ChunkChain& letter : job.entries.by_letter) letter.clear();
    job.failure = nullptr;
    return false;
  } catch (...) {
    job.failure = std::current_exception();
  }
  return true;
}

std::uint64_t ParallelScan::record_text_end() const {
  return target_.output.writer.size() - target_.options.record_text_size_before;
}

void ParallelScan::take(Job& job) {
  if (job.here) {
    export_here(job.file);
    return;
  }
  begin_file(target_.output, job.file);

  // The blocks go to the file between the texts that the export logged, so that a write that
  // fails (a full disk, the size limit) stands in the log behind the same progress marks.
  const auto start = static_cast<std::uint32_t>(record_text_end());
  const auto write = [&](std::size_t from, std::size_t to) {
    job.blocks.for_each_piece(
        from, to, [&](std::string_view piece) { target_.output.writer.write_blocks(piece); });
  };
  std::size_t written = 0;
  for (const PositionedLog::Item& item : job.log.items) {
    write(written, item.at);
    written = item.at;
    if (item.diagnostic) {
      target_.output.log.diagnostic(item.text);
    } else {
      append_log(target_.output.log, item.text);
    }
  }
  write(written, job.blocks.size());
  if (job.failure) std::rethrow_exception(job.failure);
  job.blocks.clear();

  blocks_ += job.entries.blocks;
  for (std::size_t letter = 0; letter < job.entries.by_letter.size(); ++letter)
    lanes_.append(letter, std::move(job.entries.by_letter[letter]), start);
}

void ParallelScan::export_here(const ScanFile& file) {
  begin_file(target_.output, file);
  const std::uint64_t start = record_text_end();
  export_file(target_.output.log, file, target_.output.writer, &target_.output.window);
  if (lanes_failed_) return;

  // Its words, from the file as far as this export wrote it.
  std::fflush(target_.record_text);
  if (!reread_) reread_ = open_regular_file(target_.record_text_path, "rb", Links::refuse);
  if (!reread_) {
    lanes_failed_ = true;
    return;
  }
  RecordTextFile source(reread_.get(), start, record_text_end());
  const auto shift = static_cast<std::uint32_t>(start);
  LetterEntries entries(pool_);
  entries.hand_over_bytes = kHandOverBytes;
  entries.hand_over = [&](std::size_t letter) {
    lanes_.append(letter, std::move(entries.by_letter[letter]), shift);
    entries.by_letter[letter].clear();  // not taken once a bucket failed: the words are moot
  };
  try {
    extract_block_words(source, target_.words, entries);
  } catch (const std::bad_alloc&) {
    lanes_failed_ = true;
    return;
  }
  // Words that could not be read: the extraction in one thread meets the failure at its place.
  if (source.failed()) {
    lanes_failed_ = true;
    return;
  }
  blocks_ += entries.blocks;
  for (std::size_t letter = 0; letter < entries.by_letter.size(); ++letter)
    lanes_.append(letter, std::move(entries.by_letter[letter]), shift);
}

WrittenBuckets ParallelScan::finish() {
  const bool complete = lanes_.finish() && !lanes_failed_;
  // The reading handle goes at once: Windows renames no file that is still open.
  reread_.reset();
  if (!complete) {
    return extract_words(target_.output.log, target_.record_text, target_.options.working_dir,
                         target_.words);
  }
  append_log(target_.output.log, "\nGenerate index ");
  for (std::uint64_t mark = 0; mark < blocks_ / kProgressMarkEvery; ++mark)
    append_log(target_.output.log, ". ");
  return lanes_.written();
}

}  // namespace palmdex
