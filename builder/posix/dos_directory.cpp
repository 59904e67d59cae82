// Directory listing on POSIX hosts: names starting with '.' count as hidden.
#include <optional>
#include <system_error>

#include "builder/dos_search.h"
#include "shared/cp850.h"

namespace palmdex {

std::optional<std::vector<DirEntry>> list_plain_files(const std::filesystem::path& dir) {
  std::vector<DirEntry> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error);
  if (error) {
    // No such folder finds nothing; any other failure (no file handle left, a read error) is
    // not an empty folder.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
      return entries;
    return std::nullopt;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;  // the listing broke off: the rest of the folder is unknown
    const std::filesystem::path name = it->path().filename();
    const std::string native = name.string();
    if (native.empty() || native[0] == '.') continue;
    std::error_code type_error;
    // Follows symbolic links: a link to a plain file is found like the file.
    if (!it->is_regular_file(type_error)) continue;
    entries.push_back({name, utf8_to_cp850(native)});
  }
  return entries;
}

bool host_has_drive_letters() { return false; }

}  // namespace palmdex
