// The viewer over the index that the builder makes of the sample databases in examples/_dat.
#include <gtest/gtest.h>

#include <string>

#include "builder/build.h"
#include "tests/support/capture_log.h"
#include "viewer_fixture.h"

namespace palmdex::test {
namespace {

// The index of the sample databases in a fresh directory; empty when the samples are not here.
std::filesystem::path sample_index() {
  const std::filesystem::path examples = std::filesystem::path(PALMDEX_SOURCE_DIR) / "examples";
  if (!std::filesystem::exists(examples / "_dat" / "NOTES.NDB")) return {};
  const std::filesystem::path dir = fresh_dir();
  NullLog log;
  BuildOptions options;
  options.working_dir = dir;
  options.drives['C'] = examples;
  run_build(log, options);
  return dir;
}

TEST(SampleIndex, TypingKeyFindsTheHouseKey) {
  const std::filesystem::path dir = sample_index();
  if (dir.empty()) GTEST_SKIP() << "the sample databases examples/_dat are not in this tree";

  EmulatedMachine machine;
  run_viewer_keys(machine, dir, "k e y");
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "KEY");
  EXPECT_EQ(shown_at(machine, kSearchX, kCurrentRowY).substr(0, 3), "KEY");
  // The text pane marks the word found.
  std::string pane;
  for (int t = 0; t <= 16; ++t) pane += padded_shown_at(machine, 196, 16 + 10 * t) + "\n";
  EXPECT_NE(pane.find("==>"), std::string::npos) << pane;
  EXPECT_NE(padded_shown_at(machine, 7, 48), "") << "file name of the record";
}

// The palmtop's keyboard gives code page 850 characters: accented letters are searched as the
// index folded them, and the search line shows them so (a typed u with diaeresis as U).
TEST(SampleIndex, AccentedLettersFindTheirFoldedWords) {
  const std::filesystem::path dir = sample_index();
  if (dir.empty()) GTEST_SKIP() << "the sample databases examples/_dat are not in this tree";
  struct Case {
    const char* script;  // key names; a UTF-8 accented letter is its code page 850 key
    const char* shown;   // the search line
    const char* word;
  } cases[] = {
      {"m ü l l e r", "MULLER", "MULLER"},
      {"M Ü L L E R", "MULLER", "MULLER"},
      {"z ü r i c h", "ZURICH", "ZURICH"},
      {"c a f é", "CAFE", "CAFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EmulatedMachine machine;
    run_viewer_keys(machine, dir, c.script);
    EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), c.shown);
    const std::string current = shown_at(machine, kSearchX, kCurrentRowY);
    EXPECT_EQ(current.substr(0, std::string(c.word).size() + 1), std::string(c.word) + " ")
        << current;
  }
  // A character that folds to no letter is still ignored.
  EmulatedMachine machine;
  run_viewer_keys(machine, dir, "k £ e");
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "KE");
}

}  // namespace
}  // namespace palmdex::test
