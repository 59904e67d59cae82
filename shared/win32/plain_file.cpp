// Plain files on Windows: neither directories nor hidden or system files, as DOS finds them.
#include <windows.h>

#include <system_error>

#include "shared/plain_file.h"

namespace palmdex {

bool is_plain_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((attributes & kNotPlain) != 0) return false;
  // Devices and the like are no files to read settings from.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace palmdex
