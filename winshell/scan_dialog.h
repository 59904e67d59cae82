// The scan dialog DIALOG_SCAN: runs one build and shows its progress log (control 105), then
// says which patterns found no file.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "builder/build.h"

namespace palmdex {

// Results of the scan dialog (its EndDialog value).
inline constexpr INT_PTR kScanComplete = 1;
inline constexpr INT_PTR kScanFailed = 2;  // the build stopped with an error; the log says which

// The progress log of a build, shown in control 105 of `dialog`. Every append converts the
// palmtop's text to ANSI, keeps the log within kLogCapacity characters (dropping its oldest
// lines), sets the control to the newest lines that fit it and repaints the dialog at once, so
// that the user watches the build move although it blocks the message loop.
class DialogLog : public ProgressLog {
 public:
  // Requires: `dialog` has control 105 and outlives the log.
  explicit DialogLog(HWND dialog) : dialog_(dialog) {}

  void append(std::string_view oem_text) override;

  // The whole log (ANSI), of which the control shows the end that fits.
  const std::string& text() const { return text_; }

 private:
  HWND dialog_;
  std::string text_;
};

// After a build whose patterns found no file, or that scanned no file at all, the scan dialog
// shows a message box captioned kNothingFoundCaption with nothing_found_text(): the patterns
// (OEM, as the settings hold them) that found nothing, each on a line of its own, and whether
// the index is now empty. The log itself stays as the build wrote it.
inline constexpr char kNothingFoundCaption[] = "Scan";
std::string nothing_found_text(const std::vector<std::string>& empty_patterns, int files_scanned);

// When another build holds the folder's build lock, the scan dialog's build waits for it to end
// and its log shows this line once, on a line of its own, before the build's own log goes on.
inline constexpr char kWaitingForOtherBuildLine[] =
    "Another build is running in this folder; waiting for it to end.";

// The end of `text` that the static `control` can show without clipping its last line: whole
// lines, newest last; when the newest line alone is too tall, its end. A line's leading "\n" is
// left off the first line shown.
std::string fitting_tail(HWND control, std::string_view text);

}  // namespace palmdex
