// The index browser. What it shows is computed by shared/browser_view; this file only moves
// texts between those functions and the dialog's controls.
#include "winshell/index_browser.h"

#include <windows.h>

#include <commctrl.h>  // needs windows.h first

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "shared/ascii.h"
#include "shared/browser_view.h"
#include "shared/index_entry.h"
#include "shared/lookup.h"
#include "shared/word_folding.h"
#include "winshell/oem_text.h"
#include "winshell/procedures.h"
#include "winshell/resource_ids.h"
#include "winshell/static_text.h"

namespace palmdex {
namespace {

constexpr int kSearchTextLimit = 18;  // characters the search edit takes
constexpr int kSearchBufferSize = 20;

// A GDI font, deleted when its owner goes.
struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// The dialog's own state, kept in DWLP_USER from WM_INITDIALOG until the dialog is destroyed.
struct BrowserState {
  BrowserFiles* files = nullptr;
  IndexFiles index;
  std::int32_t last_position = -1;
  std::int32_t current = 0;
  // The search key (code page 850, folded) of the last text searched for, or the search form
  // put into the edit by the last move.
  std::string last_searched;
  // The word list's fixed-pitch font, so that the dates after the words stand in one column.
  // Deleted with the state, after the controls that used it.
  OwnedFont word_list_font;
};

OwnedFont fixed_pitch_font(LONG height) {
  LOGFONTA fixed{};
  fixed.lfHeight = height;
  fixed.lfWeight = FW_NORMAL;
  fixed.lfCharSet = ANSI_CHARSET;
  fixed.lfOutPrecision = OUT_TT_PRECIS;
  fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  lstrcpynA(fixed.lfFaceName, "Courier New", LF_FACESIZE);
  return OwnedFont(CreateFontIndirectA(&fixed));
}

// The width and height of `text` in `font`, drawn on `control`.
SIZE text_extent(HWND control, HFONT font, std::string_view text) {
  SIZE size{};
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

// A fixed-pitch font for the word list: the largest, up to the dialog font's height, in which
// its widest line ("=> " and 18 characters) fits the list's width and its nine lines its height.
OwnedFont make_word_list_font(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_WORD_LIST);
  LOGFONTA dialog_font{};
  const auto font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  if (font == nullptr || GetObjectA(font, sizeof dialog_font, &dialog_font) == 0) {
    dialog_font.lfHeight = -11;
  }
  RECT client{};
  GetClientRect(list, &client);
  const std::string widest = std::string(kCurrentWordMark) + std::string(kWordSize, 'M');
  const LONG largest = dialog_font.lfHeight < 0 ? -dialog_font.lfHeight : dialog_font.lfHeight;
  for (LONG height = largest; height >= 6; --height) {
    OwnedFont fixed = fixed_pitch_font(-height);
    if (!fixed) break;
    const SIZE size = text_extent(list, fixed.get(), widest);
    if (size.cx <= client.right && size.cy * kWordListRows <= client.bottom) return fixed;
  }
  return fixed_pitch_font(-6);
}

BrowserState* browser_state_of(HWND dialog) {
  return reinterpret_cast<BrowserState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void show_word_list(HWND dialog, const BrowserState& state) {
  // Index words are plain ASCII: shown as they are.
  SetDlgItemTextA(
      dialog, IDC_WORD_LIST,
      word_list_text(state.index.word_index, state.current, state.last_position).c_str());
}

void show_record(HWND dialog, const BrowserState& state) {
  const RecordFields fields = record_fields(state.index, state.current);
  SetDlgItemTextA(dialog, IDC_TITLE, oem_to_ansi(fields.title).c_str());
  SetDlgItemTextA(dialog, IDC_APPLICATION, fields.application.c_str());
  SetDlgItemTextA(dialog, IDC_FILE_NAME, oem_to_ansi(fields.file_name).c_str());
  SetDlgItemTextA(dialog, IDC_EXCERPT,
                  oem_to_ansi(excerpt_text(state.index, state.current)).c_str());
}

void on_search_text_changed(HWND dialog, BrowserState& state) {
  char buffer[kSearchBufferSize] = {};
  GetDlgItemTextA(dialog, IDC_SEARCH_TEXT, buffer, kSearchBufferSize);
  // The edit holds Windows-1252; the index was folded from the palmtop's code page 850, so the
  // typed text goes back to code page 850 and through the same folding ("Müller" finds MULLER).
  // The edit keeps what was typed.
  const std::string key = search_key(ansi_to_oem(buffer));
  // Setting the edit after a move, or changing only the case of a letter (or an accent that
  // folds to the same capital), searches nothing.
  if (key == state.last_searched) return;
  state.last_searched = key;
  state.current =
      prefix_search(state.index.word_index, effective_search_text(key), state.last_position);
  show_word_list(dialog, state);
  show_record(dialog, state);
}

// One word back (-1) or forward (+1), staying within the index; then everything is shown for
// the new position and its search form goes into the edit.
void on_step(HWND dialog, BrowserState& state, int direction) {
  const std::int32_t last = std::max<std::int32_t>(state.last_position, 0);
  state.current = std::clamp<std::int32_t>(state.current + direction, 0, last);
  // Remembered before the edit is set, so that the edit's change notification searches nothing.
  state.last_searched = search_form(state.index.word_index, state.current);
  SetDlgItemTextA(dialog, IDC_SEARCH_TEXT, state.last_searched.c_str());
  show_word_list(dialog, state);
  show_record(dialog, state);
  HWND edit = GetDlgItem(dialog, IDC_SEARCH_TEXT);
  SetFocus(edit);
  // The caret at the end of the word, so that the next letter typed goes behind it. Set after
  // the focus, which may select the whole text.
  const auto length = static_cast<WPARAM>(GetWindowTextLengthA(edit));
  SendMessageA(edit, EM_SETSEL, length, static_cast<LPARAM>(length));
}

// Up and Down step like "&-" and "&+" wherever the focus is in the dialog. The edit and the
// buttons are subclassed with this procedure; `dialog` is the browser.
LRESULT CALLBACK step_keys(HWND control, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                           DWORD_PTR dialog) {
  const bool arrow = wparam == VK_UP || wparam == VK_DOWN;
  switch (message) {
    case WM_GETDLGCODE:
      // Keep the dialog manager from moving the focus with the arrows.
      if (arrow && lparam != 0 && reinterpret_cast<const MSG*>(lparam)->message == WM_KEYDOWN) {
        return DefSubclassProc(control, message, wparam, lparam) | DLGC_WANTARROWS;
      }
      break;
    case WM_KEYDOWN:
      if (arrow) {
        const int command = wparam == VK_UP ? IDC_STEP_BACK : IDC_STEP_FORWARD;
        auto browser = reinterpret_cast<HWND>(dialog);
        SendMessageA(browser, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(browser, command)));
        return 0;
      }
      break;
    case WM_NCDESTROY: RemoveWindowSubclass(control, step_keys, id); break;
    default: break;
  }
  return DefSubclassProc(control, message, wparam, lparam);
}

void on_init(HWND dialog, BrowserFiles* files) {
  auto state = std::make_unique<BrowserState>();
  state->files = files;
  state->index = IndexFiles{files->word_index.get(), files->record_text.get()};
  SendDlgItemMessageA(dialog, IDC_SEARCH_TEXT, EM_LIMITTEXT, kSearchTextLimit, 0);
  state->last_position = count_entries(state->index.word_index).last_position;
  state->current = 0;
  state->word_list_font = make_word_list_font(dialog);
  if (state->word_list_font) {
    SendDlgItemMessageA(dialog, IDC_WORD_LIST, WM_SETFONT,
                        reinterpret_cast<WPARAM>(state->word_list_font.get()), FALSE);
  }
  show_word_list(dialog, *state);
  state->last_searched.clear();
  for (int id : {IDC_TITLE, IDC_FILE_NAME, IDC_EXCERPT}) show_ampersands(dialog, id);
  for (int id : {IDC_SEARCH_TEXT, IDOK, IDC_STEP_BACK, IDC_STEP_FORWARD}) {
    SetWindowSubclass(GetDlgItem(dialog, id), step_keys, static_cast<UINT_PTR>(id),
                      reinterpret_cast<DWORD_PTR>(dialog));
  }
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state.release()));
}

