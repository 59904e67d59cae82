// The viewer over the index that the builder makes of the sample databases in examples/_dat.
#include <gtest/gtest.h>

#include <string>

#include "builder/build.h"
#include "tests/support/capture_log.h"
#include "viewer_fixture.h"

namespace palmdex::test {
namespace {

TEST(SampleIndex, TypingKeyFindsTheHouseKey) {
  const std::filesystem::path examples = std::filesystem::path(PALMDEX_SOURCE_DIR) / "examples";
  if (!std::filesystem::exists(examples / "_dat" / "NOTES.NDB")) {
    GTEST_SKIP() << "the sample databases examples/_dat are not in this tree";
  }
  const std::filesystem::path dir = fresh_dir();
  NullLog log;
  BuildOptions options;
  options.working_dir = dir;
  options.drives['C'] = examples;
  run_build(log, options);

  EmulatedMachine machine;
  run_viewer_keys(machine, dir, "k e y");
  EXPECT_EQ(shown_at(machine, 7, 16), "KEY");
  EXPECT_EQ(shown_at(machine, 7, 127).substr(0, 3), "KEY");
  // The text pane marks the word found.
  std::string pane;
  for (int t = 0; t <= 16; ++t) pane += shown_at(machine, 196, 16 + 10 * t) + "\n";
  EXPECT_NE(pane.find("==>"), std::string::npos) << pane;
  EXPECT_NE(shown_at(machine, 7, 48), "") << "file name of the record";
}

}  // namespace
}  // namespace palmdex::test
