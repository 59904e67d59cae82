// The folder's locks on POSIX hosts. The index lock: flock(2) on the folder itself, shared or
// exclusive. The build lock: flock(2) on the file palmdex~.ylk in the folder. flock locks belong
// to the open file, so two threads of one program exclude each other as two programs do, and
// closing the file (or dying) lets go.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shared/build_lock.h"
#include "shared/file.h"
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

namespace {

int open_lock_file(const std::filesystem::path& path) {
  int fd = -1;
  do {
    // O_NONBLOCK and O_NOFOLLOW: a FIFO or a link a stranger put there is never waited on or
    // followed; read-only, so that a build of another user who may read the file locks it too.
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

BuildLock BuildLock::try_take(const std::filesystem::path& dir, bool& busy) {
  busy = false;
  BuildLock lock;
  const std::filesystem::path path = dir / kBuildLockName;
  // A few rounds: each one that loses a race (the holder removed its file between the open and
  // the flock, or a stranger stood at the name) starts again with what is there now.
  for (int round = 0; round < 16; ++round) {
    const int fd = open_lock_file(path);
    if (fd < 0) {
      // A link or a socket at the name is a stranger's, never a build's lock file: it goes. A
      // read-only folder or a directory at the name leaves no lock to be had.
      if (errno != ELOOP && errno != ENXIO) return lock;
      remove_unless_directory(path);
      continue;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      remove_unless_directory(path);
      continue;
    }
    int result = 0;
    do {
      result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const bool held_elsewhere = errno == EWOULDBLOCK;
      ::close(fd);
      if (held_elsewhere) {
        busy = true;
      } else {
        ::unlink(path.c_str());  // no flock here: the build goes on unguarded
      }
      return lock;
    }
    // The lock is good only on the file that still stands at the name: a build that let go
    // removed its file first, and the next one then locks a new file.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      ::close(fd);
      continue;
    }
    lock.handle_ = fd;
    lock.path_ = path;
    return lock;
  }
  busy = true;  // lost every race: another build is taking and letting go of it at this moment
  return lock;
}

void BuildLock::release() {
  if (handle_ == -1) return;
  // Removed while it is still held, so that whoever locks the old file after us sees that it is
  // gone and takes a new one.
  ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace palmdex
