// The local time of day on POSIX hosts.
#include <ctime>

#include "builder/build_options.h"

namespace palmdex {

ClockTime local_clock_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace palmdex
