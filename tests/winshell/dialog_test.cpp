// Drives palmdexw's real dialogs, created from the real templates with the real procedures,
// with the messages that typing and clicking send, and reads the controls back.
//
// Every dialog runs modally through run_dialog(): a harness procedure forwards each message to
// the real procedure and, once the dialog is up, runs the case's steps; only a case whose steps
// ran to their end makes DialogBoxParam return kSentinel, so a dialog that never reached its
// checks fails. Message boxes and dialogs opened by the main window are answered by a timer
// that finds them by caption, reads their texts and presses Ok.
//
// Runs in a scratch working directory under Wine; prints one line per failed check and ends
// with status 0 only when every check passed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "builder/build.h"
#include "shared/build_lock.h"
#include "shared/cp850.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "shared/settings.h"
#include "tests/support/capture_log.h"
#include "tests/support/test_files.h"
#include "tests/support/test_index.h"
#include "winshell/index_browser.h"
#include "winshell/log_text.h"
#include "winshell/main_window.h"
#include "winshell/procedures.h"
#include "winshell/resource_ids.h"
#include "winshell/scan_dialog.h"

namespace fs = std::filesystem;
using namespace palmdex;

namespace {

constexpr INT_PTR kSentinel = 0xdead;
int failures = 0;
const char* current_case = "";

void check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::printf("FAIL [%s] %s\n", current_case, what.c_str());
}

std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

void check_eq(const std::string& actual, const std::string& expected, const std::string& what) {
  check(actual == expected,
        what + ": got \"" + shown(actual) + "\", want \"" + shown(expected) + "\"");
}

std::string control_text(HWND dialog, int id) {
  char buffer[4096] = {};
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}

// A file's bytes, or "<absent>" so that a check on a file that is not there says so.
std::string read_all(const fs::path& path) { return test::read_file(path).value_or("<absent>"); }

using test::write_all;

void clear_working_dir() {
  for (const auto& entry : fs::directory_iterator(fs::current_path())) fs::remove_all(entry.path());
}

// ---- modal dialogs with steps -------------------------------------------------------------

struct Harness {
  DLGPROC real;
  LPARAM real_param;
  std::function<void(HWND)> steps;
};

constexpr char kHarnessProp[] = "palmdex.test.harness";
constexpr UINT kRunSteps = WM_APP + 1;

INT_PTR CALLBACK harness_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* harness = reinterpret_cast<Harness*>(lparam);
    SetPropA(dialog, kHarnessProp, harness);
    const INT_PTR result = harness->real(dialog, message, wparam, harness->real_param);
    // Posted after whatever the real procedure posted itself (the scan dialog's build).
    PostMessageA(dialog, kRunSteps, 0, 0);
    return result;
  }
  auto* harness = static_cast<Harness*>(GetPropA(dialog, kHarnessProp));
  if (harness == nullptr) return FALSE;
  if (message == kRunSteps) {
    harness->steps(dialog);
    EndDialog(dialog, kSentinel);
    return TRUE;
  }
  if (message == WM_NCDESTROY) RemovePropA(dialog, kHarnessProp);
  return harness->real(dialog, message, wparam, lparam);
}

void run_dialog(const char* template_name, DLGPROC real, LPARAM real_param,
                std::function<void(HWND)> steps) {
  Harness harness{real, real_param, std::move(steps)};
  const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), template_name, nullptr,
                                         harness_proc, reinterpret_cast<LPARAM>(&harness));
  check(result == kSentinel, std::string(template_name) + " did not reach the end of its steps");
}

// Does `text` fit the static `control` as the control draws it: word-wrapped to its width,
// within its height, and (with `whole_words`) no word wider than the control?
bool text_fits(HWND control, const std::string& text, bool whole_words = false) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  RECT client;
  GetClientRect(control, &client);
  RECT box{0, 0, client.right, 0};
  UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
  if ((GetWindowLongPtrA(control, GWL_STYLE) & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
  DrawTextA(dc, text.c_str(), -1, &box, format);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return box.bottom <= client.bottom && (!whole_words || box.right <= client.right);
}

INT_PTR CALLBACK plain_dialog_proc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

// ---- answering windows the main window opens ----------------------------------------------

// A window of this thread with the caption `caption`, found by a timer while a modal loop
// runs; its texts are collected and its Ok pressed.
struct Answer {
  std::string caption;
  std::function<void(HWND)> inspect;  // called once, before Ok is pressed
  bool seen = false;
};
Answer* pending_answer = nullptr;

BOOL CALLBACK find_captioned(HWND window, LPARAM result) {
  char caption[256] = {};
  GetWindowTextA(window, caption, sizeof caption);
  if (IsWindowVisible(window) && pending_answer->caption == caption) {
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK answer_timer(HWND, UINT, UINT_PTR, DWORD) {
  if (pending_answer == nullptr || pending_answer->seen) return;
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), find_captioned, reinterpret_cast<LPARAM>(&found));
  if (found == nullptr) return;
  pending_answer->seen = true;
  pending_answer->inspect(found);
  PostMessageA(found, WM_COMMAND, IDOK, 0);
}

// Sends `command` to the main window and answers the window captioned `caption` that it opens.
bool command_with_answer(HWND main_window, int command, const std::string& caption,
                         std::function<void(HWND)> inspect) {
  Answer answer{caption, std::move(inspect)};
  pending_answer = &answer;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_timer);
  SendMessageA(main_window, WM_COMMAND, static_cast<WPARAM>(command), 0);
  KillTimer(nullptr, timer);
  pending_answer = nullptr;
  return answer.seen;
}

