// libFuzzer target: the fuzzer's bytes are one database file, opened and exported by both
// exporters of the desktop builder and by the palmtop index builder's export of a found file
// (palmtop/indexer/). A build error is an ordinary outcome for a damaged file; any crash, hang,
// leak or read outside a buffer is a fault, and so is any difference between the two builders:
// the record text bytes, the log, the type diagnostics and the error must be the same.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/indexer/export_harness.h"

namespace {

// The input as a file that lives in memory only (memfd): the readers open it by its name under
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

void run(const std::string& found_name, char application_code) {
  const std::filesystem::path path = input_file().path();
  const palmdex::test::ExportOutcome desktop =
      palmdex::test::desktop_export_file(path, found_name, application_code);
  const palmdex::test::ExportOutcome palmtop = palmdex::test::palmtop_export(path, found_name);
  if (!(palmtop == desktop)) {
    std::fprintf(stderr, "The builders differ over %s:\n desktop: %s\n palmtop: %s\n",
                 found_name.c_str(), palmdex::test::describe(desktop).c_str(),
                 palmdex::test::describe(palmtop).c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!input_file().write(data, size)) return 0;
  run("FUZZ.GDB", '3');
  run("FUZZ.ADB", '0');
  return 0;
}
