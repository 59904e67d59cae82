#include "palmtop/viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "palmtop/viewer/panes.h"
#include "palmtop/viewer/settings_form.h"
#include "palmtop/viewer/viewer_state.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/record_text.h"
#include "shared/word_folding.h"

namespace palmdex {

namespace {

// Key codes of the loop (the high byte of read_key).
enum KeyCode : std::uint8_t {
  kEsc = 0x01,
  kBackspace = 0x0E,
  kF1 = 0x3B,
  kF2 = 0x3C,
  kF3 = 0x3D,
  kF5 = 0x3F,
  kF6 = 0x40,
  kF7 = 0x41,
  kF8 = 0x42,
  kF9 = 0x43,
  kF10 = 0x44,
  kHome = 0x47,
  kUp = 0x48,
  kPgUp = 0x49,
  kLeft = 0x4B,
  kEnd = 0x4F,
  kDown = 0x50,
  kPgDn = 0x51,
  kDel = 0x53,
};

// What an empty search text is searched as: it finds the first word of the index.
constexpr std::string_view kFirstWordSearch = "AAAAA";

constexpr std::int16_t kSearchLineX = 7;
constexpr std::int16_t kSearchLineY = 16;
constexpr int kSearchLineWidth = 17;

struct HelpLine {
  std::int16_t y;
  std::string_view text;
};
constexpr std::array<HelpLine, 11> kHelpLines = {{
    {32, "Character = Start search"},
    {44, "[F1] = Help                [Up]  = Minus 1 word"},
    {56, "[F2] = About               [Dn]  = Plus 1 word"},
    {68, "[F3] = Quit Palmdex        [<-], [BACK] = Minus 1 character"},
    {80, "[F5] = Konfiguration       [ESC], [DEL] = Delete word"},
    {92, ""},
    {104, "[F6] = Change view: Overview -> Split -> Detail"},
    {116, "[F7], [Home] = First index word  "},
    {128, "[F8], [End]  = Last index word"},
    {140, "[F9], [PgUp] = Minus 4 words"},
    {152, "[F10],[PgDn] = Plus 4 words"},
}};

constexpr std::array<std::string_view, 3> kAboutLines = {
    "        Palmdex V1.31",
    "   Full-text word index of the",
    "  palmtop's databases and notes",
};

// Letters and digits, and the accented letters of code page 850 that the index folds to plain
// capitals (a typed u with diaeresis finds the words the index holds with U).
bool is_search_character(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         is_folded_letter(c);
}

char to_upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The search line shows the text as typed; the index is searched with its folded key.
std::int32_t search(const ViewerState& state, std::string_view text) {
  return prefix_search(state.files.word_index, text.empty() ? kFirstWordSearch : search_key(text),
                       state.last_position);
}

void show_search_text(Toolkit& toolkit, const ViewerState& state) {
  draw_padded_text(toolkit, kSearchLineX, kSearchLineY, state.search_text, kSearchLineWidth,
                   kFont10x11);
}

// Moves the current position by `delta` (or to a bound), kept within the index. An empty index
// keeps position 0, which no pane reads.
void move_to_position(Toolkit& toolkit, ViewerState& state, std::int64_t target) {
  const std::int64_t last = std::max<std::int32_t>(state.last_position, 0);
  state.current_position = static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 0, last));
  full_redraw(toolkit, state);
}

void type_character(Toolkit& toolkit, ViewerState& state, std::uint8_t c) {
  if (!is_search_character(c)) return;
  if (state.search_text.size() >= kSearchTextMax) return;
  state.search_text.push_back(static_cast<char>(c));
  std::transform(state.search_text.begin(), state.search_text.end(), state.search_text.begin(),
                 to_upper_ascii);
  // A typist who is ahead of the screen gets the longer text searched with the next key.
  if (toolkit.key_waiting()) return;
  state.current_position = search(state, state.search_text);
  show_search_text(toolkit, state);
  draw_panes_unless_key_waiting(toolkit, state);
}

void delete_character(Toolkit& toolkit, ViewerState& state) {
  if (state.search_text.empty()) return;
  state.search_text.pop_back();
  show_search_text(toolkit, state);
  if (state.search_text.empty()) {
    state.current_position = search(state, kFirstWordSearch);
    draw_word_list(toolkit, state);
    draw_record_info(toolkit, state);
    draw_record_text(toolkit, state);
    return;
  }
  if (toolkit.key_waiting()) return;
  state.current_position = search(state, state.search_text);
  draw_panes_unless_key_waiting(toolkit, state);
}

void clear_search_text(Toolkit& toolkit, ViewerState& state) {
  state.search_text.clear();
  state.current_position = search(state, kFirstWordSearch);
  show_search_text(toolkit, state);
  draw_panes_unless_key_waiting(toolkit, state);
}

void next_view(Toolkit& toolkit, ViewerState& state) {
  state.view = state.view >= kViewDetail ? kViewOverview : state.view + 1;
  for (int y = 11; y < 185; y += 6) {
    draw_padded_text(toolkit, 192, static_cast<std::int16_t>(y), "", 44, kFont10x11);
  }
  draw_view_frames(toolkit, state.view);
  full_redraw(toolkit, state);
}

