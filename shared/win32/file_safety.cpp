// Opening, creating, flushing and renaming files on Windows without following what a stranger
// (a link, a device, a directory) put in place of a file.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "shared/file.h"

namespace palmdex {

namespace {

std::wstring wide(const char* text) {
  std::wstring out;
  for (const char* c = text; *c != '\0'; ++c) out.push_back(static_cast<wchar_t>(*c));
  return out;
}

bool is_disk_file(std::FILE* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

File open_regular_file(const std::filesystem::path& path, const char* mode, Links links) {
  if (links == Links::refuse) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return File();
  }
  File file(_wfopen(path.c_str(), wide(mode).c_str()));
  if (file && !is_disk_file(file.get())) return File();
  return file;
}

File create_new_file(const std::filesystem::path& path) {
  // _O_EXCL with _O_CREAT is CREATE_NEW: it fails on any name that exists, a link included.
  const int fd =
      _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return File();
  std::FILE* file = _wfdopen(fd, L"w+b");
  if (file == nullptr) _close(fd);
  return File(file);
}

bool remove_unless_directory(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  return DeleteFileW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool flush_to_disk(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  return _commit(_fileno(file)) == 0;
}

// Windows offers no flush of a directory's entries; the renames are written through instead.
void flush_directory(const std::filesystem::path&) {}

namespace {

// A file that a search has open (without FILE_SHARE_DELETE) cannot be replaced until it is
// closed again, which a search does within moments; a browser left open keeps it for good.
constexpr int kAttempts = 150;
constexpr DWORD kPauseMs = 20;

}  // namespace

bool in_use_elsewhere(const std::filesystem::path& path) {
  for (int attempt = 0;; ++attempt) {
    // Asking for the right to delete is what a rename over the file needs; it is refused while
    // another handle of the file does not share it.
    const HANDLE file =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return false;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    if (attempt + 1 >= kAttempts) return true;
    Sleep(kPauseMs);
  }
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD error = GetLastError();
    const bool in_use = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                        error == ERROR_LOCK_VIOLATION;
    if (!in_use || attempt + 1 >= kAttempts) return false;
    Sleep(kPauseMs);
  }
}

}  // namespace palmdex
