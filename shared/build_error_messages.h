/* The fourteen build errors' messages, indexed by their numbers 0..13, typos included: the logs
   of every builder, and the tests that read them, depend on the exact texts. The one home of the
   table for the C++ builder (builder/build_error.h) and the palmtop's index builder. Plain C so
   that every compiler of the project, the palmtop's 16-bit one included, can include it. */
#ifndef PALMDEX_SHARED_BUILD_ERROR_MESSAGES_H
#define PALMDEX_SHARED_BUILD_ERROR_MESSAGES_H

#define PALMDEX_BUILD_ERROR_COUNT 14

/* An initializer for an array of the fourteen texts. */
#define PALMDEX_BUILD_ERROR_MESSAGES                                                     \
  {                                                                                      \
    "Open file failed",                   /* 0: a database file cannot be opened */      \
        "Create file failed",             /* 1: a file of the build cannot be written */ \
        "Out of memory",                  /* 2 */                                        \
        "Database read signature failed", /* 3 */                                        \
        "Database signature mismatch",    /* 4 */                                        \
        "Read record header failed",      /* 5 */                                        \
        "Read record failed",             /* 6 */                                        \
        "Missing loopkup table. Database not closed ?", /* 7 */                          \
        "Seek to lookup failed",                        /* 8 */                          \
        "Read typefirst failed",                        /* 9 */                          \
        "No field definitions found",                   /* 10 */                         \
        "Out of memory for fielddef table",             /* 11 */                         \
        "Out of memory for linkdef table",              /* 12 */                         \
        "Out of memory for sort"                        /* 13 */                         \
  }

#endif
