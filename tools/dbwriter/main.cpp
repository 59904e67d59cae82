// palmdex-dbwriter: writes a database file from a description file (format in db_writer.h).
//
//   palmdex-dbwriter DESCRIPTION OUTPUT        one file
//   palmdex-dbwriter --damage N DESCRIPTION OUTPUT
//                                              the same file damaged so that opening it fails
//                                              with build error N (3 to 10)
//   palmdex-dbwriter --all SOURCE_DIR OUTPUT_DIR
//                                              every SOURCE_DIR/NAME.txt to OUTPUT_DIR/NAME
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/dbwriter/db_writer.h"

namespace {

namespace fs = std::filesystem;
using palmdex::dbwriter::Bytes;

std::string read_text(const fs::path& path) {
  // Binary mode hands over the bytes unchanged; carriage returns are dealt with by the parser.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one check reports that as well as a
  // failed write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes build(const fs::path& description) {
  try {
    return palmdex::dbwriter::write_database(
        palmdex::dbwriter::parse_description(read_text(description)));
  } catch (const palmdex::dbwriter::DescriptionError& e) {
    throw std::runtime_error(description.string() + ": " + e.what());
  }
}

// Returns 2 for a wrong command line, while main returns 1 when the work itself fails.
int usage() {
  std::cerr << "usage: palmdex-dbwriter DESCRIPTION OUTPUT\n"
               "       palmdex-dbwriter --damage N DESCRIPTION OUTPUT\n"
               "       palmdex-dbwriter --all SOURCE_DIR OUTPUT_DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Without the second test, --all with one directory would be taken for a description file;
    // this way it gets the usage text.
    if (args.size() == 2 && args[0] != "--all") {
      // build finishes before write_bytes opens the output, so a faulty description leaves an
      // existing output file as it was.
      write_bytes(args[1], build(args[0]));
    } else if (args.size() == 4 && args[0] == "--damage") {
      write_bytes(args[3],
                  palmdex::dbwriter::damaged_for_error(build(args[2]), std::stoi(args[1])));
    } else if (args.size() == 3 && args[0] == "--all") {
      std::vector<fs::path> sources;
      for (const auto& entry : fs::directory_iterator(args[1]))
        if (entry.path().extension() == ".txt") sources.push_back(entry.path());
      // directory_iterator gives no fixed order; sorting makes the printed list the same from run
      // to run.
      std::sort(sources.begin(), sources.end());
      fs::create_directories(args[2]);
      for (const fs::path& source : sources) {
        // stem removes only the last extension: a.pdb.txt is written as a.pdb.
        const fs::path target = fs::path(args[2]) / source.stem();
        // An error ends the whole run, and the files already written stay in place.
        write_bytes(target, build(source));
        std::cout << target.string() << '\n';
      }
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::cerr << "palmdex-dbwriter: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
