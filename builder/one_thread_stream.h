// Streams that one thread at a time uses. The C library locks a stream on every call once the
// program has a second thread; the build's streams are each used by one thread at a time (the
// record text file by the driving thread, a bucket file by the thread that writes the buckets,
// each handle on the word index by the sort of one bucket), so those locks are pure cost: a
// quarter of a second over the million small writes of a large export.
#pragma once

#include <cstdio>

namespace palmdex {

// Lets the calls on `file` skip the C library's locking, where the host offers that (host part in
// posix/ or win32/); elsewhere nothing changes. Requires: no two threads use `file` at once.
void use_from_one_thread(std::FILE* file);

}  // namespace palmdex
