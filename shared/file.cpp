#include "shared/file.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace palmdex {

File open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // Wide paths on Windows, so that names outside the ANSI code page open too.
  std::wstring wide_mode;
  for (const char* c = mode; *c != '\0'; ++c) wide_mode.push_back(static_cast<wchar_t>(*c));
  return File(_wfopen(path.c_str(), wide_mode.c_str()));
#else
  return File(std::fopen(path.c_str(), mode));
#endif
}

std::int64_t file_size(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(ftello(file));
#endif
}

bool seek_to(std::FILE* file, std::int64_t offset) {
  if (offset < 0) return false;
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool read_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size) {
  return read_some_at(file, offset, out, size) == size;
}

std::size_t read_some_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size) {
  if (file == nullptr || offset < 0) return 0;
#ifdef _WIN32
  return seek_to(file, offset) ? std::fread(out, 1, size, file) : 0;
#else
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fileno(file), bytes + done, size - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got <= 0) break;  // the end of the file, or a failure
    done += static_cast<std::size_t>(got);
  }
  return done;
#endif
}

}  // namespace palmdex
