// Sorting the bucket files A..Z into the word index file.
#pragma once

#include "builder/build.h"

namespace palmdex {

// Creates state.word_index_path empty, then appends the sorted entries of A.ydb..Z.ydb in
// letter order, deleting each bucket file after it has been read.
void sort_buckets(BuildState& state);

}  // namespace palmdex
