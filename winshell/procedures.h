// The window and dialog procedures palmdexw exports under these names.
#pragma once

#include <windows.h>

extern "C" {

// The main window's procedure: banner, menu commands, the modal dialogs.
LRESULT CALLBACK FENSTERFUNKTION(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The scan dialog DIALOG_SCAN: runs a build on its self-posted command 101 and shows its log.
// Ends with kScanComplete or kScanFailed (winshell/scan_dialog.h).
INT_PTR CALLBACK INDEXSCAN(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The About dialog DIALOG_Uber.
INT_PTR CALLBACK UEBER(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The settings dialog DIALOG_Konfig: shows palmdex.cfg of the working directory, Ok rewrites it.
INT_PTR CALLBACK KONFIG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The index browser DIALOG_Anzeige. Requires: the dialog is created with DialogBoxParam (or
// CreateDialogParam) whose parameter points to a palmdex::BrowserFiles (winshell/index_browser.h)
// that outlives the dialog.
INT_PTR CALLBACK INDEXANZEIGE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // extern "C"
