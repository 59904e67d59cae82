// Windows C runtimes keep their stream locks: nothing to change.
#include "builder/one_thread_stream.h"

namespace palmdex {

void use_from_one_thread(std::FILE*) {}

}  // namespace palmdex
