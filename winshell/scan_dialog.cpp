// The scan dialog and the About dialog: the build runs inside the scan dialog's command 101.
#include "winshell/scan_dialog.h"

#include <exception>
#include <filesystem>
#include <memory>

#include "winshell/log_text.h"
#include "winshell/oem_text.h"
#include "winshell/procedures.h"
#include "winshell/resource_ids.h"
#include "winshell/static_text.h"

namespace palmdex {
namespace {

// Measures texts the way a left-aligned static control draws them: word-wrapped to its width.
class TextMeasure {
 public:
  explicit TextMeasure(HWND control) : control_(control), dc_(GetDC(control)) {
    GetClientRect(control, &client_);
    auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    if (font != nullptr) old_font_ = SelectObject(dc_, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc_, &metrics);
    line_height_ = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
  }
  ~TextMeasure() {
    if (old_font_ != nullptr) SelectObject(dc_, old_font_);
    ReleaseDC(control_, dc_);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  LONG available_height() const { return client_.bottom - client_.top; }

  // The height of one line of text (no line feed in it); an empty line takes one row.
  LONG height_of(std::string_view line) {
    if (line.empty()) return line_height_;
    RECT box{0, 0, client_.right - client_.left, 0};
    DrawTextA(dc_, line.data(), static_cast<int>(line.size()), &box,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
    return box.bottom > line_height_ ? box.bottom : line_height_;
  }

 private:
  HWND control_;
  HDC dc_;
  HGDIOBJ old_font_ = nullptr;
  RECT client_{};
  LONG line_height_ = 1;
};

}  // namespace

std::string fitting_tail(HWND control, std::string_view text) {
  TextMeasure measure(control);
  const LONG available = measure.available_height();
  LONG used = 0;
  std::size_t start = text.size();  // the first byte shown
  std::size_t line_end = text.size();
  while (true) {
    const std::size_t feed =
        line_end == 0 ? std::string_view::npos : text.rfind('\n', line_end - 1);
    const std::size_t line_start = feed == std::string_view::npos ? 0 : feed + 1;
    const LONG height = measure.height_of(text.substr(line_start, line_end - line_start));
    if (used + height > available) {
      if (start == text.size()) {
        // The newest line alone does not fit: show as much of its end as does.
        std::size_t lo = line_start, hi = line_end;
        while (lo < hi) {
          const std::size_t mid = lo + (hi - lo) / 2;
          if (measure.height_of(text.substr(mid, line_end - mid)) <= available)
            hi = mid;
          else
            lo = mid + 1;
        }
        start = lo;
      }
      break;
    }
    used += height;
    start = line_start;
    if (feed == std::string_view::npos) break;
    line_end = feed;
  }
  return std::string(text.substr(start));
}

std::string nothing_found_text(const std::vector<std::string>& empty_patterns, int files_scanned) {
  std::string text;
  if (!empty_patterns.empty()) {
    text = empty_patterns.size() == 1 ? "This pattern found no file:\n"
                                      : "These patterns found no file:\n";
    for (const std::string& pattern : empty_patterns) text += "    " + oem_to_ansi(pattern) + "\n";
    text += "\n";
  }
  if (files_scanned == 0) {
    text +=
        "No database file was scanned, so the index is now empty. The patterns are set in "
        "File, Konfiguration.";
  } else {
    text += "The index holds the files that the other patterns found.";
  }
  return text;
}

void DialogLog::append(std::string_view oem_text) {
  append_to_log(text_, oem_to_ansi(oem_text));
  HWND control = GetDlgItem(dialog_, IDC_SCAN_LOG);
  SetWindowTextA(control, fitting_tail(control, text_).c_str());
  UpdateWindow(dialog_);
  UpdateWindow(control);
}

namespace {

struct ScanState {
  explicit ScanState(HWND dialog) : log(dialog) {}
  DialogLog log;
  bool started = false;
  bool failed = false;
  std::vector<std::string> empty_patterns;  // patterns that found no file (OEM), in order
};

ScanState* scan_state_of(HWND dialog) {
  return reinterpret_cast<ScanState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Runs the whole build in the working directory. A build error is already in the log when it
// arrives here; any other failure is logged here, so that the user can read why it stopped.
void run_scan(HWND dialog, ScanState& state) {
  if (state.started) return;
  state.started = true;
  // The posted command can arrive before the dialog's first paint; show it before blocking.
  UpdateWindow(dialog);
  BuildOptions options;
  options.working_dir = ".";
  options.no_file_found = [&state](std::string_view pattern, const std::filesystem::path&) {
    state.empty_patterns.emplace_back(pattern);
  };
  // Another build holds this folder's build lock: the build waits for it to end, and the log
  // says so once, so that the dialog does not seem to hang.
  options.waiting_for_other_build = [&state] {
    state.log.append("\n" + std::string(kWaitingForOtherBuildLine));
  };
  BuildSummary summary;
  try {
    summary = run_build(state.log, options);
  } catch (const BuildError&) {
    state.failed = true;
  } catch (const std::exception& error) {
    state.failed = true;
    state.log.append("\nError: ");
    state.log.append(error.what());
  }
  // What the log does not say by itself: patterns that found nothing, and an index left empty.
  if (!state.failed && (!state.empty_patterns.empty() || summary.files_scanned == 0)) {
    const std::string text = nothing_found_text(state.empty_patterns, summary.files_scanned);
    MessageBoxA(dialog, text.c_str(), kNothingFoundCaption, MB_OK | MB_ICONWARNING);
  }
}

INT_PTR handle_scan_message(HWND dialog, UINT message, WPARAM wparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto state = std::make_unique<ScanState>(dialog);
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state.release()));
      show_ampersands(dialog, IDC_SCAN_LOG);  // file names may hold '&'
      PostMessageA(dialog, WM_COMMAND, IDC_SCAN_START, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      ScanState* state = scan_state_of(dialog);
      if (state == nullptr) return FALSE;
      switch (LOWORD(wparam)) {
        case IDC_SCAN_START: run_scan(dialog, *state); return FALSE;
        case IDOK:
        case IDCANCEL: EndDialog(dialog, state->failed ? kScanFailed : kScanComplete); return TRUE;
        default: return FALSE;
      }
    }
    case WM_NCDESTROY:
      delete scan_state_of(dialog);
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace
}  // namespace palmdex

extern "C" INT_PTR CALLBACK INDEXSCAN(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  try {
    return palmdex::handle_scan_message(dialog, message, wparam);
  } catch (...) {
    // Out of memory while logging: nothing more can be shown; the dialog stays as it is.
    if (auto* state = palmdex::scan_state_of(dialog)) state->failed = true;
    return FALSE;
  }
}

extern "C" INT_PTR CALLBACK UEBER(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}
