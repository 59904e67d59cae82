// Starting the writing of a file's range to the disk: sync_file_range on Linux, nothing elsewhere.
#if defined(__linux__)
#include <fcntl.h>
#endif

#include "builder/disk_writeback.h"

namespace palmdex {

void start_writeback(std::FILE* file, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__)
  if (file != nullptr && length > 0)
    ::sync_file_range(::fileno(file), static_cast<off64_t>(offset), static_cast<off64_t>(length),
                      SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)length;
#endif
}

}  // namespace palmdex
