// Placeholder until the lookup lands.
#include "cli/search_command.h"

#include <ostream>

namespace palmdex {

int run_search_command(const std::filesystem::path&, std::string_view, bool, std::ostream&,
                       std::ostream& err) {
  err << "search: not available yet\n";
  return 1;
}

}  // namespace palmdex
