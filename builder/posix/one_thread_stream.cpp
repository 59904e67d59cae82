// Streams without the C library's locks, where the C library offers that (glibc, musl).
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#endif

#include "builder/one_thread_stream.h"

namespace palmdex {

void use_from_one_thread(std::FILE* file) {
#if defined(FSETLOCKING_BYCALLER)
  if (file != nullptr) __fsetlocking(file, FSETLOCKING_BYCALLER);
#else
  (void)file;
#endif
}

}  // namespace palmdex
