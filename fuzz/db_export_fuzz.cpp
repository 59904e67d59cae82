// libFuzzer target: the fuzzer's bytes are one database file, opened and exported by both
// exporters. A build error is an ordinary outcome for a damaged file; any crash, hang, leak or
// read outside a buffer is a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "builder/db_file.h"
#include "builder/exporters.h"
#include "shared/file.h"

namespace {

class QuietLog : public palmdex::ProgressLog {
 public:
  void append(std::string_view) override {}
  void diagnostic(std::string_view) override {}
};

// The input as a file that lives in memory only (memfd): the reader opens it by its name under
// /proc/self/fd, and nothing is left in any folder however the process ends. One per process,
// rewritten for every input.
class InputFile {
 public:
  InputFile() : fd_(memfd_create("palmdex-fuzz-input", 0)) {}
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool write(const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
    for (std::size_t done = 0; done < size;) {
      const ssize_t wrote = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    return true;
  }

  std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

InputFile& input_file() {
  static InputFile file;
  return file;
}

template <typename Export>
void run(Export export_file, char application_code) {
  QuietLog log;
  palmdex::File record_text = palmdex::open_file("/dev/null", "wb");
  if (!record_text) return;
  palmdex::RecordTextWriter writer(record_text.get());
  try {
    palmdex::DbFile db = palmdex::db_open(log, input_file().path());
    export_file(db, palmdex::BlockOutput{writer, application_code, "FUZZ.GDB", log});
    palmdex::db_close(db);
  } catch (const palmdex::BuildError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!input_file().write(data, size)) return 0;
  run(palmdex::export_database, palmdex::kDatabaseCode);
  run(palmdex::export_appointments, palmdex::kAppointmentCode);
  return 0;
}
