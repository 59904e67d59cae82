// Golden screens: a picture compared at zero tolerance with tests/palmtop/golden/<name>.pbm.
// On a mismatch the actual picture is written beside the test as <name>.actual.pbm and the first
// differing (x, y) is reported. PALMDEX_UPDATE_GOLDEN=1 in the environment rewrites the goldens.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "palmtop/host/framebuffer.h"

namespace palmdex::test {

inline ::testing::AssertionResult matches_golden(const Framebuffer& actual,
                                                 const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(PALMDEX_SOURCE_DIR) / "tests" / "palmtop" / "golden" / (name + ".pbm");
  const char* update = std::getenv("PALMDEX_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    if (!write_pbm(actual, golden))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  const auto expected = read_pbm(golden);
  const std::string actual_file = name + ".actual.pbm";
  if (!expected) {
    write_pbm(actual, actual_file);
    return ::testing::AssertionFailure()
           << "no golden image " << golden << " (actual written to " << actual_file
           << "; run with PALMDEX_UPDATE_GOLDEN=1 to create it)";
  }
  if (const auto diff = expected->first_difference(actual)) {
    write_pbm(actual, actual_file);
    return ::testing::AssertionFailure()
           << name << " differs from its golden image first at (" << diff->first << ", "
           << diff->second << "); actual " << actual.width() << "x" << actual.height()
           << " written to " << std::filesystem::absolute(actual_file);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace palmdex::test