// All static texts of a window (a message box shows its text in one of them).
std::string child_texts(HWND window) {
  std::string texts;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM out) -> BOOL {
        char text[1024] = {};
        GetWindowTextA(child, text, sizeof text);
        *reinterpret_cast<std::string*>(out) += std::string(text) + "|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// ---- an index pair written entry by entry -------------------------------------------------

struct FixtureRecord {
  std::string title;
  char code;
  std::string file_name;
  std::string text;
  std::vector<std::pair<std::string, std::uint32_t>> words;  // indexed words, offset in the text
};

// Writes palmdex.xdb with one block per record and palmdex.ydb with one entry per indexed
// word, sorted by word as the builder leaves them.
void write_index(const std::vector<FixtureRecord>& records) {
  test::IndexBytes index;
  for (const FixtureRecord& record : records) {
    const std::uint32_t block =
        index.add_block(record.title, record.code, record.file_name, record.text);
    for (const auto& [word, at] : record.words) {
      index.entries.push_back(
          test::make_entry(word, block, block + static_cast<std::uint32_t>(kBlockHeaderSize) + at));
    }
  }
  index.sort_entries();
  test::write_index(".", index);
}

// Sorted, the words are: 0 ABCDEFGHIJKLMNOPQR, 1 APPLE, 2 APRICOT, 3 BANANA, 4 HOUSE, 5 KEY,
// 6 MAT, 7 UNDER, 8 ZURICH. One record a row, with its words below it.
// clang-format off
const std::vector<FixtureRecord> kRecords = {
    {"Shopping", kNoteTakerCode, "NOTES.NDB", "Buy an apple and a banana",
     {{"APPLE", 7}, {"BANANA", 19}}},
    {"Z\x81rich trip", kAppointmentCode, "Z\x9ARICH.ADB", "Apricot jam from Z\x81rich",
     {{"APRICOT", 0}, {"ZURICH", 17}}},
    {"Alphabet", kDatabaseCode, "SAMPLE.GDB", "abcdefghijklmnopqrstuvwxyz",
     {{"ABCDEFGHIJKLMNOPQR", 0}}},
    {"Keys & locks", kPhoneBookCode, "PHONE.PDB", "house key is under the mat",
     {{"HOUSE", 0}, {"KEY", 6}, {"UNDER", 13}, {"MAT", 23}}},
};
// clang-format on
const std::vector<std::string> kSortedWords = {
    "ABCDEFGHIJKLMNOPQR", "APPLE", "APRICOT", "BANANA", "HOUSE", "KEY", "MAT", "UNDER", "ZURICH"};

// The word list text expected around `current` of kSortedWords.
std::string expected_word_list(int current, const std::vector<std::string>& words = kSortedWords) {
  std::string text;
  for (int p = current - 4; p <= current + 4; ++p) {
    if (p >= 0 && p < static_cast<int>(words.size())) {
      std::string word = words[static_cast<std::size_t>(p)];
      word.resize(kWordSize, ' ');
      text += (p == current ? "=> " : "") + word;
    }
    text += "\n";
  }
  return text;
}

// Runs the browser over the pair in the working directory, as the View command hands it over.
void run_browser(std::function<void(HWND, BrowserFiles&)> steps) {
  BrowserFiles files{open_file(kRecordTextFileName, "rb"), open_file(kWordIndexFileName, "rb")};
  run_dialog("DIALOG_ANZEIGE", INDEXANZEIGE, reinterpret_cast<LPARAM>(&files),
             [&](HWND dialog) { steps(dialog, files); });
}

// Sets the search text as typing does (the edit sends EN_CHANGE) and tells whether the panes
// were filled afresh: the word list is overwritten with a mark first, which only a search
// replaces.
bool type_search_text(HWND dialog, const char* text) {
  SetDlgItemTextA(dialog, IDC_WORD_LIST, "untouched");
  SetDlgItemTextA(dialog, IDC_SEARCH_TEXT, text);
  return control_text(dialog, IDC_WORD_LIST) != "untouched";
}

// Does the static `control` draw '&' as itself rather than as the mark of a shortcut?
bool draws_ampersands(HWND control) {
  return (GetWindowLongPtrA(control, GWL_STYLE) & SS_NOPREFIX) != 0;
}

void press(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Is the caret of `edit` behind its last character, with nothing selected?
bool caret_at_end(HWND edit) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const auto length = static_cast<DWORD>(GetWindowTextLengthA(edit));
  return start == length && end == length;
}

// Does the control draw its text in a fixed-pitch font? (TMPF_FIXED_PITCH set means variable.)
bool has_fixed_pitch_font(HWND control) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
}

