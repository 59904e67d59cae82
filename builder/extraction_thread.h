// The word extraction on a thread of its own, following the exports: while the driving thread
// exports database file after database file into the record text file, this thread cuts the
// blocks already written into words and fills the bucket files. The extraction reads the file
// through a handle of its own and never beyond what the driver has said is written; it waits
// when it catches up.
//
// The log reads as if the extraction had run after the last export: what it logs ("\nGenerate
// index ", its progress marks, an error) is kept (deferred_log.h) and passed on by finish(),
// which the driving thread calls after the last export. The bucket files are those a single
// extract_words call writes, byte for byte: the text is read in the same pieces, in order.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "builder/build_error.h"
#include "builder/deferred_log.h"
#include "builder/extract_words.h"

namespace palmdex {

class GrowingRecordText;

class ExtractionThread {
 public:
  // Starts the extraction over the record text file at `record_text_path`, which the caller is
  // writing and has written nothing of yet, into bucket files in `bucket_dir`. Throws
  // std::system_error when the thread cannot be started and std::runtime_error when the file
  // cannot be opened for reading (the caller then extracts after the exports instead).
  ExtractionThread(const std::filesystem::path& record_text_path, std::filesystem::path bucket_dir,
                   const WordOptions& options);
  ExtractionThread(const ExtractionThread&) = delete;
  ExtractionThread& operator=(const ExtractionThread&) = delete;
  // Stops an extraction that was not finished (the build failed) and waits for its thread.
  ~ExtractionThread();

  // The record text file now holds `size` bytes, all written through to the host (fflush).
  void written(std::uint64_t size);

  // The record text file is complete at `size` bytes: passes the extraction's log on to `log`
  // as it comes, waits for its end, closes the reading handle and rethrows what ended it (a
  // build error, already logged).
  void finish(ProgressLog& log, std::uint64_t size);

 private:
  void run();

  std::unique_ptr<GrowingRecordText> text_;
  std::filesystem::path bucket_dir_;
  WordOptions options_;
  DeferredLog log_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace palmdex
