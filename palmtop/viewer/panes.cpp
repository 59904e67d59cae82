/*
 * Turns an index position into an entry, follows the entry's block offset to a record header or a
 * stretch of record text, and sends the resulting strings to the Toolkit. ViewerState supplies the
 * files, the current position and the view; only draw_search_line writes to it, by replacing
 * search_text. A position with no readable entry becomes empty strings that take the same drawing
 * path, so text from the previous position is overwritten. Rows drawn without choosing a font rely
 * on draw_padded_text having put the 10 x 11 font back.
 */
#include "palmtop/viewer/panes.h"

#include <array>
#include <string>
#include <vector>

#include "palmtop/viewer/record_text_lines.h"
#include "shared/file.h"

namespace palmdex {

namespace {

constexpr std::int16_t kLeftX = 7;
constexpr std::int16_t kSearchLineY = 16;
// Widths count characters, and draw_padded_text clears one cell more. Here that is 18 cells of 10
// pixels, x 7 to 186, which stays left of the right-hand frames at x 192.
constexpr int kSearchLineWidth = 17;
constexpr std::int16_t kApplicationY = 36;
constexpr std::int16_t kFileY = 48;
constexpr std::int16_t kTitleY = 60;
constexpr int kInfoWidth = 19;

constexpr int kWordListRows = 9;
// Puts the current word at k = 4, so y = 79 + 12 x 4 = 127.
constexpr int kRowsAbove = 4;
constexpr std::int16_t kWordListY = 79;
constexpr std::int16_t kRowHeight = 12;

constexpr std::int16_t kDetailTitleX = 196;
constexpr std::int16_t kDetailNameX = 421;
constexpr int kDetailWidth = 19;

constexpr std::int16_t kTextX = 196;
constexpr std::int16_t kTextY = 16;
constexpr std::int16_t kTextLineHeight = 10;
// 55 cleared cells of 8 pixels cover x 196 to 635, just inside the frame edge at 637.
constexpr int kTextWidth = 54;

std::string shown_title(const BlockHeader& header) {
  return header.title.substr(0, std::min(header.title.size(), kShownTitleLength));
}

// The header of the record behind `position`, when the entry and its header can be read.
std::optional<BlockHeader> header_at(const ViewerState& state, std::int32_t position) {
  if (!entry_exists(state, position)) return std::nullopt;
  const std::optional<IndexEntry> entry = read_entry(state.files.word_index, position);
  if (!entry) return std::nullopt;
  return read_block_header(state.files.record_text, entry->block_offset);
}

// Only rows that have an element in `lines` are touched, so a row to be cleared needs an element
// too, even an empty one.
void draw_text_lines(Toolkit& toolkit, const std::vector<std::string>& lines) {
  for (std::size_t t = 0; t < lines.size(); ++t) {
    const auto y = static_cast<std::int16_t>(kTextY + kTextLineHeight * static_cast<int>(t));
    draw_padded_text(toolkit, kTextX, y, lines[t], kTextWidth, kFont8x8);
  }
}

}  // namespace

void draw_padded_text(Toolkit& toolkit, std::int16_t x, std::int16_t y, std::string_view text,
                      int width, std::uint16_t font) {
  toolkit.set_font(font);
  // `width` sets only the number of blanks; the text drawn over them is not cut to it.
  toolkit.draw_text(x, y, std::string(static_cast<std::size_t>(width) + 1, ' '));
  toolkit.draw_text(x, y, text.substr(0, text.find('\0')));
  toolkit.set_font(kFont10x11);
}

void draw_search_line(Toolkit& toolkit, ViewerState& state) {
  state.search_text = entry_exists(state, state.current_position)
                          ? search_form(state.files.word_index, state.current_position)
                          : std::string();
  draw_padded_text(toolkit, kLeftX, kSearchLineY, state.search_text, kSearchLineWidth, kFont10x11);
}

void draw_word_list(Toolkit& toolkit, const ViewerState& state) {
  for (int k = 0; k < kWordListRows; ++k) {
    const std::int32_t position = state.current_position - kRowsAbove + k;
    const auto y = static_cast<std::int16_t>(kWordListY + kRowHeight * k);
    std::string word;
    if (entry_exists(state, position)) word = read_word(state.files.word_index, position);
    if (word.empty()) {
      // Outside the index (or unreadable): a blank row.
      toolkit.draw_text(kLeftX, y, std::string(kWordSize, ' '));
      // Passing false blanks the title and name that an earlier position may have left beside this
      // row.
      draw_row_details(toolkit, state, position, false, y);
    } else if (position == state.current_position) {
      // The colour stays 0 until the row details are drawn too, so the highlight covers the word,
      // title and name alike.
      toolkit.set_colour(0);
      toolkit.draw_text(kLeftX, y, word);
      draw_row_details(toolkit, state, position, true, y);
      toolkit.set_colour(1);
    } else {
      toolkit.draw_text(kLeftX, y, word);
      draw_row_details(toolkit, state, position, true, y);
    }
  }
}

void draw_row_details(Toolkit& toolkit, const ViewerState& state, std::int32_t position,
                      bool present, std::int16_t y) {
  // In the Detail view the record text occupies this area, and row details would overwrite it.
  if (state.view == kViewDetail) return;
  std::string title;
  std::string name;
  if (present) {
    if (const std::optional<BlockHeader> header = header_at(state, position)) {
      title = shown_title(*header);
      name = palmtop_application_name(header->application_code);
    }
  }
  // Drawn even when both strings are empty, because the blanks are what clear the old row.
  draw_padded_text(toolkit, kDetailTitleX, y, title, kDetailWidth, kFont10x11);
  draw_padded_text(toolkit, kDetailNameX, y, name, kDetailWidth, kFont10x11);
}

void draw_record_info(Toolkit& toolkit, const ViewerState& state) {
  std::string title;
  std::string name;
  std::string file_name;
  if (const std::optional<BlockHeader> header = header_at(state, state.current_position)) {
    title = shown_title(*header);
    name = palmtop_application_name(header->application_code);
    file_name = header->file_name;
  }
  draw_padded_text(toolkit, kLeftX, kTitleY, title, kInfoWidth, kFont8x8);
  draw_padded_text(toolkit, kLeftX, kApplicationY, name, kInfoWidth, kFont8x8);
  draw_padded_text(toolkit, kLeftX, kFileY, file_name, kInfoWidth, kFont8x8);
}

void draw_record_text(Toolkit& toolkit, const ViewerState& state) {
  if (state.view == kViewOverview) return;
  const bool split = state.view == kViewSplit;
  const std::uint32_t back_distance = split ? kSplitBackDistance : kDetailBackDistance;
  const std::size_t bytes_to_read = split ? kSplitBytes : kDetailBytes;
  const int last_line = split ? kSplitLastLine : kDetailLastLine;

  std::optional<IndexEntry> entry;
  if (entry_exists(state, state.current_position)) {
    entry = read_entry(state.files.word_index, state.current_position);
  }
  if (!entry) {
    draw_text_lines(toolkit, record_text_lines({}, 0, last_line));
    return;
  }
  // `distance` is the word's offset within the excerpt: a word at 1000 with a start of 800 gives
  // 200. Both operands are widened to signed 64 bits first, so the subtraction cannot wrap.
  const std::uint32_t start = excerpt_start(entry->block_offset, entry->word_offset, back_distance);
  const std::int64_t distance =
      static_cast<std::int64_t>(entry->word_offset) - static_cast<std::int64_t>(start);

  // One read of at most the view's number of bytes; whatever the file gives is shown.
  std::array<char, kDetailBytes> buffer{};
  // Stays 0 when there is no file or the seek fails, and the pane is then drawn from an empty
  // excerpt. The count also bounds the string_view below, since a full buffer has no terminating
  // zero.
  std::size_t n = 0;
  if (state.files.record_text != nullptr && seek_to(state.files.record_text, start)) {
    n = std::fread(buffer.data(), 1, bytes_to_read, state.files.record_text);
  }
  draw_text_lines(toolkit,
                  record_text_lines(std::string_view(buffer.data(), n), distance, last_line));
}

void draw_panes_unless_key_waiting(Toolkit& toolkit, const ViewerState& state) {
  // key_waiting leaves the key unread, so giving up here loses no input.
  if (toolkit.key_waiting()) return;
  draw_word_list(toolkit, state);
  if (toolkit.key_waiting()) return;
  draw_record_info(toolkit, state);
  if (toolkit.key_waiting()) return;
  draw_record_text(toolkit, state);
}

void full_redraw(Toolkit& toolkit, ViewerState& state) {
  // Runs before any key check, so search_text matches the current position even when the panes are
  // skipped.
  draw_search_line(toolkit, state);
  draw_panes_unless_key_waiting(toolkit, state);
}

void draw_view_frames(Toolkit& toolkit, int view) {
  switch (view) {
    case kViewOverview:
      toolkit.draw_pane_frame(192, 75, 637, 187, "");
      break;
    case kViewSplit:
      toolkit.draw_pane_frame(192, 12, 637, 75, "");
      // Shares the line y = 75 with the frame above. draw_pane_frame ends with rule 8, so this
      // outline is drawn under that rule, while the first one used the caller's.
      toolkit.draw_pane_frame(192, 75, 637, 187, "");
      break;
    default:
      toolkit.draw_pane_frame(192, 12, 637, 187, "");
      break;
  }
}

}  // namespace palmdex
