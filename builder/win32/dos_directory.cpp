// Directory listing on Windows: FindFirstFileW over "dir\*", without directories and without
// hidden or system files, as the DOS search for plain files finds them.
#include <windows.h>

#include <optional>

#include "builder/dos_search.h"
#include "shared/cp850.h"

namespace palmdex {

namespace {

struct FindCloser {
  HANDLE handle;
  ~FindCloser() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

}  // namespace

std::optional<std::vector<DirEntry>> list_plain_files(const std::filesystem::path& dir) {
  std::vector<DirEntry> entries;
  const std::wstring query = (dir / L"*").wstring();
  WIN32_FIND_DATAW data;
  FindCloser find{FindFirstFileW(query.c_str(), &data)};
  if (find.handle == INVALID_HANDLE_VALUE) {
    // No such folder (or nothing in it) finds nothing; any other failure is not an empty folder.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME)
      return entries;
    return std::nullopt;
  }
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    if ((data.dwFileAttributes & kNotPlain) != 0) continue;
    const std::filesystem::path name(data.cFileName);
    const std::u8string utf8 = name.u8string();
    entries.push_back({name, utf8_to_cp850(std::string(utf8.begin(), utf8.end()))});
  } while (FindNextFileW(find.handle, &data));
  // The listing ends with "no more files"; anything else broke it off.
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  return entries;
}

bool host_has_drive_letters() { return true; }

}  // namespace palmdex
