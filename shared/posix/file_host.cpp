// Files on POSIX hosts: 64-bit positions and pread, which leaves the stream's own position and
// buffer alone.
#include <unistd.h>

#include "shared/file.h"

namespace palmdex {

File open_file(const std::filesystem::path& path, const char* mode) {
  return File(std::fopen(path.c_str(), mode));
}

std::int64_t file_size(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(ftello(file));
}

bool seek_to(std::FILE* file, std::int64_t offset) {
  if (offset < 0) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::size_t read_some_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size) {
  if (file == nullptr || offset < 0) return 0;
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fileno(file), bytes + done, size - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got <= 0) break;  // the end of the file, or a failure
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace palmdex
