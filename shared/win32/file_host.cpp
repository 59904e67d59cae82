// Files on Windows: wide paths, so that names outside the ANSI code page open too, and 64-bit
// positions.
#include "shared/file.h"

namespace palmdex {

File open_file(const std::filesystem::path& path, const char* mode) {
  std::wstring wide_mode;
  for (const char* c = mode; *c != '\0'; ++c) wide_mode.push_back(static_cast<wchar_t>(*c));
  return File(_wfopen(path.c_str(), wide_mode.c_str()));
}

std::int64_t file_size(std::FILE* file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
}

bool seek_to(std::FILE* file, std::int64_t offset) {
  if (offset < 0) return false;
  return _fseeki64(file, offset, SEEK_SET) == 0;
}

std::size_t read_some_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size) {
  if (file == nullptr || offset < 0) return 0;
  return seek_to(file, offset) ? std::fread(out, 1, size, file) : 0;
}

}  // namespace palmdex