void on_close(HWND dialog, BrowserState& state) {
  state.files->record_text.reset();
  state.files->word_index.reset();
  state.index = IndexFiles{};
  EndDialog(dialog, 1);
}

INT_PTR handle_browser_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* files = reinterpret_cast<BrowserFiles*>(lparam);
    if (files == nullptr || !files->record_text || !files->word_index) {
      EndDialog(dialog, 0);  // opened without its files: nothing to browse
      return TRUE;
    }
    on_init(dialog, files);
    return TRUE;
  }
  if (message == WM_NCDESTROY) {
    delete browser_state_of(dialog);
    SetWindowLongPtrA(dialog, DWLP_USER, 0);
    return FALSE;
  }
  BrowserState* state = browser_state_of(dialog);
  if (message != WM_COMMAND || state == nullptr || state->index.word_index == nullptr) {
    return FALSE;
  }
  switch (LOWORD(wparam)) {
    case IDOK:
    case IDCANCEL: on_close(dialog, *state); return TRUE;
    case IDC_SEARCH_TEXT:
      if (HIWORD(wparam) == EN_CHANGE) on_search_text_changed(dialog, *state);
      return FALSE;
    case IDC_STEP_BACK: on_step(dialog, *state, -1); return FALSE;
    case IDC_STEP_FORWARD: on_step(dialog, *state, +1); return FALSE;
    default: return FALSE;
  }
}

}  // namespace
}  // namespace palmdex

extern "C" INT_PTR CALLBACK INDEXANZEIGE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    return palmdex::handle_browser_message(dialog, message, wparam, lparam);
  } catch (...) {
    // A failed step leaves the panes as they were; the dialog stays usable.
    return FALSE;
  }
}
