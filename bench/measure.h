// Measuring the benchmark's contenders: child processes for builds (time and peak memory),
// per-call timings for lookups.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace palmdex::bench {

struct ChildResult {
  double seconds = 0;      // wall time from fork to exit
  double peak_rss_mb = 0;  // the child's own peak resident set (getrusage ru_maxrss)
  int exit_status = -1;    // exit code, or -1 when it died of a signal
  std::string output;      // what it wrote on standard output
};

// Runs this same program again (/proc/self/exe) with `args` and waits for it. Each build runs in
// a fresh process so that its peak memory is its own and not what an earlier step left behind.
ChildResult run_self(const std::vector<std::string>& args);

// Median and 99th percentile of a sample (sorted copy; nearest-rank). Requires: not empty.
struct Percentiles {
  double median = 0;
  double p99 = 0;
};
Percentiles percentiles(std::vector<double> sample);

// Median of a few repeated measurements.
double median(std::vector<double> sample);

using Clock = std::chrono::steady_clock;
inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace palmdex::bench
