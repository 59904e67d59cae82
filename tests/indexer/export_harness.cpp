/*
 * Runs one database file through two index builders and returns each result in the same
 * ExportOutcome shape, so that a test can compare them with == and print them with describe. The
 * palmtop side calls back through a table of C functions, whose context pointer leads to a
 * NativeServices that counts blocks and gathers log and diagnostics. Its record text goes through
 * a temporary stdio file, which is read back after the last flush. The desktop side writes into
 * strings in memory and turns a thrown BuildError into the outcome's error number.
 */
#include "tests/indexer/export_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "builder/build_error.h"
#include "builder/build_options.h"
#include "builder/scan_file.h"
#include "palmtop/core/stdio_files.h"
#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/record_writer.h"
#include "palmtop/indexer/scan_file.h"
#include "shared/file.h"
#include "shared/page_buffer.h"
#include "shared/record_text.h"
#include "tests/support/capture_log.h"

namespace palmdex::test {

namespace {

namespace fs = std::filesystem;

// Each block carries its size in front of its bytes, for the budget.
constexpr std::size_t kBlockPrefix = 16;

// The cast holds because the constructor stores the NativeServices' own address as the table's
// context.
NativeServices& self(void* context) { return *static_cast<NativeServices*>(context); }

// Only plain files, as the desktop builder opens them (a FIFO, a device or a directory is no
// database).
palmtop_file* open_file(void*, const char* path, int how) {
  if (how != PDX_OPEN_READ) return nullptr;
  // release() gives up the File's ownership, so the stream stays open after this returns and
  // closing it falls to the holder of the palmtop_file.
  return pdx_file_of_stream(open_regular_file(path, "rb").release());
}

pdx_block* alloc_block(void* context, unsigned bytes) {
  NativeServices& services = self(context);
  // The request is compared with what is left of the budget, because adding it to block_bytes
  // could wrap under the default, largest budget. With a budget of 1000 and 900 taken, 100 bytes
  // fit and 101 are refused.
  if (bytes > PDX_BLOCK_MAX_BYTES || bytes > services.block_budget - services.block_bytes) {
    return nullptr;
  }
  char* memory = static_cast<char*>(std::malloc(kBlockPrefix + bytes));
  if (memory == nullptr) return nullptr;
  std::memcpy(memory, &bytes, sizeof bytes);
  ++services.live_blocks;
  services.block_bytes += bytes;
  services.peak_block_bytes = std::max(services.peak_block_bytes, services.block_bytes);
  return reinterpret_cast<pdx_block*>(memory + kBlockPrefix);
}

// The block must be one that alloc_block returned: its size is read from the prefix in front of
// it, and the pointer given to std::free is the start of that prefix.
void free_block(void* context, pdx_block* block) {
  NativeServices& services = self(context);
  char* memory = reinterpret_cast<char*>(block) - kBlockPrefix;
  unsigned bytes = 0;
  std::memcpy(&bytes, memory, sizeof bytes);
  --services.live_blocks;
  services.block_bytes -= bytes;
  std::free(memory);
}

void write_log(void* context, const char* text, unsigned length) {
  self(context).log.append(text, length);
}

void write_diagnostic(void* context, const char* text, unsigned length) {
  // Each call makes one entry, so two outcomes are equal only if their diagnostics were also split
  // and ordered alike.
  self(context).diagnostics.emplace_back(text, length);
}

// Counts stop_after down in the services themselves: from 2 the answers are 0, 0, 1. It then rests
// at 0, so every later question is answered 1 as well.
int stop_requested(void* context) {
  NativeServices& services = self(context);
  if (services.stop_after < 0) return 0;
  if (services.stop_after == 0) return 1;
  --services.stop_after;
  return 0;
}

// The contents of a stdio stream from its start.
std::string contents(std::FILE* file) {
  std::string bytes;
  // Besides going back to the start, this is the repositioning that C requires between writing to
  // a stream and reading from it.
  std::rewind(file);
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  return bytes;
}

class StringSink : public TextSink {
 public:
  void append(const char* bytes, std::size_t count) override { text.append(bytes, count); }
  std::string text;
};

}  // namespace

NativeServices::NativeServices() {
  // The table points back at its own object, so a copied NativeServices would carry a table still
  // serving the first one.
  table_.context = this;
  table_.open_file = open_file;
  table_.alloc_block = alloc_block;
  table_.free_block = free_block;
  table_.write_log = write_log;
  table_.stop_requested = stop_requested;
  table_.write_diagnostic = write_diagnostic;
}

NativeServices::~NativeServices() = default;

bool operator==(const ExportOutcome& a, const ExportOutcome& b) {
  return a.error == b.error && a.stopped == b.stopped && a.record_text == b.record_text &&
         a.log == b.log && a.diagnostics == b.diagnostics;
}

std::string describe(const ExportOutcome& outcome) {
  std::ostringstream out;
  out << "error " << (outcome.error ? std::to_string(*outcome.error) : "none")
      << (outcome.stopped ? ", stopped" : "") << ", " << outcome.record_text.size()
      << " record text bytes, log \"" << outcome.log << "\", " << outcome.diagnostics.size()
      << " diagnostics";
  for (const std::string& diagnostic : outcome.diagnostics) out << " [" << diagnostic << "]";
  return out.str();
}

ExportOutcome palmtop_export(const fs::path& path, const std::string& found_name,
                             NativeServices& services) {
  ExportOutcome outcome;
  std::FILE* record_text = std::tmpfile();
  if (record_text == nullptr) throw std::runtime_error("no temporary file");
  const auto writer = std::make_unique<pdx_record_writer>();
  pdx_record_writer_start(writer.get(), pdx_file_of_stream(record_text));
  int result =
      pdx_scan_file(services.table(), writer.get(), path.string().c_str(), found_name.c_str());
  // A failed last flush becomes the result, and so is reported like an error of the scan itself.
  if (result == PDX_NO_ERROR) result = pdx_record_writer_flush(writer.get());
  // Copied before the error line is added, so services.log never receives that line. Services used
  // for a second export still hold the first one's log and diagnostics.
  outcome.log = services.log;
  if (result == PDX_BUILD_STOPPED) {
    outcome.stopped = true;
  } else if (result != PDX_NO_ERROR) {
    outcome.error = result;
    outcome.log += "\nError: " + std::string(build_error_message(result));
  }
  // What was written before an error stays, as the desktop builder's writer keeps it.
  if (result != PDX_NO_ERROR) pdx_record_writer_flush(writer.get());
  // Must come after the flushes and before fclose, which deletes the temporary file.
  outcome.record_text = contents(record_text);
  std::fclose(record_text);
  outcome.diagnostics = services.diagnostics;
  return outcome;
}

ExportOutcome palmtop_export(const fs::path& path, const std::string& found_name) {
  NativeServices services;
  ExportOutcome outcome = palmtop_export(path, found_name, services);
  // Checked after a stopped or failed export too, so those paths must also give back their blocks.
  if (services.live_blocks != 0) throw std::runtime_error("memory blocks left taken");
  return outcome;
}

// Runs `scan` with a log and a writer into memory, catching the build error that ends it.
template <typename Scan>
ExportOutcome desktop_outcome(const Scan& scan) {
  ExportOutcome outcome;
  CaptureLog log;
  StringSink sink;
  RecordTextWriter writer(sink);
  try {
    scan(log, writer);
  } catch (const BuildError& error) {
    // Only a BuildError is turned into an outcome; other exceptions reach the test. Text that got
    // to the sink before the error is still returned.
    outcome.error = error.number();
  }
  outcome.record_text = sink.text;
  outcome.log = log.text;
  outcome.diagnostics = log.diagnostics;
  return outcome;
}

ExportOutcome desktop_export(const fs::path& dir, const std::string& found_name) {
  return desktop_outcome([&](CaptureLog& log, RecordTextWriter& writer) {
    PageBuffer window;
    int files_scanned = 0;
    const ScanOutput out{log, writer, window, files_scanned};
    BuildOptions options;
    options.working_dir = dir;
    options.threads = 1;
    scan_pattern(out, found_name, options);
  });
}

ExportOutcome desktop_export_file(const fs::path& path, const std::string& found_name,
                                  char application_code) {
  return desktop_outcome([&](CaptureLog& log, RecordTextWriter& writer) {
    const ScanFile file{found_name, path, database_kind_with_code(application_code),
                        header_file_name(found_name)};
    // Calling export_file directly passes over the pattern scan, so the line that opens the log is
    // added here.
    append_log(log, "\nScan " + found_name + " ");
    export_file(log, file, writer);
  });
}

}  // namespace palmdex::test
