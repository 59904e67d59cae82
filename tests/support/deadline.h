// Runs a piece of a test that must not hang (opening a FIFO, say): when it has not returned
// within the deadline the test program says so and ends at once, for a thread blocked in the
// system cannot be called back.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>

namespace palmdex::test {

template <typename Work>
auto within_seconds(int seconds, const std::string& what, Work work) {
  auto running = std::async(std::launch::async, std::move(work));
  if (running.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %d seconds: it hangs\n", what.c_str(), seconds);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return running.get();
}

}  // namespace palmdex::test
