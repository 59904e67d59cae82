// palmdex-cli: builds and searches the word index from a shell (see cli/build_command.h).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/build_command.h"
#include "cli/console_text.h"

int main(int argc, char** argv) {
  // In a Windows console, text shows as the console shows it; elsewhere UTF-8 bytes go out.
  const palmdex::ConsoleText console;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // The program's edge: whatever escapes the commands ends it with a message and status 1,
  // never with an abort.
  try {
    return palmdex::run_cli(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "palmdex-cli: " << e.what() << '\n';
  }
  return 1;
}
