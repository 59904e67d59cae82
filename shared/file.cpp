#include "shared/file.h"

#include <system_error>

// The host calls (opening by path, 64-bit positions, positioned reads) live in
// shared/posix/file_host.cpp and shared/win32/file_host.cpp.

namespace palmdex {

Standing standing_at(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  switch (status.type()) {
    case std::filesystem::file_type::not_found: return Standing::nothing;
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::symlink: return Standing::file;
    default: return error ? Standing::nothing : Standing::other;
  }
}

bool read_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size) {
  return read_some_at(file, offset, out, size) == size;
}

}  // namespace palmdex
