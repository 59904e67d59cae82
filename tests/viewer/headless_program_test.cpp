// palmdex-headless as a program: its options, exit status, output and screenshots.
#include <gtest/gtest.h>

#include <string>

#include "palmtop/host/framebuffer.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/record_text.h"
#include "viewer_fixture.h"

#ifdef PALMDEX_HEADLESS_PROGRAM

namespace palmdex::test {
namespace {

// Runs palmdex-headless with `arguments` (already quoted for the shell), capturing its output.
ProgramRun run_program(const std::string& arguments) {
  return run_shell_command(std::string("'") + PALMDEX_HEADLESS_PROGRAM + "' " + arguments +
                           " 2>&1");
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs palmdex-headless in `dir` with the keys "k e y F6" and expects exit status 0 and the
// screen that the viewer, run in this process over `reference_dir`, shows for the same keys.
void expect_headless_screen_as_in_process(const std::filesystem::path& dir,
                                          const std::filesystem::path& reference_dir) {
  const std::filesystem::path shot = dir / "shot.pbm";
  const ProgramRun run =
      run_program("-C " + quoted(dir) + " --keys 'k e y F6' --screenshot " + quoted(shot));
  EXPECT_EQ(run.status, 0) << run.out;
  const std::optional<Framebuffer> written = read_pbm(shot);
  ASSERT_TRUE(written);
  EmulatedMachine machine;
  run_viewer_keys(machine, reference_dir, "k e y F6");
  EXPECT_EQ(*written, machine.screen());
}

TEST(HeadlessProgram, ScreenshotMatchesTheViewerRunInProcess) {
  const std::filesystem::path dir = fresh_dir();
  write_index(dir, make_index(sample_records()));
  expect_headless_screen_as_in_process(dir, dir);

  const std::filesystem::path png = dir / "shot.png";
  EXPECT_EQ(run_program("-C " + quoted(dir) + " --keys F3 --screenshot " + quoted(png)).status, 0);
  EXPECT_EQ(read_all(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A commit that stopped after parking the word index leaves no palmdex.ydb: the viewer first
// puts the previous pair back, as the next build would, and then shows it.
TEST(HeadlessProgram, AStoppedCommitIsMendedBeforeTheIndexIsRead) {
  const std::filesystem::path intact = fresh_dir();
  write_index(intact, make_index(sample_records()));
  const std::filesystem::path dir = intact / "stopped";
  std::filesystem::create_directories(dir);
  write_index(dir, make_index(sample_records()));
  std::filesystem::rename(dir / kWordIndexFileName, dir / kPreviousWordIndexName);
  write_all(dir / kTemporaryWordIndexName, "a word index cut short");
  write_all(dir / kTemporaryRecordTextName, "a record text file cut short");

  expect_headless_screen_as_in_process(dir, intact);
  EXPECT_TRUE(std::filesystem::exists(dir / kWordIndexFileName));
  EXPECT_FALSE(std::filesystem::exists(dir / kPreviousWordIndexName));
}

TEST(HeadlessProgram, ExitStatusAndMessages) {
  const std::filesystem::path dir = fresh_dir();
  write_index(dir, make_index(sample_records()));
  const std::filesystem::path empty = dir / "empty";
  std::filesystem::create_directories(empty);
  struct Case {
    std::string arguments;
    int status;
    std::string out;  // the whole output, or for status 2 its beginning
  };
  const std::string in = "-C " + quoted(dir) + " ";
  const Case cases[] = {
      {in + "--keys 'k e y'", 0, ""},
      {in + "--keys 'F3'", 0, ""},
      {in + "--identity 4850,0103 --keys F3", 1,
       "This program runs only on the HP100LX palmtop.\n"},
      {in + "--identity 4850,0100 --keys F3", 0, ""},
      {in + "--identity 1234,0001", 1, "This program runs only on the HP100LX palmtop.\n"},
      // No index: the message, the form (F10 writes the settings), the end.
      {"-C " + quoted(empty) + " --keys F10", 0, ""},
      {in + "--keys 'k Bogus'", 2, "palmdex-headless: unknown key name: Bogus"},
      {in + "--identity 4850", 2, "palmdex-headless: --identity"},
      {in + "--frobnicate", 2, "palmdex-headless: unknown option --frobnicate"},
      {in + "--keys", 2, "palmdex-headless: --keys needs a value"},
      {"-C " + quoted(dir / "missing"), 2, "palmdex-headless: no such directory"},
      {in + "--keys F3 --screenshot " + quoted(dir / "no" / "such" / "dir.pbm"), 2,
       "palmdex-headless: cannot write the screenshot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = run_program(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.out;
    if (c.status == 2) {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    } else {
      EXPECT_EQ(run.out, c.out);
    }
  }
  EXPECT_TRUE(std::filesystem::exists(empty / "palmdex.cfg"));
}

// --help answers with the usage and status 0, and runs no viewer: no
// screenshot appears and no settings file is written in a directory without an index.
TEST(HeadlessProgram, HelpPrintsTheUsageAndRunsNothing) {
  const std::filesystem::path dir = fresh_dir();
  const std::filesystem::path shot = dir / "shot.pbm";
  for (const std::string option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const ProgramRun run = run_program("-C " + quoted(dir) + " --keys F10 --screenshot " +
                                       quoted(shot) + " " + option);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind("usage: palmdex-headless [-C DIR]", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--keys KEYS"), std::string::npos) << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(shot));
  EXPECT_FALSE(std::filesystem::exists(dir / "palmdex.cfg"));
}

#ifndef _WIN32
// A disk that fails under the save (made with strace's fault injection: the put on the disk or
// the rename answers an I/O error): the message on the screen, palmdex.cfg as it was, and no
// temporary file left.
TEST(HeadlessProgram, ASettingsSaveThatTheDiskFailsKeepsThePreviousFile) {
  if (run_shell_command("strace -o /dev/null true 2>&1").status != 0)
    GTEST_SKIP() << "strace is missing or may not trace here";
  const std::string previous = "kept\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n 5\r\n0\r\n";
  // The screen the message leaves, from a save that cannot create its temporary file.
  const std::filesystem::path blocked = fresh_dir() / "blocked";
  write_index(blocked, make_index(sample_records()));
  write_all(blocked / "palmdex.cfg", previous);
  std::filesystem::create_directories(blocked / "palmdex~.cfg" / "in");
  EmulatedMachine told;
  run_viewer_keys(told, blocked, "F5 F10");
  ASSERT_EQ(times_drawn(told, "Settings not saved."), 1);

  for (const std::string call : {"fsync", "rename"}) {
    SCOPED_TRACE(call);
    const std::filesystem::path dir = fresh_dir() / call;
    write_index(dir, make_index(sample_records()));
    write_all(dir / "palmdex.cfg", previous);
    const std::filesystem::path shot = dir.parent_path() / (call + ".pbm");
    // LeakSanitizer cannot work under a tracer; the sanitizer build runs without it here.
    const ProgramRun run = run_shell_command(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "strace -f -o /dev/null -e trace=" +
        call + " -e inject=" + call + ":error=EIO '" + PALMDEX_HEADLESS_PROGRAM + "' -C " +
        quoted(dir) + " --keys 'F5 F10' --screenshot " + quoted(shot) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    const std::optional<Framebuffer> screen = read_pbm(shot);
    ASSERT_TRUE(screen);
    EXPECT_EQ(*screen, told.screen());
    EXPECT_EQ(read_all(dir / "palmdex.cfg"), previous);
    EXPECT_FALSE(std::filesystem::exists(dir / "palmdex~.cfg"));
  }
}
#endif

}  // namespace
}  // namespace palmdex::test

#endif  // PALMDEX_HEADLESS_PROGRAM
