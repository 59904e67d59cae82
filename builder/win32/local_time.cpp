// The local time of day on Windows.
#include <windows.h>

#include "builder/build_options.h"

namespace palmdex {

ClockTime local_clock_time() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace palmdex
