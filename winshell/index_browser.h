// The index browser DIALOG_ANZEIGE (procedure INDEXANZEIGE): type the beginning of a word, see
// the words around it, the record that holds it and the record's text around the word.
#pragma once

#include "shared/file.h"

namespace palmdex {

// The two files the browser reads, opened "rb" by the main window and handed to the dialog as
// its creation parameter. The dialog closes both when the user closes it.
struct BrowserFiles {
  File record_text;  // palmdex.xdb
  File word_index;   // palmdex.ydb
};

}  // namespace palmdex
