/*
 * Runs this program's executable as a child process and condenses timings into percentiles.
 * run_self collects the child's output through a pipe and then waits with wait4, which also
 * delivers its memory figures.
 */
#include "bench/measure.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

namespace palmdex::bench {

ChildResult run_self(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");

  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  // execv wants writable char pointers, so the arguments are copied and the copies must outlive
  // the call.
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  // While the parent holds this end open, read would never report the end of the output.
  close(pipe_fds[1]);

  ChildResult result;
  char buffer[4096];
  // Reading comes before waiting: a child that filled the pipe would otherwise block and never
  // exit.
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);

  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  result.seconds = seconds_since(start);
  result.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

Percentiles percentiles(std::vector<double> sample) {
  std::sort(sample.begin(), sample.end());
  const auto rank = [&](double q) {
    // Ranks count from 1: of 10 values the median is rank 5 (index 4) and the 99th percentile rank
    // 10 (index 9).
    auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sample.size())));
    return sample[std::min(sample.size() - 1, index == 0 ? 0 : index - 1)];
  };
  return {rank(0.5), rank(0.99)};
}

double median(std::vector<double> sample) { return percentiles(std::move(sample)).median; }

}  // namespace palmdex::bench
