// Placeholder until the sort lands: writes an empty word index.
#include "builder/sort_buckets.h"

namespace palmdex {

void sort_buckets(BuildState& state) {
  append_log(state.log, "\nSort index ");
  File index = open_file(state.word_index_path, "w+b");
  if (!index) report_build_error(state.log, 1);
  for (char letter = 'A'; letter <= 'Z'; ++letter) append_log(state.log, std::string_view(&letter, 1));
}

}  // namespace palmdex
