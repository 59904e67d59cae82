/*
 * Turns an index position into the texts a browser shows. A typed text becomes a position in
 * answer_search, which passes it to view_at; that gathers the word list, record fields and excerpt
 * from the two index files. Nothing is kept between calls, and an entry that cannot be read gives
 * empty texts instead of an error.
 */
#include "shared/browser_view.h"

#include "shared/record_text.h"
#include "shared/word_folding.h"

namespace palmdex {

std::string_view effective_search_text(std::string_view typed) {
  return typed.empty() ? kEmptySearchText : typed;
}

std::array<std::string, kWordListRows> word_list_words(std::FILE* word_index, std::int32_t current,
                                                       std::int32_t last_position) {
  std::array<std::string, kWordListRows> words;
  for (int row = 0; row < kWordListRows; ++row) {
    // Widened to 64 bits so that the sum cannot overflow near the 32-bit limits. For current 2,
    // rows 0 and 1 give -2 and -1 and stay empty; row 2 gives 0.
    const std::int64_t position = std::int64_t{current} + row - kWordListRows / 2;
    if (position >= 0 && position <= last_position)
      words[static_cast<std::size_t>(row)] =
          read_word(word_index, static_cast<std::int32_t>(position));
  }
  return words;
}

std::string word_list_text(const std::array<std::string, kWordListRows>& words) {
  std::string text;
  for (int row = 0; row < kWordListRows; ++row) {
    const std::string& word = words[static_cast<std::size_t>(row)];
    // An empty middle row gets no mark but still its newline, so the text keeps one line per row.
    if (row == kWordListRows / 2 && !word.empty()) text += kCurrentWordMark;
    text += word;
    text += '\n';
  }
  return text;
}

std::string word_list_text(std::FILE* word_index, std::int32_t current,
                           std::int32_t last_position) {
  return word_list_text(word_list_words(word_index, current, last_position));
}

RecordFields record_fields(const IndexFiles& files, std::int32_t position) {
  RecordFields fields;
  const auto entry = read_entry(files.word_index, position);
  if (!entry) return fields;
  const auto header = read_block_header(files.record_text, entry->block_offset);
  if (!header) return fields;
  fields.title = header->title;
  fields.application = std::string(windows_application_name(header->application_code));
  fields.file_name = header->file_name;
  return fields;
}

std::string excerpt_text(const IndexFiles& files, std::int32_t position) {
  const auto entry = read_entry(files.word_index, position);
  if (!entry) return {};
  const std::uint32_t start =
      excerpt_start(entry->block_offset, entry->word_offset, kExcerptBackDistance);
  // One past the last byte wanted: a word at 1000 gives 1201, so byte 1200 is included. The 64-bit
  // sum cannot wrap.
  const std::uint64_t end = std::uint64_t{entry->word_offset} + kExcerptForwardDistance + 1;
  std::string excerpt =
      take_excerpt(files.record_text, start, entry->word_offset, end, kExcerptMarker);
  const std::size_t zero = excerpt.find('\0');
  if (zero != std::string::npos) excerpt.resize(zero);
  return excerpt;
}

BrowserView view_at(const IndexFiles& files, std::int32_t position, std::int32_t last_position) {
  BrowserView view;
  view.position = position;
  view.last_position = last_position;
  view.words = word_list_words(files.word_index, position, last_position);
  // With last_position -1, an empty index, no position passes, so fields and excerpt stay empty
  // without a read.
  if (position >= 0 && position <= last_position) {
    view.fields = record_fields(files, position);
    view.excerpt = excerpt_text(files, position);
  }
  return view;
}

BrowserView answer_search(const IndexFiles& files, std::string_view typed,
                          std::int32_t last_position) {
  const std::int32_t position =
      prefix_search(files.word_index, search_key(effective_search_text(typed)), last_position);
  return view_at(files, position, last_position);
}

}  // namespace palmdex
