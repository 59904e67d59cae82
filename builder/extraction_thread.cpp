#include "builder/extraction_thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "shared/file.h"

namespace palmdex {

// The record text file as far as it is written: reads wait until the bytes asked for are there,
// or the file is complete, or the reading is called off (which reads as the end of the text).
class GrowingRecordText : public RecordTextSource {
 public:
  static constexpr std::size_t kReadAhead = std::size_t{1} << 18;

  explicit GrowingRecordText(File file) : file_(std::move(file)) {}

  std::size_t read(std::uint64_t offset, unsigned char* out, std::size_t size) override {
    std::uint64_t available = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      grown_.wait(lock, [&] { return stopped_ || complete_ || written_ >= offset + size; });
      if (stopped_) return 0;
      available = written_;
    }
    if (offset >= available) return 0;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, available - offset));
    // From the read-ahead buffer, filled afresh (with what is written) when it does not hold
    // the bytes: one system call for many of the scan's pieces.
    if (offset < ahead_start_ || offset + wanted > ahead_start_ + ahead_length_) {
      const auto length =
          static_cast<std::size_t>(std::min<std::uint64_t>(ahead_.size(), available - offset));
      ahead_start_ = offset;
      ahead_length_ =
          read_some_at(file_.get(), static_cast<std::int64_t>(offset), ahead_.data(), length);
      if (ahead_length_ < wanted) {  // a failed read: what the file gives, as without the buffer
        ahead_length_ = 0;
        return read_some_at(file_.get(), static_cast<std::int64_t>(offset), out, wanted);
      }
    }
    std::memcpy(out, ahead_.data() + (offset - ahead_start_), wanted);
    return wanted;
  }

  void written(std::uint64_t size, bool complete) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      written_ = std::max(written_, size);
      complete_ = complete_ || complete;
    }
    grown_.notify_all();
  }

  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    grown_.notify_all();
  }

 private:
  File file_;
  std::vector<unsigned char> ahead_ = std::vector<unsigned char>(kReadAhead);
  std::uint64_t ahead_start_ = 0;
  std::size_t ahead_length_ = 0;  // 0: holds nothing
  std::mutex mutex_;
  std::condition_variable grown_;
  std::uint64_t written_ = 0;
  bool complete_ = false;
  bool stopped_ = false;
};

ExtractionThread::ExtractionThread(const std::filesystem::path& record_text_path,
                                   std::filesystem::path bucket_dir, const WordOptions& options)
    : bucket_dir_(std::move(bucket_dir)), options_(options) {
  File file = open_regular_file(record_text_path, "rb", Links::refuse);
  if (!file) throw std::runtime_error("the record text file cannot be read while it is written");
  text_ = std::make_unique<GrowingRecordText>(std::move(file));
  thread_ = std::thread([this] { run(); });
}

ExtractionThread::~ExtractionThread() {
  if (!thread_.joinable()) return;
  text_->stop();
  thread_.join();
}

void ExtractionThread::run() {
  try {
    extract_words(log_, *text_, bucket_dir_, options_);
  } catch (...) {
    failure_ = std::current_exception();
  }
  log_.close();
}

void ExtractionThread::written(std::uint64_t size) { text_->written(size, false); }

void ExtractionThread::finish(ProgressLog& log, std::uint64_t size) {
  text_->written(size, true);
  for (bool closed = false; !closed;) {
    closed = log_.wait_for_more();
    log_.pass_on(log);
  }
  thread_.join();
  // The reading handle goes at once: Windows renames no file that is still open, and the commit
  // renames this one.
  text_.reset();
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace palmdex
