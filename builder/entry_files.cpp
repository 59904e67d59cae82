#include "builder/entry_files.h"

#include <cstring>
#include <string>
#include <system_error>

namespace palmdex {

bool entry_less(const unsigned char* a, const unsigned char* b) {
  const int by_word = std::memcmp(a, b, kWordSize);
  if (by_word != 0) return by_word < 0;
  return read_u32le(a + 22) < read_u32le(b + 22);
}

void write_entries(ProgressLog& log, std::FILE* out, const unsigned char* bytes, std::size_t count) {
  if (count == 0) return;
  if (std::fwrite(bytes, kEntrySize, count, out) != count)
    report_build_error(log, BuildErrorCode::kCreateFileFailed);
}

ScratchFiles::~ScratchFiles() {
  for (const auto& path : paths_) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

File ScratchFiles::create() {
  const std::filesystem::path path =
      dir_ / ("palmdex-run" + std::string(1, letter_) + std::to_string(paths_.size()) + ".ydb");
  paths_.push_back(path);
  File file = open_file(path, "w+b");
  if (!file) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  return file;
}

}  // namespace palmdex
