// palmdex-cli: builds and searches the word index from a shell (see cli/build_command.h).
#include <iostream>
#include <string>
#include <vector>

#include "cli/build_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return palmdex::run_cli(args, std::cout, std::cerr);
}