void draw_start_screen(Toolkit& toolkit) {
  toolkit.draw_pane_frame(3, 12, 188, 29, "");
  toolkit.draw_pane_frame(3, 75, 188, 187, "");
  draw_view_frames(toolkit, kViewDetail);
  draw_padded_text(toolkit, 7, 36, "Application", 19, kFont8x8);
  draw_padded_text(toolkit, 7, 48, "File", 19, kFont8x8);
  draw_padded_text(toolkit, 7, 60, "Key", 19, kFont8x8);
}

}  // namespace

void set_up_screen(Toolkit& toolkit) {
  toolkit.check_machine();
  toolkit.enter_graphics();
  toolkit.send_system_code(0x20);
  toolkit.draw_title_bar(kViewerTitle);
  toolkit.draw_key_bar(kViewerKeyLabels);
}

std::string about_count_line(std::uint32_t entry_count) {
  char line[40];
  std::snprintf(line, sizeof line, "      %7lu index words",
                static_cast<unsigned long>(entry_count));
  return line;
}

void show_help(Toolkit& toolkit) {
  toolkit.open_window(kSlotHelp, kFrameThick, 10, 10, 630, 182, "Palmdex Help.");
  toolkit.set_font(kFont10x11);
  for (const HelpLine& line : kHelpLines) toolkit.draw_text(27, line.y, line.text);
  toolkit.read_key();
  toolkit.close_window(kSlotHelp);
  toolkit.set_rule(kRuleText);
}

void show_about(Toolkit& toolkit, std::int32_t entry_count) {
  const std::string count_line = about_count_line(static_cast<std::uint32_t>(entry_count));
  toolkit.open_window(kSlotAbout, kFrameDouble, 100, 50, 500, 150, "About Palmdex");
  toolkit.draw_text(130, 75, kAboutLines[0]);
  toolkit.draw_text(130, 87, kAboutLines[1]);
  toolkit.draw_text(130, 99, kAboutLines[2]);
  toolkit.draw_text(130, 117, count_line);
  toolkit.draw_text(130, 130, "        Press any key...         ");
  toolkit.read_key();
  toolkit.close_window(kSlotAbout);
  toolkit.set_rule(kRuleText);
}

namespace {

// One key of the loop, as read_key returned it (key code x 256 + character): the key code
// chooses the command; a key code without one is a typed character.
void handle_key(Toolkit& toolkit, ViewerState& state, std::uint16_t key,
                const std::filesystem::path& dir) {
  const auto key_code = static_cast<std::uint8_t>(key >> 8);
  const std::int64_t current = state.current_position;
  switch (key_code) {
    case kEsc:
    case kDel:
      clear_search_text(toolkit, state);
      break;
    case kBackspace:
    case kLeft:
      delete_character(toolkit, state);
      break;
    case kF1:
      show_help(toolkit);
      break;
    case kF2:
      show_about(toolkit, state.last_position + 1);
      break;
    case kF3:
      state.quit = true;
      break;
    case kF5:
      settings_form(toolkit, dir);
      break;
    case kF6:
      next_view(toolkit, state);
      break;
    case kF7:
    case kHome:
      move_to_position(toolkit, state, 0);
      break;
    case kF8:
    case kEnd:
      move_to_position(toolkit, state, state.last_position);
      break;
    case kF9:
    case kPgUp:
      move_to_position(toolkit, state, current - 4);
      break;
    case kF10:
    case kPgDn:
      move_to_position(toolkit, state, current + 4);
      break;
    case kUp:
      move_to_position(toolkit, state, current - 1);
      break;
    case kDown:
      move_to_position(toolkit, state, current + 1);
      break;
    default:
      type_character(toolkit, state, static_cast<std::uint8_t>(key & 0xFF));
      break;
  }
}

}  // namespace

void run_viewer(Toolkit& toolkit, const std::filesystem::path& dir) {
  ViewerState state;
  state.view = kViewDetail;
  draw_start_screen(toolkit);
  state.search_text.clear();

  // Both files of one build; anything but two regular files is no index.
  IndexPair pair = open_index_pair(dir);
  File record_text = std::move(pair.record_text);
  File word_index = std::move(pair.word_index);
  if (!record_text || !word_index) {
    toolkit.show_message(kStartFirstMessage);
    toolkit.set_rule(kRuleText);
    settings_form(toolkit, dir);
    record_text.reset();
    word_index.reset();
    toolkit.leave_program(0);
  }
  state.files = IndexFiles{word_index.get(), record_text.get()};
  state.last_position = count_entries(state.files.word_index).last_position;
  state.current_position = search(state, kFirstWordSearch);
  draw_word_list(toolkit, state);

  while (!state.quit) handle_key(toolkit, state, toolkit.read_key(), dir);

  record_text.reset();
  word_index.reset();
  toolkit.leave_program(0);
}

}  // namespace palmdex
