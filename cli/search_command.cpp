// palmdex-cli search: the index browser's answer to a typed text, on standard output.
//
// Plain layout (UTF-8, "\n" line ends):
//
//   Position 12 of 0..345            the current position and the range of positions
//   No word begins with "XYZ"; ...   only when no word begins with TEXT: the nearest word
//                                    (an empty line)
//   ABOUT                            the nine-line word list, "=> " before the current word,
//   ...                              empty lines for positions outside the index
//   => APPLE
//   ...
//                                    (an empty line)
//   Title: Dentist   950305
//   Application: Appointment
//   File: APPT.ADB
//                                    (an empty line)
//   ...the excerpt with *** before the word, its own line ends kept...
//
// Over an empty index the answer is the one line 'No word begins with "TEXT"; the index is
// empty.' (with --json: found false, an empty word list and empty texts).
// The excerpt is followed by one "\n" unless it is empty. TEXT is cut to 18 characters, as the
// browser's edit control holds no more; it is folded as the index words are (a..z as A..Z, Ü as
// U and the rest of the extraction's table). With --json: one object with the keys position,
// last, found, words, title, application, file and excerpt, then "\n".
//
// With --all: one line per entry whose word begins with TEXT, in index order, read and printed
// one entry at a time:
//
//   WORD <tab> DATE <tab> APPLICATION <tab> FILE <tab> TITLE
//
// DATE is the appointment's date carried by a dated word (YYMMDD as the index holds it), else
// empty. With --json, one object per line with the keys position, word, date (null when none),
// application, file and title. When no word begins with TEXT nothing is printed on the output
// and a line saying so goes to the error stream.
#include "cli/search_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <string>

#include "shared/browser_view.h"
#include "shared/cp850.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/lookup.h"
#include "shared/record_text.h"
#include "shared/word_folding.h"

