// The palmtop index builder's export of one found file (palmtop/indexer/scan_file.h) run natively
// beside the desktop builder's (builder/scan_file.h) over the same file, for the tests that
// compare the two: the record text bytes, the log (with the error message the driver adds), the
// type diagnostics and the error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "palmtop/indexer/indexer_services.h"

namespace palmdex::test {

// What one export gave.
struct ExportOutcome {
  std::optional<int> error;  // the build error's number, if one ended it
  bool stopped = false;      // the palmtop's export saw the stop
  std::string record_text;
  std::string log;  // "\nScan NAME ", the marks, and "\nError: MESSAGE" after an error
  std::vector<std::string> diagnostics;
};

bool operator==(const ExportOutcome& a, const ExportOutcome& b);
// The outcome in a few lines, for failure messages.
std::string describe(const ExportOutcome& outcome);

// The services of the palmtop's builder natively: files through C stdio (only plain files are
// opened, as the desktop builder opens them), memory blocks from the heap within a budget, the log
// and diagnostics kept, a stop asked for after a number of questions.
class NativeServices {
 public:
  NativeServices();
  NativeServices(const NativeServices&) = delete;
  NativeServices& operator=(const NativeServices&) = delete;
  ~NativeServices();

  const pdx_indexer_services* table() const { return &table_; }

  std::size_t block_budget = static_cast<std::size_t>(-1);  // bytes that blocks may take at once
  long stop_after = -1;  // stop_requested answers 0 this many times, then 1; -1: never
  std::string log;
  std::vector<std::string> diagnostics;
  int live_blocks = 0;
  std::size_t block_bytes = 0;       // taken now
  std::size_t peak_block_bytes = 0;  // taken at most at once

 private:
  pdx_indexer_services table_{};
};

// The palmtop's export of the file at `path`, found as `found_name`, into a record text file that
// starts empty, with the driver's error line added to the log. `services` may set a budget or a
// stop. The second form checks that every memory block was given back.
ExportOutcome palmtop_export(const std::filesystem::path& path, const std::string& found_name,
                             NativeServices& services);
ExportOutcome palmtop_export(const std::filesystem::path& path, const std::string& found_name);

// The desktop builder's scan of the pattern `found_name` in `dir` (one thread), which finds that
// one file.
ExportOutcome desktop_export(const std::filesystem::path& dir, const std::string& found_name);

// The desktop builder's export of the file at `path` as a scan that found it as `found_name`
// with `application_code` ('0' the appointment export, else the database export).
ExportOutcome desktop_export_file(const std::filesystem::path& path, const std::string& found_name,
                                  char application_code);

}  // namespace palmdex::test