// Types `text` into the focused-or-not `control` as the keyboard does, one WM_CHAR a character.
void type_chars(HWND control, std::string_view text) {
  for (char c : text)
    SendMessageA(control, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
}

// ---- the cases ----------------------------------------------------------------------------

void browser_opens_at_first_word() {
  current_case = "browser opens at the first word";
  clear_working_dir();
  write_index(kRecords);
  run_browser([](HWND dialog, BrowserFiles&) {
    check_eq(control_text(dialog, IDC_WORD_LIST), expected_word_list(0), "word list");
    check_eq(control_text(dialog, IDC_TITLE), "Key", "title");
    check_eq(control_text(dialog, IDC_APPLICATION), "Application", "application");
    check_eq(control_text(dialog, IDC_FILE_NAME), "File", "file");
    check_eq(control_text(dialog, IDC_EXCERPT), "Text", "excerpt");
    check(SendDlgItemMessageA(dialog, IDC_SEARCH_TEXT, EM_GETLIMITTEXT, 0, 0) == 18,
          "search text limit is 18");
  });
}

void browser_searches_on_every_change() {
  current_case = "browser searches on every change";
  clear_working_dir();
  write_index(kRecords);
  run_browser([](HWND dialog, BrowserFiles&) {
    // Three searches, then only the case changes: no search.
    check(type_search_text(dialog, "a"), "\"a\" searches");
    check(type_search_text(dialog, "ap"), "\"ap\" searches");
    check(type_search_text(dialog, "app"), "\"app\" searches");
    check_eq(control_text(dialog, IDC_WORD_LIST), expected_word_list(1), "word list for app");
    check(!type_search_text(dialog, "APP"), "\"APP\" after \"app\" searches nothing");
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "APP", "the edit keeps what was typed");

    SetDlgItemTextA(dialog, IDC_SEARCH_TEXT, "app");
    check_eq(control_text(dialog, IDC_TITLE), "Shopping", "title");
    check_eq(control_text(dialog, IDC_APPLICATION), "Notetaker", "application");
    check_eq(control_text(dialog, IDC_FILE_NAME), "NOTES.NDB", "file");
    check_eq(control_text(dialog, IDC_EXCERPT), "Buy an ***apple and a banana", "excerpt");

    // An empty text searches "AAAAA"; the next character searches again.
    check(type_search_text(dialog, ""), "the empty text searches");
    check_eq(control_text(dialog, IDC_WORD_LIST), expected_word_list(0), "word list for AAAAA");
    check(type_search_text(dialog, "A"), "\"A\" after the empty text searches");

    // The palmtop's code page 850 text is shown in the Windows character set.
    check(type_search_text(dialog, "zur"), "\"zur\" searches");
    check_eq(control_text(dialog, IDC_WORD_LIST), expected_word_list(8), "word list for zur");
    check_eq(control_text(dialog, IDC_TITLE), "Z\xFCrich trip", "title in ANSI");
    check_eq(control_text(dialog, IDC_APPLICATION), "Appointment", "application");
    check_eq(control_text(dialog, IDC_FILE_NAME), "Z\xDCRICH.ADB", "file name in ANSI");
    check_eq(control_text(dialog, IDC_EXCERPT), "Apricot jam from ***Z\xFCrich", "excerpt in ANSI");

    // Record texts are drawn as they stand: an '&' is no shortcut mark there.
    check(type_search_text(dialog, "hou"), "\"hou\" searches");
    check_eq(control_text(dialog, IDC_TITLE), "Keys & locks", "title with an ampersand");
    for (int id : {IDC_TITLE, IDC_FILE_NAME, IDC_EXCERPT}) {
      check(draws_ampersands(GetDlgItem(dialog, id)),
            "control " + std::to_string(id) + " draws '&' as itself");
    }
  });
}

void browser_steps_within_the_index() {
  current_case = "browser steps within the index";
  clear_working_dir();
  write_index(kRecords);
  run_browser([](HWND dialog, BrowserFiles&) {
    HWND edit = GetDlgItem(dialog, IDC_SEARCH_TEXT);
    // At position 0 "&-" stays, refreshes everything and puts the 18-character word's first 17
    // characters into the edit, searching nothing.
    SetFocus(GetDlgItem(dialog, IDOK));
    press(dialog, IDC_STEP_BACK);
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "ABCDEFGHIJKLMNOPQ", "edit after - at 0");
    check_eq(control_text(dialog, IDC_WORD_LIST), expected_word_list(0), "word list after - at 0");
    check_eq(control_text(dialog, IDC_TITLE), "Alphabet", "title after - at 0");
    check_eq(control_text(dialog, IDC_EXCERPT), "abcdefghijklmnopqrstuvwxyz",
             "no marker before a word that starts the text");
    check(GetFocus() == edit, "the focus is back in the edit");

    press(dialog, IDC_STEP_FORWARD);
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "APPLE", "edit after +");
    check(caret_at_end(edit), "the caret stands behind the word after +");
    check_eq(control_text(dialog, IDC_WORD_LIST), expected_word_list(1), "word list after +");
    // The next letter typed goes behind the word.
    SendMessageA(edit, WM_CHAR, 'x', 0);
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "APPLEx", "a letter typed after +");

    // At the last position "&+" stays.
    SetDlgItemTextA(dialog, IDC_SEARCH_TEXT, "zzz");
    press(dialog, IDC_STEP_FORWARD);
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "ZURICH", "edit after + at the end");
    check_eq(control_text(dialog, IDC_WORD_LIST), expected_word_list(8), "word list at the end");

    // Up and Down step like the buttons: in the edit, and on a button, where the dialog
    // manager would otherwise move the focus.
    SendMessageA(edit, WM_KEYDOWN, VK_UP, 0);
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "UNDER", "Up in the edit");
    check(caret_at_end(edit), "the caret stands behind the word after Up");
    SetFocus(GetDlgItem(dialog, IDOK));
    MSG key{GetDlgItem(dialog, IDOK), WM_KEYDOWN, VK_UP, 0, 0, {0, 0}};
    IsDialogMessageA(dialog, &key);
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "MAT", "Up on the Ok button");
    key = MSG{GetFocus(), WM_KEYDOWN, VK_DOWN, 0, 0, {0, 0}};
    IsDialogMessageA(dialog, &key);
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "UNDER", "Down");
    check(caret_at_end(edit), "the caret stands behind the word after Down");
    press(dialog, IDC_STEP_BACK);
    check(caret_at_end(edit), "the caret stands behind the word after -");
  });
}

