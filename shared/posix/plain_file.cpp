// Plain files on POSIX hosts: regular files (after following links). Hidden files are those
// whose names begin with '.', which none of the shared files' fixed names does.
#include <system_error>

#include "shared/plain_file.h"

namespace palmdex {

bool is_plain_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const std::string name = path.filename().string();
  return !name.empty() && name[0] != '.';
}

}  // namespace palmdex
