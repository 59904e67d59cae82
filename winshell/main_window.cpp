// The main window: a banner, the menu, and one modal dialog per command.
#include "winshell/main_window.h"

#include <utility>

#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/record_text.h"
#include "shared/version.h"
#include "winshell/index_browser.h"
#include "winshell/procedures.h"
#include "winshell/resource_ids.h"
#include "winshell/scan_dialog.h"

namespace palmdex {
namespace {

constexpr char kBanner[] =
    "Palmdex " PALMDEX_VERSION " for Windows - the word index of your palmtop's databases";

MainWindowState* state_of(HWND window) {
  return reinterpret_cast<MainWindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

INT_PTR run_dialog(HWND owner, const char* template_name, DLGPROC procedure, LPARAM param = 0) {
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
  // Win32 needs no procedure instance thunks: the procedure itself is passed.
  return DialogBoxParamA(instance, template_name, owner, procedure, param);
}

void show_error(HWND owner, const char* text) {
  MessageBoxA(owner, text, "Error", MB_OK | MB_ICONINFORMATION);
}

// Opens both index files read-only and runs the browser over them. The browser closes them
// when it ends; should it not, they are closed here when `files` goes.
void on_view(HWND window) {
  // Both files of one build, even while a console build beside us replaces them.
  IndexPair pair = open_index_pair(".");
  if (pair.status == IndexPairStatus::no_record_text) {
    show_error(window, "Database not found");
    return;
  }
  if (pair.status == IndexPairStatus::no_word_index) {
    show_error(window, "Index not found");
    return;
  }
  BrowserFiles files{std::move(pair.record_text), std::move(pair.word_index)};
  run_dialog(window, "DIALOG_ANZEIGE", INDEXANZEIGE, reinterpret_cast<LPARAM>(&files));
}

// A build that ended with an error ends the program with status 1, once the user has read
// the log and closed the scan dialog.
void on_generate(HWND window) {
  if (run_dialog(window, "DIALOG_SCAN", INDEXSCAN) != kScanFailed) return;
  if (MainWindowState* state = state_of(window)) state->exit_code = 1;
  DestroyWindow(window);
}

LRESULT on_command(HWND window, WPARAM wparam, LPARAM lparam) {
  switch (LOWORD(wparam)) {
    case IDM_KONFIGURATION: run_dialog(window, "DIALOG_KONFIG", KONFIG); return 0;
    case IDM_EXIT: DestroyWindow(window); return 0;
    case IDM_VIEW: on_view(window); return 0;
    case IDM_GENERATE: on_generate(window); return 0;
    case IDM_ABOUT: run_dialog(window, "DIALOG_UEBER", UEBER); return 0;
    default: return DefWindowProcA(window, WM_COMMAND, wparam, lparam);
  }
}

void on_paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  TextOutA(dc, 50, 50, kBanner, static_cast<int>(sizeof kBanner - 1));
  EndPaint(window, &paint);
}

LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return DefWindowProcA(window, message, wparam, lparam);
    }
    case WM_CREATE: return 0;
    case WM_DESTROY: {
      const MainWindowState* state = state_of(window);
      PostQuitMessage(state != nullptr ? state->exit_code : 0);
      return 0;
    }
    case WM_PAINT: on_paint(window); return 0;
    case WM_COMMAND: return on_command(window, wparam, lparam);
    default: return DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace

bool register_main_window_class(HINSTANCE instance) {
  WNDCLASSA window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = FENSTERFUNKTION;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, "DIALOG_ICON");
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszMenuName = "DIALOG_MENU";
  window_class.lpszClassName = kMainWindowClass;
  return RegisterClassA(&window_class) != 0;
}

HWND create_main_window(HINSTANCE instance, MainWindowState& state) {
  return CreateWindowA(kMainWindowClass, kMainWindowClass, WS_OVERLAPPEDWINDOW, 0, 0, 300, 540,
                       nullptr, nullptr, instance, &state);
}

}  // namespace palmdex

extern "C" LRESULT CALLBACK FENSTERFUNKTION(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  try {
    return palmdex::handle_message(window, message, wparam, lparam);
  } catch (...) {
    // Nothing may unwind into the system's code; the command is simply abandoned.
    return 0;
  }
}
