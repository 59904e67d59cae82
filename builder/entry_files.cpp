#include "builder/entry_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace palmdex {

namespace {

bool is_scratch_file_name(const std::string& name) {
  const std::string_view prefix = kRunFilePrefix;
  const std::string_view suffix = kRunFileSuffix;
  return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
         name.ends_with(suffix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                     name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void remove_scratch_files(const std::filesystem::path& dir) {
  std::error_code error;
  std::vector<std::filesystem::path> found;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    if (is_scratch_file_name(it->path().filename().string())) found.push_back(it->path());
  }
  for (const auto& path : found) remove_unless_directory(path);
}

bool entry_less(const unsigned char* a, const unsigned char* b) {
  const int by_word = std::memcmp(a, b, kWordSize);
  if (by_word != 0) return by_word < 0;
  return read_u32le(a + 22) < read_u32le(b + 22);
}

void write_entries(ProgressLog& log, std::FILE* out, const unsigned char* bytes,
                   std::size_t count) {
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
      dir_ / (kRunFilePrefix + std::to_string(paths_.size()) + kRunFileSuffix);
  paths_.push_back(path);
  remove_unless_directory(path);  // whatever stands there is never written through
  File file = create_new_file(path);
  if (!file) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
  return file;
}

}  // namespace palmdex
