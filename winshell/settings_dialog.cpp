// The settings dialog: the ten lines of palmdex.cfg in the working directory, rewritten on Ok.
#include <string>

#include "shared/settings.h"
#include "winshell/procedures.h"
#include "winshell/resource_ids.h"

namespace palmdex {
namespace {

constexpr int kMinWordLengthLimit = 2;  // characters the minimum word length edit takes
const std::filesystem::path kWorkingDir = ".";

// Pattern i (0..7) is shown in edit 107 + i.
constexpr int pattern_edit(int pattern) { return IDC_PATTERN_FIRST + pattern; }

std::string edit_text(HWND dialog, int id, int max_chars) {
  std::string buffer(static_cast<std::size_t>(max_chars) + 1, '\0');
  const UINT length = GetDlgItemTextA(dialog, id, buffer.data(), max_chars + 1);
  buffer.resize(length);
  return buffer;
}

void fill(HWND dialog) {
  const Settings settings = read_settings(kWorkingDir);
  for (int i = 0; i < kPatternCount; ++i) {
    SendDlgItemMessageA(dialog, pattern_edit(i), EM_LIMITTEXT, kSettingMaxLength, 0);
    SetDlgItemTextA(dialog, pattern_edit(i),
                    settings.patterns[static_cast<std::size_t>(i)].c_str());
  }
  SendDlgItemMessageA(dialog, IDC_MIN_WORD_LENGTH, EM_LIMITTEXT, kMinWordLengthLimit, 0);
  // Shown as the text stands: " 3" keeps its blank.
  SetDlgItemTextA(dialog, IDC_MIN_WORD_LENGTH, settings.min_word_length.c_str());
  if (date_box_checked(settings)) {
    SendDlgItemMessageA(dialog, IDC_DATE_OPTION, BM_SETCHECK, BST_CHECKED, 0);
  }
}

// What the dialog says when Ok cannot save; the dialog then stays open.
constexpr char kNotAFileMessage[] =
    "palmdex.cfg is not a plain file (a link, a folder or a device). The settings were not "
    "saved.";
constexpr char kNotSavedMessage[] =
    "The settings could not be saved (the file or the folder may be read-only, or the disk "
    "full). palmdex.cfg is as it was.";
constexpr char kMessageCaption[] = "Error";

// Rewrites the whole file, in one step; what became of it.
FileSave save(HWND dialog) {
  Settings settings;
  for (int i = 0; i < kPatternCount; ++i) {
    settings.patterns[static_cast<std::size_t>(i)] =
        edit_text(dialog, pattern_edit(i), static_cast<int>(kSettingMaxLength));
  }
  // The edit holds at most two characters; a longer text (set by other means) is read whole
  // enough to be judged as a number.
  settings.min_word_length = edit_text(dialog, IDC_MIN_WORD_LENGTH, 16);
  const bool checked =
      SendDlgItemMessageA(dialog, IDC_DATE_OPTION, BM_GETCHECK, 0, 0) != BST_UNCHECKED;
  settings.date_option = checked ? "1" : "0";
  return write_settings(kWorkingDir, settings);
}

// Ok: saves and closes, or says why nothing was saved and leaves the dialog open.
void save_and_close(HWND dialog) {
  const FileSave outcome = save(dialog);
  if (outcome == FileSave::saved) {
    EndDialog(dialog, 1);
    return;
  }
  MessageBoxA(dialog, outcome == FileSave::not_a_file ? kNotAFileMessage : kNotSavedMessage,
              kMessageCaption, MB_OK | MB_ICONEXCLAMATION);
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
        case IDOK: save_and_close(dialog); return TRUE;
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
    // Out of memory while moving the texts: nothing was saved, and the dialog closes.
    if (message == WM_COMMAND) EndDialog(dialog, 1);
    return message == WM_COMMAND ? TRUE : FALSE;
  }
}
