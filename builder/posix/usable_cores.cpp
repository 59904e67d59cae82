// The cores a build may use on POSIX hosts: on Linux those of the process's affinity mask (so that
// a build started under taskset uses only the cores it was given), elsewhere the host's count.
#if defined(__linux__)
#include <sched.h>
#endif

#include <thread>

#include "builder/build_options.h"

namespace palmdex {

unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace palmdex