// The word list's words and the dates behind them stand in columns: a fixed-pitch font, and
// the longest line ("=> " and 18 characters) fits the list's width.
void browser_word_list_is_fixed_pitch() {
  current_case = "browser word list is fixed pitch";
  clear_working_dir();
  write_index(kRecords);
  run_browser([](HWND dialog, BrowserFiles&) {
    HWND list = GetDlgItem(dialog, IDC_WORD_LIST);
    check(has_fixed_pitch_font(list), "the word list's font has a fixed pitch");
    check(!has_fixed_pitch_font(GetDlgItem(dialog, IDC_EXCERPT)),
          "the excerpt keeps the dialog font");
    check(text_fits(list, expected_word_list(4), true),
          "nine lines of the widest words fit the list");
  });
}

// Typed accented letters (the edit holds Windows-1252) find the words the index folded them to,
// over the index of the sample databases; the edit keeps what was typed.
void browser_folds_accented_letters() {
  current_case = "browser folds accented letters";
  clear_working_dir();
  const fs::path samples = fs::path(PALMDEX_SOURCE_DIR) / "examples" / "_dat";
  if (!fs::exists(samples / "NOTES.NDB")) {
    std::printf("SKIP [%s] the sample databases are not in this tree\n", current_case);
    return;
  }
  fs::copy(samples, "_dat");
  write_all(
      kSettingsFileName,
      "_dat\\*.adb\r\n_dat\\*.pdb\r\n_dat\\*.ndb\r\n_dat\\*.gdb\r\n\r\n\r\n\r\n\r\n 3\r\n1\r\n");
  test::NullLog log;
  run_build(log, BuildOptions{});
  run_browser([](HWND dialog, BrowserFiles&) {
    struct Row {
      const char* typed;
      const char* word;
    };
    const Row rows[] = {
        {"m\xFCller", "MULLER"},
        {"M\xDCLLER", "MULLER"},
        {"z\xFCrich", "ZURICH"},
        {"caf\xE9", "CAFE"},
    };
    for (const Row& row : rows) {
      type_search_text(dialog, "");
      check(type_search_text(dialog, row.typed), std::string(row.typed) + ": the text searches");
      const std::string list = control_text(dialog, IDC_WORD_LIST);
      std::string current = std::string("\n=> ") + row.word + " ";
      check(list.find(current) != std::string::npos,
            std::string(row.word) + " is the current word: " + shown(list));
      check_eq(control_text(dialog, IDC_SEARCH_TEXT), row.typed, "the edit keeps what was typed");
    }
    // Another case of the same letters searches nothing.
    type_search_text(dialog, "m\xFCller");
    check(!type_search_text(dialog, "M\xDCLLER"),
          "\"M\xDCLLER\" after \"m\xFCller\" searches nothing");
  });
}

void browser_closes_its_files() {
  current_case = "browser closes its files";
  clear_working_dir();
  write_index(kRecords);
  BrowserFiles files{open_file(kRecordTextFileName, "rb"), open_file(kWordIndexFileName, "rb")};
  Harness harness{INDEXANZEIGE, reinterpret_cast<LPARAM>(&files),
                  [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }};
  DialogBoxParamA(GetModuleHandleA(nullptr), "DIALOG_ANZEIGE", nullptr, harness_proc,
                  reinterpret_cast<LPARAM>(&harness));
  check(!files.record_text && !files.word_index, "Escape closes both files");
}

void browser_over_an_empty_index() {
  current_case = "browser over an empty index";
  clear_working_dir();
  write_index({{"Note", kNoteTakerCode, "NOTES.NDB", "some text", {}}});
  const std::string nine_empty_lines(9, '\n');
  run_browser([&](HWND dialog, BrowserFiles&) {
    check_eq(control_text(dialog, IDC_WORD_LIST), nine_empty_lines, "word list on opening");
    check(type_search_text(dialog, "a"), "\"a\" searches");
    check_eq(control_text(dialog, IDC_WORD_LIST), nine_empty_lines, "word list after a search");
    for (int id : {IDC_TITLE, IDC_APPLICATION, IDC_FILE_NAME, IDC_EXCERPT}) {
      check_eq(control_text(dialog, id), "", "field " + std::to_string(id) + " after a search");
    }
    press(dialog, IDC_STEP_FORWARD);
    press(dialog, IDC_STEP_BACK);
    check_eq(control_text(dialog, IDC_SEARCH_TEXT), "", "edit after steps");
    check_eq(control_text(dialog, IDC_WORD_LIST), nine_empty_lines, "word list after steps");
  });
}

