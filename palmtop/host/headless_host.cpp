/*
 * Turns the ways a scripted run can end into one result; any exception not caught here leaves
 * before the screenshot is written.
 */
#include "palmtop/host/headless_host.h"

#include "palmtop/face/toolkit.h"
#include "palmtop/host/framebuffer.h"

namespace palmdex {

HeadlessResult run_headless(EmulatedMachine& machine, const std::function<int(Services&)>& program,
                            const std::filesystem::path& screenshot) {
  HeadlessResult result;
  try {
    result.exit_code = program(machine);
  } catch (const ProgramEnd& end) {
    result.exit_code = end.exit_code;
  } catch (const KeysExhausted&) {
    result.exit_code = 0;
    result.keys_exhausted = true;
  }
  // Reached after a normal return and after both caught exceptions, so a run cut short still
  // leaves its last screen.
  if (!screenshot.empty())
    result.screenshot_written = write_screenshot(machine.displayed_screen(), screenshot);
  else
    result.screenshot_written = true;
  return result;
}

}  // namespace palmdex
