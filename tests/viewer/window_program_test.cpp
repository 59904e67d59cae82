// palmdex (the viewer in an SDL window) started where there is no display to show it on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/version.h"
#include "viewer_fixture.h"

#ifdef PALMDEX_VIEWER_PROGRAM

namespace palmdex::test {
namespace {

// Runs palmdex in `dir` with `environment` (for env(1): "-u NAME" and "NAME=VALUE" items),
// standard error and output captured, ended after 20 seconds at the latest.
ProgramRun run_window_program(const std::filesystem::path& dir, const std::string& environment) {
  const std::string command = "cd '" + dir.string() + "' && env " + environment +
                              " timeout 20 '" PALMDEX_VIEWER_PROGRAM "' 2>&1 </dev/null";
  return run_shell_command(command);
}

TEST(WindowProgram, WithoutADisplaySaysSoAndEndsWithStatusOne) {
  // A machine with a graphics card may let SDL open a full-screen display without X; there the
  // program would really run.
  if (std::filesystem::exists("/dev/dri")) {
    GTEST_SKIP() << "this machine has /dev/dri, where SDL may open a console display";
  }
  const std::filesystem::path dir = fresh_dir();
  write_index(dir, make_index(sample_records()));
  const std::string no_display =
      "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR";
  // No display named at all, and one named that is not there: SDL then falls back to its
  // invisible offscreen driver by itself, which must not count as a display. The program's own
  // line is all that is said (no complaint of SDL's drivers about the missing runtime folder).
  for (const std::string& environment : {no_display, no_display + " DISPLAY=:9317"}) {
    SCOPED_TRACE(environment);
    const ProgramRun run = run_window_program(dir, environment);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out,
              "palmdex: cannot open a window: no display (set DISPLAY to an X display, or use "
              "palmdex-headless)\n");
  }
}

TEST(WindowProgram, HelpPrintsTheUsageWithoutAWindow) {
  const std::filesystem::path dir = fresh_dir();
  // Without a display, so that a window it tried to open would fail with status 1.
  for (const char* flag : {"--help", "-h"}) {
    const ProgramRun run = run_shell_command(
        "cd '" + dir.string() +
        "' && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 '" PALMDEX_VIEWER_PROGRAM "' " + flag +
        " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.starts_with("usage: palmdex")) << run.out;
    for (const char* told :
         {"palmdex.xdb", "palmdex.ydb", "F3 quit", "Needs a display", "Detail"}) {
      EXPECT_NE(run.out.find(told), std::string::npos) << told;
    }
  }
  const ProgramRun bad = run_shell_command("'" PALMDEX_VIEWER_PROGRAM "' --frobnicate 2>&1");
  EXPECT_EQ(bad.status, 2) << bad.out;
  EXPECT_NE(bad.out.find("unknown argument --frobnicate"), std::string::npos) << bad.out;
}

TEST(WindowProgram, VersionIsPrintedWithoutOpeningAWindow) {
  const std::string no_display = "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
  const ProgramRun run = run_shell_command(
      "env " + no_display + " timeout 20 '" PALMDEX_VIEWER_PROGRAM "' --version 2>&1 </dev/null");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "palmdex " PALMDEX_VERSION "\n");
}

}  // namespace
}  // namespace palmdex::test

#endif  // PALMDEX_VIEWER_PROGRAM
