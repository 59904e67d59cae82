// Progress logs for the tests: one that keeps everything it is given, and one that drops it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"

namespace palmdex::test {

// Keeps the log text and the reader's diagnostics, in the order given.
class CaptureLog : public ProgressLog {
 public:
  void append(std::string_view oem_text) override {
    text += oem_text;
    if (fail_at != nullptr && oem_text == fail_at) throw std::runtime_error("log failure");
  }
  void diagnostic(std::string_view message) override { diagnostics.emplace_back(message); }

  std::string text;                      // every appended text, joined
  std::vector<std::string> diagnostics;  // one entry per diagnostic
  // When set, append throws std::runtime_error("log failure") after keeping this exact text: a
  // log that fails in the middle of a build. Not owned.
  const char* fail_at = nullptr;
};

// Drops the log text and the diagnostics.
class NullLog : public ProgressLog {
 public:
  void append(std::string_view) override {}
  void diagnostic(std::string_view) override {}
};

}  // namespace palmdex::test
