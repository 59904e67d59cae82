/*
 * Maps build error numbers to their texts; the negative outcomes, no error and stopped, get the
 * fallback text.
 */
#include "palmtop/indexer/build_errors.h"

static const char *const build_error_messages[PALMDEX_BUILD_ERROR_COUNT] =
    PALMDEX_BUILD_ERROR_MESSAGES;

const char *pdx_build_error_message(int number) {
  if (number < 0 || number >= PALMDEX_BUILD_ERROR_COUNT) return "Unknown build error";
  return build_error_messages[number];
}
