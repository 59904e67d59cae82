// Ctrl+C, Ctrl+Break and closing the console caught by a console control handler, which runs
// on a thread of its own. Ctrl+C and Ctrl+Break are only recorded. Closing the console (or the
// session's end) ends the program as soon as the handler returns, so the handler waits there,
// a few seconds at most (the system allows five), until the build has cleaned up and the
// StopSignals goes.
#include "cli/stop_signals.h"

#include <windows.h>

#include <csignal>

namespace palmdex {

namespace {

constexpr int kHangUp = 1;  // the number POSIX gives the loss of the terminal
constexpr DWORD kCleanUpWaitMs = 4500;

std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};
HANDLE cleaned_up = nullptr;  // set when a StopSignals goes; made once, kept for the program

BOOL WINAPI on_console_event(DWORD event) {
  int number = 0;
  switch (event) {
    case CTRL_C_EVENT: number = SIGINT; break;
    case CTRL_BREAK_EVENT: number = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: number = kHangUp; break;
    default: return FALSE;
  }
  int none = 0;
  stop_signal.compare_exchange_strong(none, number);
  stop_requested.store(true);
  if (number == kHangUp && cleaned_up != nullptr) WaitForSingleObject(cleaned_up, kCleanUpWaitMs);
  return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
  stop_requested.store(false);
  stop_signal.store(0);
  if (cleaned_up == nullptr) cleaned_up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (cleaned_up != nullptr) ResetEvent(cleaned_up);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopSignals::~StopSignals() {
  if (cleaned_up != nullptr) SetEvent(cleaned_up);
  SetConsoleCtrlHandler(on_console_event, FALSE);
}

const std::atomic<bool>* StopSignals::flag() const { return &stop_requested; }

int StopSignals::signal_number() const { return stop_signal.load(); }

}  // namespace palmdex
