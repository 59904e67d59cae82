// The folder lock on POSIX hosts: flock(2) on the folder itself, shared or exclusive. flock
// locks belong to the open folder, so two threads of one program exclude each other as two
// programs do, and closing the folder (or dying) lets go.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "shared/index_pair.h"

namespace palmdex {

IndexLock::IndexLock(const std::filesystem::path& dir, Mode mode) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  const int operation = mode == Mode::exclusive ? LOCK_EX : LOCK_SH;
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);  // a file system without flock: the pair is opened unguarded, as before
    return;
  }
  handle_ = fd;
}

IndexLock::~IndexLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace palmdex
