// Starting the host's writing of a part of a file to the disk without waiting for it, so that
// the flush that puts the whole file on the disk later (flush_to_disk) finds less to do.
#pragma once

#include <cstdint>
#include <cstdio>

namespace palmdex {

// Asks the host to start writing bytes [offset, offset + length) of `file` to the disk (host
// part in posix/ or win32/; Linux has such a call, elsewhere nothing happens). Requires: the
// stream's buffer holds nothing of that range (fflush first).
void start_writeback(std::FILE* file, std::uint64_t offset, std::uint64_t length);

}  // namespace palmdex
