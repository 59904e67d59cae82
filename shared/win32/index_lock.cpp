// The folder's locks on Windows: named mutexes whose names are made from the folder's identity
// (its volume's serial number and its file index), so that every program that opens the folder
// by whatever path meets the same mutex. A program that dies abandons the mutex, which frees it.
// The index lock: readers hold it alone too, as they keep it only while they open two files.
// The build lock: a mutex of its own.
#include <windows.h>

#include <cwchar>

#include "shared/build_lock.h"
#include "shared/index_pair.h"

namespace palmdex {

namespace {

// Creates (or opens) the mutex named `kind` and the identity of folder `dir` (its volume's serial
// number and its file index). nullptr when the folder or the mutex cannot be had.
HANDLE folder_mutex(const std::filesystem::path& dir, const wchar_t* kind) {
  const HANDLE folder = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL known = GetFileInformationByHandle(folder, &info);
  CloseHandle(folder);
  if (!known) return nullptr;
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof name[0], L"palmdex-%ls-%08lx-%08lx%08lx", kind,
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  return CreateMutexW(nullptr, FALSE, name);
}

}  // namespace

IndexLock::IndexLock(const std::filesystem::path& dir, Mode) {
  const HANDLE mutex = folder_mutex(dir, L"index");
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

// A mutex belongs to the thread that took it: a build takes and lets go of its lock on the one
// thread that runs it. Taken by the same thread twice it would not exclude, which two builds on
// one thread never need.
BuildLock BuildLock::try_take(const std::filesystem::path& dir, bool& busy) {
  busy = false;
  BuildLock lock;
  const HANDLE mutex = folder_mutex(dir, L"build");
  if (mutex == nullptr) return lock;
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    busy = waited == WAIT_TIMEOUT;
    CloseHandle(mutex);
    return lock;
  }
  lock.handle_ = reinterpret_cast<std::intptr_t>(mutex);
  return lock;
}

void BuildLock::release() {
  if (handle_ == -1) return;
  const auto mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  handle_ = -1;
}

}  // namespace palmdex