namespace palmdex {

namespace {

// Entries read at once by --all: a few kilobytes, however many entries match.
constexpr std::size_t kEntriesPerRead = 256;

// A JSON string literal of UTF-8 text: quotes, backslashes and control bytes escaped.
std::string json_string(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string trailing_blanks_removed(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

// A field of a tab-separated line: tabs and line ends become blanks.
std::string plain_field(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return text;
}

void print_json(const BrowserView& view, bool found, std::ostream& out) {
  out << "{\"position\":" << view.position << ",\"last\":" << view.last_position
      << ",\"found\":" << (found ? "true" : "false") << ",\"words\":[";
  // An empty index has no word list at all, not nine empty rows.
  const std::size_t rows = view.last_position < 0 ? 0 : view.words.size();
  for (std::size_t row = 0; row < rows; ++row) {
    if (row > 0) out << ',';
    out << json_string(cp850_to_utf8(view.words[row]));
  }
  out << "],\"title\":" << json_string(cp850_to_utf8(view.fields.title))
      << ",\"application\":" << json_string(view.fields.application)
      << ",\"file\":" << json_string(cp850_to_utf8(view.fields.file_name))
      << ",\"excerpt\":" << json_string(cp850_to_utf8(view.excerpt)) << "}\n";
}

// The line of the plain answer when no word begins with `typed`.
std::string not_found_line(const BrowserView& view, std::string_view typed) {
  std::string line = "No word begins with \"" + cp850_to_utf8(typed) + "\"; ";
  const std::string& nearest = view.words[kWordListRows / 2];
  if (nearest.empty()) return line + "the index is empty.";
  return line + "the nearest word is " + cp850_to_utf8(trailing_blanks_removed(nearest)) + ".";
}

void print_text(const BrowserView& view, bool found, std::string_view typed, std::ostream& out) {
  // Over an empty index there is no position, list or record to show: the message alone.
  if (view.last_position < 0) {
    out << not_found_line(view, typed) << "\n";
    return;
  }
  out << "Position " << view.position << " of 0.." << view.last_position << "\n";
  if (!found) out << not_found_line(view, typed) << "\n";
  out << "\n" << cp850_to_utf8(word_list_text(view.words)) << '\n';
  out << "Title: " << cp850_to_utf8(view.fields.title) << '\n';
  out << "Application: " << view.fields.application << '\n';
  out << "File: " << cp850_to_utf8(view.fields.file_name) << "\n\n";
  if (!view.excerpt.empty()) out << cp850_to_utf8(view.excerpt) << '\n';
}

// One entry of --all: its word (without the date a dated word carries) and the date.
struct ListedWord {
  std::string word;
  std::string date;  // empty when the word carries none
};

// A word of an appointment block carries the appointment's date in bytes 12..17 when the build
// had the date option on: those bytes are then the header's title bytes 14..19.
ListedWord listed_word(std::string_view word, const BlockHeader& header) {
  ListedWord listed;
  if (dated_code(header.application_code) && word.size() == kWordSize) {
    std::string raw_title = header.title;
    if (raw_title.size() < kTitleWidth) raw_title.insert(0, kTitleWidth - raw_title.size(), ' ');
    const std::string_view title_date =
        std::string_view(raw_title).substr(kTitleDateOffset, kDateSize);
    if (word.substr(kDatedWordSize, kDateSize) == title_date &&
        title_date.find_first_not_of(' ') != std::string_view::npos) {
      listed.word = trailing_blanks_removed(std::string(word.substr(0, kDatedWordSize)));
      listed.date = std::string(title_date);
      return listed;
    }
  }
  listed.word = trailing_blanks_removed(std::string(word));
  return listed;
}

void print_listed(std::int32_t position, const ListedWord& listed, const BlockHeader& header,
                  bool json, std::ostream& out) {
  const std::string application(windows_application_name(header.application_code));
  if (json) {
    out << "{\"position\":" << position << ",\"word\":" << json_string(cp850_to_utf8(listed.word))
        << ",\"date\":" << (listed.date.empty() ? "null" : json_string(cp850_to_utf8(listed.date)))
        << ",\"application\":" << json_string(application)
        << ",\"file\":" << json_string(cp850_to_utf8(header.file_name))
        << ",\"title\":" << json_string(cp850_to_utf8(header.title)) << "}\n";
  } else {
    out << cp850_to_utf8(plain_field(listed.word)) << '\t'
        << cp850_to_utf8(plain_field(listed.date)) << '\t' << application << '\t'
        << cp850_to_utf8(plain_field(header.file_name)) << '\t'
        << cp850_to_utf8(plain_field(header.title)) << '\n';
  }
}

// Every entry whose word begins with `key`, from the first in index order on, a few hundred
// entries read at a time: nothing is collected, so memory stays flat however many match.
// Returns how many were printed.
std::int64_t list_all(const IndexFiles& files, std::string_view key, std::int32_t last_position,
                      bool json, std::ostream& out) {
  std::int32_t position = key.empty()
                              ? (last_position >= 0 ? 0 : -1)
                              : first_position_with_prefix(files.word_index, key, last_position);
  if (position < 0) return 0;
  std::int64_t printed = 0;
  std::array<unsigned char, kEntriesPerRead * kEntrySize> bytes;
  while (position <= last_position) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(kEntriesPerRead, std::int64_t{last_position} - position + 1));
    const std::size_t got = read_some_at(files.word_index, std::int64_t{position} * kEntrySize,
                                         bytes.data(), wanted * kEntrySize) /
                            kEntrySize;
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i, ++position) {
      const IndexEntry entry = decode_entry(
          std::span<const unsigned char, kEntrySize>(bytes.data() + i * kEntrySize, kEntrySize));
      const std::string_view word = entry.word_view();
      if (!word_begins_with(word, key)) return printed;
      const BlockHeader header =
          read_block_header(files.record_text, entry.block_offset).value_or(BlockHeader{});
      print_listed(position, listed_word(word, header), header, json, out);
      ++printed;
    }
  }
  return printed;
}

void print_no_index(const std::filesystem::path& dir, std::ostream& err) {
  const std::u8string text = dir.u8string();
  const std::string shown(text.begin(), text.end());
  err << "palmdex-cli: no index was built in " << shown << "; build one with: palmdex-cli -C "
      << shown << " --drive C=FOLDER build (FOLDER holds _dat\\ with the databases; see --help)\n";
}

}  // namespace

std::string search_text_from_argument(std::string_view argument) {
  return is_well_formed_utf8(argument) ? utf8_to_cp850(argument) : windows1252_to_cp850(argument);
}

int run_search_command(const std::filesystem::path& dir, std::string_view text,
                       const SearchOptions& options, std::ostream& out, std::ostream& err) {
  // Both files of one build, whatever a build running beside us does meanwhile.
  const IndexPair pair = open_index_pair(dir);
  if (pair.status == IndexPairStatus::no_record_text) {
    err << "Database not found\n";
    print_no_index(dir, err);
    return 1;
  }
  if (pair.status == IndexPairStatus::no_word_index) {
    err << "Index not found\n";
    print_no_index(dir, err);
    return 1;
  }
  const IndexFiles files{pair.word_index.get(), pair.record_text.get()};
  const EntryCount count = count_entries(files.word_index);
  // The browser's edit control holds at most 18 characters.
  const std::string_view typed = text.substr(0, kWordSize);
  if (options.all) {
    if (list_all(files, search_key(typed), count.last_position, options.json, out) == 0) {
      err << "No word begins with \"" << cp850_to_utf8(typed) << "\".\n";
    }
    out.flush();
    return 0;
  }
  const BrowserView view = answer_search(files, typed, count.last_position);
  const bool found = count.last_position >= 0 &&
                     word_begins_with(view.words[kWordListRows / 2], search_key(typed));
  if (options.json) {
    print_json(view, found, out);
  } else {
    print_text(view, found, typed, out);
  }
  out.flush();
  return 0;
}

}  // namespace palmdex