// The View command opens the record text file first, then the word index.
void view_reports_missing_files() {
  current_case = "View reports missing files";
  clear_working_dir();
  MainWindowState state;
  HWND window = create_main_window(GetModuleHandleA(nullptr), state);
  check(window != nullptr, "main window created");

  struct Row {
    const char* comment;
    bool record_text, word_index;
    const char* caption;
    const char* text;
  };
  const Row rows[] = {
      {"no files at all", false, false, "Error", "Database not found"},
      {"only a word index", false, true, "Error", "Database not found"},
      {"only a record text file", true, false, "Error", "Index not found"},
      {"both files", true, true, "View index...", nullptr},
  };
  for (const Row& row : rows) {
    clear_working_dir();
    if (row.record_text) write_all(kRecordTextFileName, "");
    if (row.word_index) write_all(kWordIndexFileName, "");
    std::string texts;
    const bool answered = command_with_answer(window, IDM_VIEW, row.caption,
                                              [&](HWND box) { texts = child_texts(box); });
    check(answered, std::string(row.comment) + ": \"" + row.caption + "\" shown");
    if (row.text != nullptr) {
      check(texts.find(row.text) != std::string::npos,
            std::string(row.comment) + ": message box says \"" + row.text + "\", got " + texts);
    }
  }
  DestroyWindow(window);
  MSG quit;
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// Every text label of the four templates shows whole: none wraps past its control's bottom
// (where the rest would be cut off) or holds a word wider than its control.
void templates_show_their_labels_whole() {
  current_case = "templates show their labels whole";
  for (const char* name : {"DIALOG_SCAN", "DIALOG_UEBER", "DIALOG_KONFIG", "DIALOG_ANZEIGE"}) {
    HWND dialog =
        CreateDialogParamA(GetModuleHandleA(nullptr), name, nullptr, plain_dialog_proc, 0);
    check(dialog != nullptr, std::string(name) + " created");
    if (dialog == nullptr) continue;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      char class_name[32] = {};
      GetClassNameA(child, class_name, sizeof class_name);
      char text[512] = {};
      GetWindowTextA(child, text, sizeof text);
      const LONG_PTR type = GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK;
      if (lstrcmpiA(class_name, "Static") != 0 || text[0] == '\0') continue;
      if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT) continue;
      check(text_fits(child, text, true),
            std::string(name) + ": \"" + shown(text) + "\" fits its control");
    }
    DestroyWindow(dialog);
  }
}

