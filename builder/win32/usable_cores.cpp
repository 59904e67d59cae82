// The cores a build may use on Windows: those of the process's affinity mask.
#include <windows.h>

#include <bit>
#include <thread>

#include "builder/build_options.h"

namespace palmdex {

unsigned usable_cores() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 &&
      process_mask != 0)
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace palmdex
