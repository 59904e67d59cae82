// Static controls that show the palmtop's own texts (record titles, excerpts, file names, the
// build's log).
#pragma once

#include <windows.h>

namespace palmdex {

// Makes the static control `id` of `dialog` draw '&' as itself. A static control otherwise takes
// '&' as the mark of a keyboard shortcut: "Tom & Jerry" would lose its '&' and underline the
// blank after it. The templates keep their plain static styles; the flag is added once the
// dialog exists.
inline void show_ampersands(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return;
  const LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
  SetWindowLongPtrA(control, GWL_STYLE, style | SS_NOPREFIX);
}

}  // namespace palmdex
