// The main window of palmdexw: class, creation and the state its procedure keeps.
#pragma once

#include <windows.h>

namespace palmdex {

// Class name and caption of the main window.
inline constexpr char kMainWindowClass[] = "Palmdex for Windows";

// What the main window keeps while it lives. Owned by whoever creates the window.
struct MainWindowState {
  // The program's exit status once the window is destroyed: 0, or 1 after a failed build.
  int exit_code = 0;
};

// Registers the window class (procedure FENSTERFUNKTION, icon DIALOG_ICON, menu DIALOG_MENU,
// white background). Returns false when the registration fails.
bool register_main_window_class(HINSTANCE instance);

// Creates the main window at (0, 0), 300 x 540, not yet shown. Returns nullptr on failure.
// Requires: the class is registered; `state` outlives the window.
HWND create_main_window(HINSTANCE instance, MainWindowState& state);

}  // namespace palmdex
