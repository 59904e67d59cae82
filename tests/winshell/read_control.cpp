// palmdexw_read_control CAPTION ID: prints the text of control ID of the top-level window
// captioned CAPTION (another program's dialog) and ends with 0, or ends with 1 when there is no
// such window. Control texts are read with WM_GETTEXT, which the system carries across programs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: palmdexw_read_control CAPTION ID\n");
    return 2;
  }
  HWND window = FindWindowA(nullptr, argv[1]);
  if (window == nullptr) return 1;
  HWND control = GetDlgItem(window, std::atoi(argv[2]));
  if (control == nullptr) return 1;
  static char text[8192];
  SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  std::fwrite(text, 1, std::strlen(text), stdout);
  return 0;
}
