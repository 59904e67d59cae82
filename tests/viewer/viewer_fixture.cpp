/*
 * Runs the viewer on an emulated machine and reads back what it drew. A script is parsed into keys
 * and queued on the machine, then the viewer runs headless over an index directory until the run
 * ends. Afterwards the text helpers search the machine's list of recorded calls, which keeps texts
 * that were later drawn over, while expect_golden compares the pixels of the final screen with a
 * stored image. The machine belongs to the test and has to outlive the run, as it holds both the
 * keys and the results.
 */
#include "viewer_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "palmtop/face/toolkit.h"
#include "palmtop/host/key_names.h"
#include "palmtop/viewer/viewer.h"
#include "shared/file.h"
#include "shared/record_text.h"

namespace palmdex::test {

std::filesystem::path fresh_dir() {
  return fresh_dir(std::filesystem::path(current_test_name(/*with_suite=*/true)));
}

ProgramRun run_shell_command(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  // The run then keeps its initial status of -1 and an empty output.
  if (pipe == nullptr) return run;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // The output has been read to its end by now; closing earlier could cut off a command that is
  // still writing. pclose waits for the shell and returns a wait status, from which the exit code
  // must be unpacked; death by a signal gives -1.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Words that begin with "key" occur in three of the five records (Key and keys, keyboard, keypad),
// so typing the prefix step by step narrows the list. The shopping list has CR LF line ends and
// the other multi-line texts have LF alone.
std::vector<FixtureRecord> sample_records() {
  return {
      {"Key Locksmith Ltd", kPhoneBookCode, "PHONE.PDB",
       "Key Locksmith Ltd\n555-0142\nHigh Street 12, Lowtown\nSpare keys kept in the office\n"},
      {"Dentist     950305", kAppointmentCode, "APPT.ADB",
       "Dentist appointment, bring the insurance card"},
      {"Shopping list", kNoteTakerCode, "NOTES.NDB",
       "Shopping list\r\nmilk\r\nbread\r\nkeyboard cleaner\r\n"},
      {"Telecommunications", kDatabaseCode, "WORK.GDB",
       "Telecommunications\nprojects in the north office; the keypad codes change monthly\n"},
      {"Aardvark Books", kPhoneBookCode, "PHONE.PDB",
       "Aardvark Books\nsecond hand and rare\nZebra Lane 3\n"},
  };
}

ViewerRun run_viewer_on(EmulatedMachine& machine, const std::filesystem::path& dir,
                        std::size_t memory_limit) {
  ViewerRun run;
  std::ostringstream out;
  run.result = run_headless(machine, [&](Services& services) -> int {
    Toolkit toolkit(services, out);
    // Set before the first drawing, so that the limit holds for the whole run.
    toolkit.set_memory_limit(memory_limit);
    set_up_screen(toolkit);
    run_viewer(toolkit, dir);
  });
  run.output = out.str();
  return run;
}

void push_script(EmulatedMachine& machine, std::string_view script,
                 std::uint32_t after_drawing_calls) {
  const KeyScript keys = parse_key_script(script);
  // Non-fatal: a bad script marks the test as failed, but the keys that were parsed are still
  // pushed and the run goes on.
  EXPECT_EQ(keys.error, "") << "in key script: " << script;
  for (const Key& key : keys.keys) machine.push_key(key, after_drawing_calls);
}

ViewerRun run_viewer_keys(EmulatedMachine& machine, const std::filesystem::path& dir,
                          std::string_view script, std::size_t memory_limit) {
  push_script(machine, script);
  return run_viewer_on(machine, dir, memory_limit);
}

// Matches the start position a text was drawn with, not the area it covers: a word inside a longer
// text is not found at its own x.
std::vector<std::string> texts_at(const EmulatedMachine& machine, int x, int y) {
  std::vector<std::string> texts;
  for (const ServiceCall& call : machine.calls()) {
    if (call.id == ServiceId::kText && call.a == x && call.b == y) texts.push_back(call.text);
  }
  return texts;
}

std::string shown_at(const EmulatedMachine& machine, int x, int y) {
  const std::vector<std::string> texts = texts_at(machine, x, y);
  return texts.empty() ? std::string() : texts.back();
}

std::string unpadded(std::string text) {
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
  // is erased. For "KEY  " it gives 2, and the erase starts at 3.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string padded_shown_at(const EmulatedMachine& machine, int x, int y) {
  return unpadded(shown_at(machine, x, y));
}

// Counts calls whose whole text is equal, not those that contain it, and includes texts no longer
// on the screen.
int times_drawn(const EmulatedMachine& machine, std::string_view text) {
  return static_cast<int>(std::count_if(
      machine.calls().begin(), machine.calls().end(),
      [&](const ServiceCall& call) { return call.id == ServiceId::kText && call.text == text; }));
}

void expect_golden(const Framebuffer& actual, const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(PALMDEX_SOURCE_DIR) / "tests" / "viewer" / "golden" / (name + ".pbm");
  // In this mode nothing is compared, so a test passes with whatever it drew; the PNG in the
  // working directory is there for looking at the new screen.
  if (std::getenv("PALMDEX_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(write_pbm(actual, golden)) << "cannot write " << golden;
    write_png(actual, std::filesystem::current_path() / (name + ".png"), 2);
    return;
  }
  const std::optional<Framebuffer> expected = read_pbm(golden);
  // Must be fatal, because `expected` is dereferenced below. ASSERT only leaves this function; the
  // calling test goes on.
  ASSERT_TRUE(expected) << "missing golden screen " << golden
                        << " (run with PALMDEX_UPDATE_GOLDEN=1 to write it)";
  const auto difference = expected->first_difference(actual);
  if (difference) {
    const std::filesystem::path written = std::filesystem::current_path() / (name + ".actual.pbm");
    write_pbm(actual, written);
    ADD_FAILURE() << "screen differs from " << golden << " first at (" << difference->first << ", "
                  << difference->second << "); actual screen written to " << written;
  }
}

}  // namespace palmdex::test
