// The window and dialog procedures palmdexw exports under these names.
//
// The German names are fixed: they are the program's outside names, the procedures exported by
// palmdexw.def (FENSTERFUNKTION, INDEXSCAN, UEBER, KONFIG, INDEXANZEIGE) and the templates and
// resources of palmdexw.rc (DIALOG_SCAN, DIALOG_UEBER, DIALOG_KONFIG, DIALOG_ANZEIGE, DIALOG_MENU,
// DIALOG_ACCELERATORS, DIALOG_ICON), which tools and tests look up by name. They are written in
// capitals and spelled as the procedures are (UEBER, KONFIG, ANZEIGE), everywhere.
#pragma once

#include <windows.h>

extern "C" {

// The main window's procedure: banner, menu commands, the modal dialogs.
LRESULT CALLBACK FENSTERFUNKTION(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The scan dialog DIALOG_SCAN: runs a build on its self-posted command 101 and shows its log.
// Ends with kScanComplete or kScanFailed (winshell/scan_dialog.h).
INT_PTR CALLBACK INDEXSCAN(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The About dialog DIALOG_UEBER.
INT_PTR CALLBACK UEBER(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The settings dialog DIALOG_KONFIG: shows palmdex.cfg of the working directory, Ok rewrites it.
INT_PTR CALLBACK KONFIG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The index browser DIALOG_ANZEIGE. Requires: the dialog is created with DialogBoxParam (or
// CreateDialogParam) whose parameter points to a palmdex::BrowserFiles (winshell/index_browser.h)
// that outlives the dialog.
INT_PTR CALLBACK INDEXANZEIGE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // extern "C"
