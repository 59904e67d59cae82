// Placeholder until the extraction lands.
#include "builder/extract_words.h"

namespace palmdex {

void extract_words(BuildState& state) { append_log(state.log, "\nGenerate index "); }

}  // namespace palmdex
