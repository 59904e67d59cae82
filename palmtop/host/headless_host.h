// The headless front: runs a palmtop program on an emulated machine with keys from a script and
// writes a screenshot at the end. For tests, scripts and palmdex-headless.
//
//   EmulatedMachine machine;
//   machine.set_identity({0x4850, 0x0102});
//   machine.push_keys(parse_key_script("k e y F3").keys);
//   HeadlessResult r = run_headless(machine, [](Services& s) {
//     Toolkit toolkit(s, std::cout);
//     ...                       // draw, read keys; leave_program(0) throws ProgramEnd{0}
//     return 0;
//   }, "screen.png");
//   // r.exit_code: the program's; 0 when the keys ran out.
//
// A run ends when the program returns (its result is the exit code), when it throws ProgramEnd
// (its exit code), or when it asks for a key that the script does not have (KeysExhausted, exit
// code 0): read_key with no keys left, or key_waiting polled EmulatedMachine::kIdlePollLimit
// times in a row without drawing while no key is left (a wait for a key that never comes).
#pragma once

#include <filesystem>
#include <functional>

#include "palmtop/face/services.h"
#include "palmtop/host/emulated_machine.h"

namespace palmdex {

struct HeadlessResult {
  int exit_code = 0;
  bool keys_exhausted = false;  // the run ended because the script had no more keys
  bool screenshot_written =
      false;  // false when a screenshot was asked for and could not be written
};

// Runs `program` on `machine` as described above. Then, if `screenshot` is not empty, writes the
// displayed screen there (".pbm": PBM, anything else: PNG scaled 2x). Exceptions other than
// ProgramEnd and KeysExhausted pass through.
HeadlessResult run_headless(EmulatedMachine& machine, const std::function<int(Services&)>& program,
                            const std::filesystem::path& screenshot = {});

}  // namespace palmdex
