// libFuzzer target: the fuzzer's bytes are one database file, opened and exported by both
// exporters. A build error is an ordinary outcome for a damaged file; any crash, hang, leak or
// read outside a buffer is a fault.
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

// One input file per fuzzing process, rewritten for every input.
const std::filesystem::path& input_path() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("palmdex-fuzz-" + std::to_string(static_cast<long>(getpid())) + ".db");
  return path;
}

bool write_input(const std::uint8_t* data, std::size_t size) {
  palmdex::File file = palmdex::open_file(input_path(), "wb");
  if (!file) return false;
  return std::fwrite(data, 1, size, file.get()) == size;
}

template <typename Export>
void run(Export export_file, char application_code) {
  QuietLog log;
  palmdex::File record_text = palmdex::open_file("/dev/null", "wb");
  if (!record_text) return;
  palmdex::RecordTextWriter writer(record_text.get());
  try {
    palmdex::DbFile db = palmdex::db_open(log, input_path());
    export_file(db, palmdex::BlockOutput{writer, application_code, "FUZZ.GDB", log});
    palmdex::db_close(db);
  } catch (const palmdex::BuildError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!write_input(data, size)) return 0;
  run(palmdex::export_database, palmdex::kDatabaseCode);
  run(palmdex::export_appointments, palmdex::kAppointmentCode);
  return 0;
}
