// palmdexw's entry: register the class, show the maximised main window, run the message loop.
#include <windows.h>

#include "winshell/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous_instance, LPSTR /*command_line*/,
                   int /*show_mode*/) {
  if (previous_instance == nullptr && !palmdex::register_main_window_class(instance)) return 0;

  palmdex::MainWindowState state;
  HWND window = palmdex::create_main_window(instance, state);
  if (window == nullptr) return 0;
  // Always maximised, whatever show mode the program was started with.
  ShowWindow(window, SW_SHOWMAXIMIZED);
  UpdateWindow(window);

  HACCEL accelerators = LoadAcceleratorsA(instance, "DIALOG_ACCELERATORS");
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (TranslateAcceleratorA(window, accelerators, &message) != 0) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
