// Cutting the record text file into words and appending index entries to bucket files.
#pragma once

#include "builder/build.h"

namespace palmdex {

// Reads state.record_text from offset 0 and appends one entry per word of at least
// state.min_word_length characters to the bucket file (A.ydb..Z.ydb in the working directory)
// of its first letter.
void extract_words(BuildState& state);

}  // namespace palmdex
