/* The rest of a word in plain C, for the native builds of the palmtop's index builder; see
 * word_run.h. */
#include "palmtop/indexer/word_run.h"

unsigned pdx_word_run(const unsigned char *bytes, unsigned count, const unsigned char *word_byte,
                      char *out, unsigned room) {
  unsigned run = 0;
  while (run < count && word_byte[bytes[run]] != 0) {
    if (run < room) out[run] = (char)word_byte[bytes[run]];
    ++run;
  }
  return run;
}
