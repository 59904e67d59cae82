// The panes of the browser screen, drawn for the current position of a ViewerState:
//
//   left column (all views)                 right side, by view
//   search line      (7, 16)  10 x 11 font  Overview  frame (192,75)-(637,187): row details
//   record info      (7, 36) application,   Split     frame (192,12)-(637,75): text, 6 lines;
//                    (7, 48) file,                    frame (192,75)-(637,187): row details
//                    (7, 60) title, 8 x 8   Detail    frame (192,12)-(637,187): text, 17 lines
//   word list        nine rows at (7, 79 + 12k), the current row (the fifth) light on dark
//
// Every pane reads what it shows straight from the two index files; nothing is cached. All pane
// text is drawn under the text rule (8), which the key loop keeps in force, so a drawn blank
// erases the cell beneath. Each function leaves the 10 x 11 font selected and colour 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "palmtop/toolkit.h"
#include "palmtop/viewer/viewer_state.h"

namespace palmdex {

// Back distance, bytes read and last line number of the text pane in the Split and Detail views.
inline constexpr std::uint32_t kSplitBackDistance = 50;
inline constexpr std::size_t kSplitBytes = 300;
inline constexpr int kSplitLastLine = 5;
inline constexpr std::uint32_t kDetailBackDistance = 200;
inline constexpr std::size_t kDetailBytes = 623;
inline constexpr int kDetailLastLine = 16;

// Titles and names are cut to this many characters where the panes show them.
inline constexpr std::size_t kShownTitleLength = 18;

// set_font(font); width + 1 blanks at (x, y), which clear the cells; the text at (x, y), shown up
// to its first zero byte; set_font 0A0Bh.
// Requires: width <= 78.
void draw_padded_text(Toolkit& toolkit, std::int16_t x, std::int16_t y, std::string_view text,
                      int width, std::uint16_t font);

// Puts the search form of the current word into state.search_text and shows it at (7, 16).
// An empty index has no current word: the search text becomes empty.
void draw_search_line(Toolkit& toolkit, ViewerState& state);

// The nine rows current - 4 .. current + 4; positions outside the index are blank rows.
void draw_word_list(Toolkit& toolkit, const ViewerState& state);

// The title (cut to 18) and the application name beside the word-list row at `y`, in the
// colour in force; blank cells when `present` is false. Nothing in the Detail view.
void draw_row_details(Toolkit& toolkit, const ViewerState& state, std::int32_t position,
                      bool present, std::int16_t y);

// Application name, file name and title of the current record, in the 8 x 8 font. Where there
// is no record to read (empty index, unreadable header) the three places are cleared.
void draw_record_info(Toolkit& toolkit, const ViewerState& state);

// The text around the current word: 6 lines in Split, 17 in Detail, nothing in Overview.
// Where there is no record to read the pane's lines are cleared.
void draw_record_text(Toolkit& toolkit, const ViewerState& state);

// Word list, record info and record text, in this order, each only while no key is waiting;
// what is not drawn stays as it was.
void draw_panes_unless_key_waiting(Toolkit& toolkit, const ViewerState& state);

// Search line, word list, record info, record text, in this order; ends early, leaving the rest
// as it was, when a key is waiting after any of the first three.
void full_redraw(Toolkit& toolkit, ViewerState& state);

// The pane frames of `view`, drawn with draw_pane_frame and empty captions (the right side
// only; the left column's frames stay from the start).
void draw_view_frames(Toolkit& toolkit, int view);

}  // namespace palmdex
