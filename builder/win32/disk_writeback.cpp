// Windows writes a file to the disk in its own time; FlushFileBuffers at the end does the rest.
#include "builder/disk_writeback.h"

namespace palmdex {

void start_writeback(std::FILE*, std::uint64_t, std::uint64_t) {}

}  // namespace palmdex
