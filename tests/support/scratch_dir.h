// Scratch directories for the tests, named after the running test so that no two tests share
// one and a failed test's files are easy to find.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace palmdex::test {

// The running test's name as one part of a file name: "Name", or "Suite.Name" with `with_suite`.
// The '/' of parameterised names become '_'. Requires: a test is running.
inline std::string current_test_name(bool with_suite = false) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = with_suite ? std::string(info->test_suite_name()) + "." + info->name()
                                : std::string(info->name());
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

// Makes `dir` (relative to the working directory, or absolute) a fresh empty directory: removes
// it with everything in it, then creates it and its parents. Returns its absolute path.
inline std::filesystem::path fresh_dir(const std::filesystem::path& dir) {
  const std::filesystem::path full = std::filesystem::absolute(dir);
  std::filesystem::remove_all(full);
  std::filesystem::create_directories(full);
  return full;
}

// A fresh empty directory below the working directory named `prefix` and the running test's
// name, removed with everything in it when the object goes. Make it a member of a test fixture:
// the fixture is built while its test is the running one.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix)
      : path_(fresh_dir(std::string(prefix) + current_test_name())) {}
  ~ScratchDir() {
    std::error_code ignored;  // nothing to report from a destructor; the next run clears it
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace palmdex::test
