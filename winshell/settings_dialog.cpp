// The settings dialog: the ten lines of palmdex.cfg in the working directory, rewritten on Ok.
#include <array>
#include <string>

#include "shared/settings.h"
#include "winshell/procedures.h"
#include "winshell/resource_ids.h"

namespace palmdex {
namespace {

constexpr int kMinWordLengthLimit = 2;  // characters the minimum word length edit takes
const std::filesystem::path kWorkingDir = ".";

// Pattern line i (0..7) is shown in edit 107 + i and read with default kind i % 4.
constexpr int pattern_edit(int line) { return IDC_PATTERN_FIRST + line; }

std::string edit_text(HWND dialog, int id, int max_chars) {
  std::string buffer(static_cast<std::size_t>(max_chars) + 1, '\0');
  const UINT length = GetDlgItemTextA(dialog, id, buffer.data(), max_chars + 1);
  buffer.resize(length);
  return buffer;
}

void fill(HWND dialog) {
  for (int line = 0; line < kPatternCount; ++line) {
    SendDlgItemMessageA(dialog, pattern_edit(line), EM_LIMITTEXT, kSettingMaxLength, 0);
    SetDlgItemTextA(dialog, pattern_edit(line), read_setting(kWorkingDir, line, line % 4).c_str());
  }
  SendDlgItemMessageA(dialog, IDC_MIN_WORD_LENGTH, EM_LIMITTEXT, kMinWordLengthLimit, 0);
  // Shown as the text stands: " 3" keeps its blank.
  SetDlgItemTextA(dialog, IDC_MIN_WORD_LENGTH, read_setting(kWorkingDir, 8, 4).c_str());
  if (read_setting(kWorkingDir, 9, 5) == "1") {
    SendDlgItemMessageA(dialog, IDC_DATE_OPTION, BM_SETCHECK, BST_CHECKED, 0);
  }
}

// Rewrites the whole file; fails silently when it cannot be written.
void save(HWND dialog) {
  std::array<std::string, kPatternCount> patterns;
  for (int line = 0; line < kPatternCount; ++line) {
    patterns[static_cast<std::size_t>(line)] =
        edit_text(dialog, pattern_edit(line), static_cast<int>(kSettingMaxLength));
  }
  // The edit holds at most two characters; a longer text (set by other means) is read whole
  // enough to be judged as a number.
  const std::string min_word_length = edit_text(dialog, IDC_MIN_WORD_LENGTH, 16);
  const bool date_option =
      SendDlgItemMessageA(dialog, IDC_DATE_OPTION, BM_GETCHECK, 0, 0) != BST_UNCHECKED;
  write_settings(kWorkingDir, patterns, min_word_length, date_option);
}

// Both buttons of the template are default buttons, and the dialog manager would make the
// first, Cancel, the default and give it the focus: Enter would throw the edits away. The
// dialog opens instead with the focus in the first pattern and Ok as the button Enter presses.
void focus_first_pattern(HWND dialog) {
  SendDlgItemMessageA(dialog, IDCANCEL, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
  HWND first = GetDlgItem(dialog, pattern_edit(0));
  SetFocus(first);
  SendMessageA(first, EM_SETSEL, 0, -1);
}

INT_PTR handle_settings_message(HWND dialog, UINT message, WPARAM wparam) {
  switch (message) {
    case WM_INITDIALOG:
      fill(dialog);
      focus_first_pattern(dialog);
      return FALSE;  // the focus is set
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK: save(dialog); EndDialog(dialog, 1); return TRUE;
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;  // nothing is written
        default: return FALSE;
      }
    default: return FALSE;
  }
}

}  // namespace
}  // namespace palmdex

extern "C" INT_PTR CALLBACK KONFIG(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  try {
    return palmdex::handle_settings_message(dialog, message, wparam);
  } catch (...) {
    // A failure while saving is as silent as a file that cannot be written; the dialog closes.
    if (message == WM_COMMAND) EndDialog(dialog, 1);
    return message == WM_COMMAND ? TRUE : FALSE;
  }
}
