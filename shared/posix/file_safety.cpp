// Opening, creating, flushing and renaming files on POSIX hosts without following what a
// stranger (a link, a FIFO, a directory) put in place of a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "shared/file.h"

namespace palmdex {

namespace {

// The open(2) flags of a stdio mode: "r" reads, "a" appends and creates; "+" adds the other
// direction. Returns -1 for a mode these files are not opened with.
int open_flags(const char* mode) {
  const bool both = mode[0] != '\0' && (mode[1] == '+' || (mode[1] != '\0' && mode[2] == '+'));
  switch (mode[0]) {
    case 'r': return both ? O_RDWR : O_RDONLY;
    case 'a': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

File adopt(int fd, const char* mode) {
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return File(file);
}

}  // namespace

File open_regular_file(const std::filesystem::path& path, const char* mode, Links links) {
  int flags = open_flags(mode);
  if (flags < 0) return File();
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for ever.
  flags |= O_NONBLOCK | O_NOCTTY;
  if (links == Links::refuse) flags |= O_NOFOLLOW;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return File();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return File();
  }
  // Reads of a regular file never block; the flag is taken off all the same.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return adopt(fd, mode);
}

File create_new_file(const std::filesystem::path& path) {
  // O_EXCL with O_CREAT fails on any name that exists, a link included, and never follows one.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return File();
  return adopt(fd, "w+b");
}

bool remove_unless_directory(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool flush_to_disk(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  return ::fsync(::fileno(file)) == 0;
}

void flush_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool in_use_elsewhere(const std::filesystem::path&) { return false; }

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace palmdex
