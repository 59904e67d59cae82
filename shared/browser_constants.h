/* What every index browser shows alike: the Windows dialog and the console search
   (shared/browser_view.h) and the palmtop viewer (palmtop/core/). Plain C so that every compiler
   of the project, the palmtop's 16-bit one included, can include it. */
#ifndef PALMDEX_SHARED_BROWSER_CONSTANTS_H
#define PALMDEX_SHARED_BROWSER_CONSTANTS_H

#include "shared/file_layouts.h"

/* The word list: the current position and as many above as below it (current - 4 ..
   current + 4). */
#define PALMDEX_WORD_LIST_ROWS 9

/* What an empty search text is searched as: it finds the first word of the index. */
#define PALMDEX_EMPTY_SEARCH_TEXT "AAAAA"

/* The most entries a word index holds: the builder writes no larger one, and every browser counts
   at most this many. The last entry then ends below 2^31 bytes, the largest file offset that a C
   library with 32-bit longs positions at (fseek, as the palmtop viewer reads), and the count and
   the positions around it stay far inside a signed 32-bit number. */
#define PALMDEX_MAX_ENTRY_COUNT (0x7FFFFFFFL / PALMDEX_ENTRY_SIZE) /* 82,595,524 */

#endif
