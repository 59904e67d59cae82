#include "shared/file.h"

// The host calls (opening by path, 64-bit positions, positioned reads) live in
// shared/posix/file_host.cpp and shared/win32/file_host.cpp.

namespace palmdex {

bool read_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size) {
  return read_some_at(file, offset, out, size) == size;
}

}  // namespace palmdex
