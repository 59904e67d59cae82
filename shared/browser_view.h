// What the Windows index browser and the console search show for a position of the index: the
// word list around it, the record fields and the excerpt. All texts are code page 850 bytes as
// the files hold them; callers convert them for display.
//
// A position whose entry or block header cannot be read (an empty index, or entries that point
// past the end of the record text file) shows empty fields and an empty excerpt; nothing is ever
// read from outside the two files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/browser_constants.h"
#include "shared/lookup.h"

namespace palmdex {

inline constexpr int kWordListRows = PALMDEX_WORD_LIST_ROWS;  // current - 4 .. current + 4
inline constexpr std::string_view kCurrentWordMark = "=> ";
inline constexpr std::string_view kExcerptMarker = "***";
inline constexpr std::uint32_t kExcerptBackDistance = 200;
inline constexpr std::uint32_t kExcerptForwardDistance = 200;  // through word offset + 200
inline constexpr std::string_view kEmptySearchText = PALMDEX_EMPTY_SEARCH_TEXT;

// The text a typed search text is searched as: "AAAAA" in place of an empty one.
std::string_view effective_search_text(std::string_view typed);

// The nine words for positions current - 4 .. current + 4, each 18 characters with its trailing
// blanks, or "" for a position outside 0..last_position (or one that cannot be read).
std::array<std::string, kWordListRows> word_list_words(std::FILE* word_index, std::int32_t current,
                                                       std::int32_t last_position);

// The word list text: one line per word above, "=> " before the current one, each line (the
// last included) ending with "\n".
std::string word_list_text(std::FILE* word_index, std::int32_t current, std::int32_t last_position);
std::string word_list_text(const std::array<std::string, kWordListRows>& words);

// The record fields of the entry at `position`: title and file name without leading blanks, and
// the application name of the Windows browser.
struct RecordFields {
  std::string title;
  std::string application;
  std::string file_name;
};
RecordFields record_fields(const IndexFiles& files, std::int32_t position);

// The excerpt of the entry at `position`: from excerpt_start (back distance 200) through the
// character at word offset + 200, ended early by the end mark, "***" before the word, and cut at
// its first zero byte (which ends the text a dialog shows).
std::string excerpt_text(const IndexFiles& files, std::int32_t position);

// Everything the browser shows after a search or a move.
struct BrowserView {
  std::int32_t position = 0;
  std::int32_t last_position = -1;
  std::array<std::string, kWordListRows> words;
  RecordFields fields;
  std::string excerpt;
};

// The view at `position`.
BrowserView view_at(const IndexFiles& files, std::int32_t position, std::int32_t last_position);

// The view after typing `typed` (code page 850): prefix_search of the search key of
// effective_search_text(typed), so accented letters find their folded words.
BrowserView answer_search(const IndexFiles& files, std::string_view typed,
                          std::int32_t last_position);

}  // namespace palmdex