// About opens from its menu command with its title and closes with Ok.
void about_opens_and_closes() {
  current_case = "About opens and closes";
  MainWindowState state;
  HWND window = create_main_window(GetModuleHandleA(nullptr), state);
  std::string texts;
  check(command_with_answer(window, IDM_ABOUT, "About Palmdex",
                            [&](HWND about) { texts = child_texts(about); }),
        "About shown and closed by Ok");
  check(texts.find("|Palmdex  for Windows|") != std::string::npos, "About's title, got " + texts);
  check(IsWindow(window) != FALSE, "the main window stays");
  DestroyWindow(window);
  MSG quit;
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// ---- settings -----------------------------------------------------------------------------

const char kNineLines[] = "a:\\*.adb\r\nb:\\*.pdb\r\n\r\n\r\n\r\n\r\n\r\nh:\\x.gdb\r\n7\r\n";

void settings_shows_and_rewrites_the_file() {
  current_case = "settings Ok rewrites the file";
  clear_working_dir();
  write_all(kSettingsFileName, kNineLines);
  run_dialog("DIALOG_KONFIG", KONFIG, 0, [](HWND dialog) {
    check_eq(control_text(dialog, 107), "a:\\*.adb", "pattern 1");
    check_eq(control_text(dialog, 114), "h:\\x.gdb", "pattern 8");
    check_eq(control_text(dialog, IDC_MIN_WORD_LENGTH), "7", "minimum word length as it stands");
    check(SendDlgItemMessageA(dialog, IDC_DATE_OPTION, BM_GETCHECK, 0, 0) == BST_UNCHECKED,
          "a missing line 9 leaves the box unchecked");
    for (int id = IDC_PATTERN_FIRST; id <= IDC_PATTERN_LAST; ++id) {
      check(SendDlgItemMessageA(dialog, id, EM_GETLIMITTEXT, 0, 0) == 40, "pattern limit 40");
    }
    check(SendDlgItemMessageA(dialog, IDC_MIN_WORD_LENGTH, EM_GETLIMITTEXT, 0, 0) == 2,
          "minimum word length limit 2");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  });
  check_eq(read_all(kSettingsFileName),
           "a:\\*.adb\r\nb:\\*.pdb\r\n\r\n\r\n\r\n\r\n\r\nh:\\x.gdb\r\n 7\r\n0\r\n",
           "ten lines after Ok without changes");
}

const std::string kLongPattern = "d:\\palmtop\\databases\\archive\\y2026\\*.gdb+more";

// The dialog opens with the focus in the first pattern and Ok as the default button, so that
// Enter saves; a pattern of the full 40 characters can be typed into its narrower edit.
void settings_enter_saves_and_patterns_scroll() {
  current_case = "settings Enter saves, patterns scroll";
  clear_working_dir();
  run_dialog("DIALOG_KONFIG", KONFIG, 0, [](HWND dialog) {
    HWND first = GetDlgItem(dialog, IDC_PATTERN_FIRST);
    check(GetFocus() == first, "the focus is in the first pattern");
    const LRESULT default_id = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    check(HIWORD(default_id) == DC_HASDEFID && LOWORD(default_id) == IDOK,
          "Ok is the default button");
    for (int id = IDC_PATTERN_FIRST; id <= IDC_PATTERN_LAST; ++id) {
      check((GetWindowLongPtrA(GetDlgItem(dialog, id), GWL_STYLE) & ES_AUTOHSCROLL) != 0,
            "pattern " + std::to_string(id) + " scrolls sideways");
    }
    // 45 characters typed: the first 40 are kept, whatever the box's width.
    const std::string& long_pattern = kLongPattern;
    SetDlgItemTextA(dialog, 110, "");
    SetFocus(GetDlgItem(dialog, 110));
    type_chars(GetDlgItem(dialog, 110), long_pattern);
    check_eq(control_text(dialog, 110), long_pattern.substr(0, 40),
             "a typed pattern of 40 characters");
    SetFocus(first);
    MSG enter{first, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    IsDialogMessageA(dialog, &enter);
  });
  const std::string saved = read_all(kSettingsFileName);
  check(saved.rfind("c:\\_dat\\*.adb\r\nc:\\_dat\\*.pdb\r\nc:\\_dat\\*.ndb\r\n" +
                        kLongPattern.substr(0, 40) + "\r\n",
                    0) == 0,
        "Enter saved the settings: " + shown(saved));
}

void settings_saves_what_was_entered() {
  current_case = "settings saves what was entered";
  struct Row {
    const char* min_word_length;
    bool checked;
    const char* line8;
    const char* line9;
  };
  const Row rows[] = {
      {"1", true, " 3", "1"},   {"ab", false, " 3", "0"}, {"", true, " 3", "1"},
      {"10", false, "10", "0"}, {"5", true, " 5", "1"},
  };
  for (const Row& row : rows) {
    clear_working_dir();
    run_dialog("DIALOG_KONFIG", KONFIG, 0, [&](HWND dialog) {
      SetDlgItemTextA(dialog, 108, "d:\\data\\*.pdb");
      SetDlgItemTextA(dialog, IDC_MIN_WORD_LENGTH, row.min_word_length);
      SendDlgItemMessageA(dialog, IDC_DATE_OPTION, BM_SETCHECK,
                          row.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    check_eq(
        read_all(kSettingsFileName),
        std::string("c:\\_dat\\*.adb\r\nd:\\data\\*.pdb\r\nc:\\_dat\\*.ndb\r\nc:\\_dat\\*.gdb\r\n"
                    "\r\n\r\n\r\n\r\n") +
            row.line8 + "\r\n" + row.line9 + "\r\n",
        std::string("saved with \"") + row.min_word_length + "\"");
  }
}

void settings_cancel_never_writes() {
  current_case = "settings Cancel never writes";
  for (bool file_exists : {false, true}) {
    clear_working_dir();
    if (file_exists) write_all(kSettingsFileName, kNineLines);
    run_dialog("DIALOG_KONFIG", KONFIG, 0, [](HWND dialog) {
      if (!fs::exists(kSettingsFileName)) {
        check_eq(control_text(dialog, 107), "c:\\_dat\\*.adb", "default pattern 1");
        check_eq(control_text(dialog, 111), "", "default pattern 5");
        check_eq(control_text(dialog, IDC_MIN_WORD_LENGTH), "3", "default minimum word length");
        check(SendDlgItemMessageA(dialog, IDC_DATE_OPTION, BM_GETCHECK, 0, 0) == BST_CHECKED,
              "default date option");
      }
      SetDlgItemTextA(dialog, 107, "changed");
      SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    check_eq(read_all(kSettingsFileName), file_exists ? kNineLines : "<absent>",
             file_exists ? "file after Cancel" : "no file after Cancel");
  }
}

// Ok that cannot save: a message box says why, palmdex.cfg stays as it was, and the dialog stays
// open, so that Ok saves once the cause is gone.
void settings_failed_save_says_so_and_stays_open() {
  current_case = "settings failed save says so";
  struct Row {
    const char* what;
    void (*block)();
    void (*unblock)();
    const char* says;
  };
  const Row rows[] = {
      {"a folder at the temporary name", [] { fs::create_directories("palmdex~.cfg/in"); },
       [] { fs::remove_all("palmdex~.cfg"); }, "could not be saved"},
      {"a read-only palmdex.cfg",
       [] { SetFileAttributesA(kSettingsFileName, FILE_ATTRIBUTE_READONLY); },
       [] { SetFileAttributesA(kSettingsFileName, FILE_ATTRIBUTE_NORMAL); }, "could not be saved"},
      {"a folder named palmdex.cfg",
       [] {
         fs::remove(kSettingsFileName);
         fs::create_directory(kSettingsFileName);
       },
       [] { fs::remove(kSettingsFileName); }, "not a plain file"},
  };
  for (const Row& row : rows) {
    clear_working_dir();
    write_all(kSettingsFileName, kNineLines);
    row.block();
    const bool folder = fs::is_directory(kSettingsFileName);
    run_dialog("DIALOG_KONFIG", KONFIG, 0, [&](HWND dialog) {
      std::string texts;
      Answer answer{"Error", [&](HWND box) { texts = child_texts(box); }};
      pending_answer = &answer;
      const UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_timer);
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
      KillTimer(nullptr, timer);
      pending_answer = nullptr;
      check(answer.seen, std::string(row.what) + ": a message box says so");
      check(texts.find(row.says) != std::string::npos,
            std::string(row.what) + ": the message names the cause, got " + texts);
      check(IsWindowVisible(dialog) != FALSE, std::string(row.what) + ": the dialog stays open");
      if (!folder) check_eq(read_all(kSettingsFileName), kNineLines, row.what);
      row.unblock();
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
      check(IsWindowVisible(dialog) == FALSE,
            std::string(row.what) + ": Ok again saves and closes");
    });
    // A folder in the file's place showed the defaults.
    check(read_all(kSettingsFileName).rfind(folder ? "c:\\_dat\\" : "a:\\*.adb\r\n", 0) == 0,
          std::string(row.what) + ": saved once the cause is gone");
  }
}

// ---- the scan dialog ----------------------------------------------------------------------

const char kNoPatterns[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n 3\r\n1\r\n";

// Runs the scan dialog over the working directory's settings, with `steps` once the build has
// run, and answers the message box that tells what the patterns did not find. Returns its texts
// (child_texts), or "<none>" when no such box appeared.
std::string scan_with_answer(std::function<void(HWND)> steps) {
  std::string box_text = "<none>";
  Answer answer{kNothingFoundCaption, [&](HWND box) { box_text = child_texts(box); }};
  pending_answer = &answer;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_timer);
  run_dialog("DIALOG_SCAN", INDEXSCAN, 0, std::move(steps));
  KillTimer(nullptr, timer);
  pending_answer = nullptr;
  return box_text;
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

void scan_runs_the_build() {
  current_case = "scan dialog runs the build";
  clear_working_dir();
  write_all(kSettingsFileName, kNoPatterns);
  // No pattern at all: the index is empty, and a message box says so after the log's Ready.
  const std::string box = scan_with_answer([](HWND dialog) {
    const std::string log = control_text(dialog, IDC_SCAN_LOG);
    check(log.rfind("\nStarttime: ", 0) == 0, "the log starts with the start time: " + shown(log));
    check(log.find("\nSort index ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos,
          "the log shows the sort: " + shown(log));
    check(log.size() >= 7 && log.compare(log.size() - 7, 7, "\nReady ") == 0,
          "the log ends with Ready: " + shown(log));
    check(draws_ampersands(GetDlgItem(dialog, IDC_SCAN_LOG)), "the log draws '&' as itself");
  });
  check(fs::exists(kWordIndexFileName) && fs::exists(kRecordTextFileName), "both files built");
  check(contains(box, "No database file was scanned, so the index is now empty.") &&
            !contains(box, "found no file"),
        "the message box says the index is empty: " + shown(box));
}

// While another build holds the folder's build lock, the scan waits for it and its log says so
// once; when the other build ends, the scan builds as usual. The lock is a mutex that its owning
// thread may take again, so the other build is a thread of its own that holds it for a while.
void scan_says_that_it_waits_for_another_build() {
  current_case = "scan waits for another build";
  clear_working_dir();
  write_all(kSettingsFileName, kNoPatterns);
  HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread other_build([taken] {
    bool busy = false;
    BuildLock lock = BuildLock::try_take(".", busy);
    SetEvent(taken);
    Sleep(1500);
  });
  check(WaitForSingleObject(taken, 10000) == WAIT_OBJECT_0, "the other build took the lock");
  CloseHandle(taken);
  std::string log;
  scan_with_answer([&](HWND dialog) { log = control_text(dialog, IDC_SCAN_LOG); });
  other_build.join();
  const std::string line = std::string("\n") + kWaitingForOtherBuildLine;
  const std::size_t at = log.find(line);
  check(at != std::string::npos && log.find(line, at + 1) == std::string::npos,
        "the log says once that the scan waits: " + shown(log));
  check(log.size() >= 7 && log.compare(log.size() - 7, 7, "\nReady ") == 0,
        "the scan builds after the wait: " + shown(log));
  check(fs::exists(kWordIndexFileName) && fs::exists(kRecordTextFileName), "both files built");
}

// Patterns that found no file are named in one message box after the build; the log stays as
// the build wrote it. Patterns that all found a file show no box.
void scan_names_the_patterns_that_found_nothing() {
  current_case = "scan names the patterns that found nothing";
  const fs::path samples = fs::path(PALMDEX_SOURCE_DIR) / "examples" / "_dat";
  if (!fs::exists(samples / "SAMPLE.GDB")) {
    std::printf("SKIP [%s] the sample databases are not in this tree\n", current_case);
    return;
  }
  struct Case {
    const char* patterns;           // the settings' first lines
    std::vector<const char*> told;  // what the box says; empty: no box
    std::vector<const char*> not_told;
  };
  const Case cases[] = {
      {"_dat\\*.gdb\r\n_dat\\*.zzz\r\n\r\nnone\\M\x81LLER.*\r\n",
       {"These patterns found no file:", "_dat\\*.zzz", "none\\M\xFCLLER.*",
        "The index holds the files that the other patterns found."},
       {"_dat\\*.gdb", "is now empty"}},
      {"_dat\\*.zzz\r\n",
       {"This pattern found no file:", "_dat\\*.zzz",
        "No database file was scanned, so the index is now empty."},
       {}},
      {"_dat\\*.gdb\r\n", {}, {}},
  };
  for (const Case& c : cases) {
    clear_working_dir();
    fs::create_directory("_dat");
    fs::copy_file(samples / "SAMPLE.GDB", "_dat/SAMPLE.GDB");
    std::string settings = c.patterns;
    while (std::count(settings.begin(), settings.end(), '\n') < 8) settings += "\r\n";
    write_all(kSettingsFileName, settings + " 3\r\n1\r\n");
    std::string log;
    const std::string box =
        scan_with_answer([&](HWND dialog) { log = control_text(dialog, IDC_SCAN_LOG); });
    const std::string what = std::string(" (patterns ") + shown(c.patterns) + "): " + shown(box);
    if (c.told.empty()) check(box == "<none>", "no message box" + what);
    for (const char* told : c.told)
      check(contains(box, told), std::string("box says ") + told + what);
    for (const char* not_told : c.not_told)
      check(!contains(box, not_told), std::string("box does not say ") + not_told + what);
    check(log.size() >= 7 && log.compare(log.size() - 7, 7, "\nReady ") == 0 &&
              !contains(log, "found no file"),
          "the log is the build's own, ending with Ready: " + shown(log));
  }
}

// A database file the build cannot open (held open without sharing) stops the build. The
// error stays readable in the log; closing the dialog ends the program with status 1.
void scan_error_ends_the_program_after_ok() {
  current_case = "a build error ends the program after Ok";
  clear_working_dir();
  fs::create_directory("_dat");
  write_all(kSettingsFileName, "_dat\\*.gdb\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n 3\r\n1\r\n");
  HANDLE held = CreateFileA("_dat\\HELD.GDB", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  check(held != INVALID_HANDLE_VALUE, "database file held");

  MainWindowState state;
  HWND window = create_main_window(GetModuleHandleA(nullptr), state);
  std::string log;
  const bool answered =
      command_with_answer(window, IDM_GENERATE, "Generate index...",
                          [&](HWND scan) { log = control_text(scan, IDC_SCAN_LOG); });
  CloseHandle(held);
  check(answered, "the scan dialog stayed open after the error");
  check(log.find("\nScan HELD.GDB \nError: ") != std::string::npos,
        "the error follows the scan line: " + shown(log));
  check(log.find("Ready") == std::string::npos, "no Ready after an error");
  check(state.exit_code == 1, "exit status 1");
  check(!IsWindow(window), "the main window is gone");
  MSG quit{};
  check(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && quit.wParam == 1,
        "WM_QUIT carries status 1");
}

// The log keeps its newest text within its capacity and the control shows its newest lines.
void scan_log_shows_its_newest_lines() {
  current_case = "scan log shows its newest lines";
  HWND dialog =
      CreateDialogParamA(GetModuleHandleA(nullptr), "DIALOG_SCAN", nullptr, plain_dialog_proc, 0);
  check(dialog != nullptr, "scan template created");
  HWND control = GetDlgItem(dialog, IDC_SCAN_LOG);

  auto fits = [&](const std::string& shown_text) { return text_fits(control, shown_text); };

  DialogLog log(dialog);
  std::string newest;
  for (int i = 0; i < 200; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "\nScan FILE%03d.GDB . . ", i);
    log.append(line);
    newest = line + 1;
  }
  check(log.text().size() <= kLogCapacity, "log within capacity");
  const std::string on_screen = control_text(dialog, IDC_SCAN_LOG);
  check(on_screen.size() < log.text().size(), "older lines scrolled away");
  check(on_screen.rfind("Scan FILE", 0) == 0,
        "whole lines shown: " + shown(on_screen.substr(0, 30)));
  check(on_screen.size() >= newest.size() &&
            on_screen.compare(on_screen.size() - newest.size(), newest.size(), newest) == 0,
        "newest line shown");
  check(fits(on_screen), "what is shown fits the control");

  // One endless line of dots: its end is shown.
  DialogLog dots(dialog);
  dots.append("\nGenerate index ");
  for (int i = 0; i < 2000; ++i) dots.append(". ");
  const std::string dots_shown = control_text(dialog, IDC_SCAN_LOG);
  check(dots.text().size() == kLogCapacity, "a single long line is cut to the capacity");
  check(!dots_shown.empty() && fits(dots_shown), "the end of a long line fits the control");

  // Converted from code page 850 as it is appended.
  DialogLog accents(dialog);
  accents.append("\nScan M\x81LLER.GDB ");
  check_eq(control_text(dialog, IDC_SCAN_LOG), "\nScan M\xFCLLER.GDB ", "log text in ANSI");
  DestroyWindow(dialog);
}

}  // namespace

int main() {
  register_main_window_class(GetModuleHandleA(nullptr));
  browser_opens_at_first_word();
  browser_searches_on_every_change();
  browser_steps_within_the_index();
  browser_word_list_is_fixed_pitch();
  browser_folds_accented_letters();
  browser_closes_its_files();
  browser_over_an_empty_index();
  view_reports_missing_files();
  templates_show_their_labels_whole();
  about_opens_and_closes();
  settings_shows_and_rewrites_the_file();
  settings_saves_what_was_entered();
  settings_enter_saves_and_patterns_scroll();
  settings_cancel_never_writes();
  settings_failed_save_says_so_and_stays_open();
  scan_runs_the_build();
  scan_says_that_it_waits_for_another_build();
  scan_names_the_patterns_that_found_nothing();
  scan_log_shows_its_newest_lines();
  scan_error_ends_the_program_after_ok();
  clear_working_dir();
  std::printf("%s: %d failed check(s)\n", failures == 0 ? "PASS" : "FAIL", failures);
  return failures == 0 ? 0 : 1;
}
