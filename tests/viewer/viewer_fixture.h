// Fixtures for the viewer tests: the sample index (written with tests/support/test_index.h), and
// runs of the viewer on the emulated machine with a key script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "palmtop/core/panes.h"
#include "palmtop/host/emulated_machine.h"
#include "palmtop/host/framebuffer.h"
#include "palmtop/host/headless_host.h"
#include "shared/browser_constants.h"
#include "shared/index_entry.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/test_index.h"

namespace palmdex::test {

// Where the left column's texts stand (palmtop/core/panes.h): the search line, and the word
// list's rows from the top one (k = 0), the current word in the middle row.
inline constexpr int kSearchX = LEFT_COLUMN_X;
inline constexpr int kSearchY = SEARCH_LINE_Y;
constexpr int row_y(int k) { return WORD_LIST_Y + WORD_LIST_ROW_HEIGHT * k; }
inline constexpr int kCurrentRowY = row_y(PALMDEX_WORD_LIST_ROWS / 2);

// A fresh empty directory below the test's working directory, named after the running test
// and its suite ("Suite.Name").
std::filesystem::path fresh_dir();

// A small index over the four applications; it holds the words KEY, KEYBOARD, KEYS and an
// 18-letter word among others.
std::vector<FixtureRecord> sample_records();

// What a program run through the shell left: its exit status (-1 when it did not exit by itself
// or could not be started) and what it wrote to its standard output.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// Runs `command` with /bin/sh and waits for it, capturing its standard output.
ProgramRun run_shell_command(const std::string& command);

// What one run of the viewer left behind.
struct ViewerRun {
  HeadlessResult result;
  std::string output;  // what the program wrote to its standard output
};

// Runs set_up_screen and run_viewer in `dir` on `machine` (whose keys the caller has pushed), the
// window save buffers together within `memory_limit` bytes.
ViewerRun run_viewer_on(EmulatedMachine& machine, const std::filesystem::path& dir,
                        std::size_t memory_limit = std::numeric_limits<std::size_t>::max());

// Runs the viewer in `dir` with the keys of a key script ("k e y F6"), each arriving when asked.
ViewerRun run_viewer_keys(EmulatedMachine& machine, const std::filesystem::path& dir,
                          std::string_view script,
                          std::size_t memory_limit = std::numeric_limits<std::size_t>::max());

// The texts drawn at exactly (x, y), in order.
std::vector<std::string> texts_at(const EmulatedMachine& machine, int x, int y);
// The last text drawn at (x, y): what a padded text or a row shows there. Empty when none.
std::string shown_at(const EmulatedMachine& machine, int x, int y);
// What a padded text shows at (x, y): the last text drawn there without the blanks that pad it
// (however many the pane drew over cells that were not blank already).
std::string padded_shown_at(const EmulatedMachine& machine, int x, int y);
// `text` without its trailing blanks, as padded_shown_at gives it.
std::string unpadded(std::string text);
// How often `text` was drawn anywhere.
int times_drawn(const EmulatedMachine& machine, std::string_view text);

// Compares `actual` with the golden PBM tests/viewer/golden/<name>.pbm at zero tolerance. With
// PALMDEX_UPDATE_GOLDEN set in the environment, writes the golden file instead. On a mismatch
// writes the actual screen beside the golden one (<name>.actual.pbm in the working directory)
// and fails naming the first differing pixel.
void expect_golden(const Framebuffer& actual, const std::string& name);

}  // namespace palmdex::test

namespace palmdex::test {

// Keys that arrive only when the program waits for them (read_key, or a wait that polls
// key_waiting): a typist who lets every screen finish.
inline constexpr std::uint32_t kWhenAsked = 0xFFFFFFFFu;

// Pushes the keys of a key script with the given arrival.
void push_script(EmulatedMachine& machine, std::string_view script,
                 std::uint32_t after_drawing_calls = kWhenAsked);

}  // namespace palmdex::test
