// The folder lock on Windows: a named mutex whose name is made from the folder's identity (its
// volume's serial number and its file index), so that every program that opens the folder by
// whatever path meets the same mutex. A program that dies abandons the mutex, which frees it.
// Readers hold it alone too: they keep it only while they open two files.
#include <windows.h>

#include <cwchar>

#include "shared/index_pair.h"

namespace palmdex {

IndexLock::IndexLock(const std::filesystem::path& dir, Mode) {
  const HANDLE folder = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL known = GetFileInformationByHandle(folder, &info);
  CloseHandle(folder);
  if (!known) return;
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof name[0], L"palmdex-index-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return;
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

IndexLock::~IndexLock() {
  if (handle_ == -1) return;
  const auto mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

}  // namespace palmdex
