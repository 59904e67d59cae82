// SIGINT, SIGTERM and SIGHUP caught by a handler that only records them. A signal the program
// ignored when it started (SIGHUP under nohup) stays ignored.
#include "cli/stop_signals.h"

#include <signal.h>

#include <array>

namespace palmdex {

namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, which may only store to lock-free atomics.
std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, kStopSignals.size()> previous_actions;

extern "C" void record_stop_signal(int number) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, number);
  stop_requested.store(true);
}

}  // namespace

StopSignals::StopSignals() {
  stop_requested.store(false);
  stop_signal.store(0);
  struct sigaction action {};
  action.sa_handler = record_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the build's system calls go on; the build looks at the flag
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &previous_actions[i], nullptr);
}

const std::atomic<bool>* StopSignals::flag() const { return &stop_requested; }

int StopSignals::signal_number() const { return stop_signal.load(); }

}  // namespace palmdex
