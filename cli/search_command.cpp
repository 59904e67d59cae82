// palmdex-cli search: the index browser's answer to a typed text, on standard output.
//
// Plain layout (UTF-8, "\n" line ends):
//
//   Position 12 of 0..345            the current position and the range of positions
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
// The excerpt is followed by one "\n" unless it is empty. TEXT is cut to 18 bytes, as the
// browser's edit control holds no more; letters a..z match A..Z, other bytes only themselves. With --json: one object with the keys
// position, last, words, title, application, file and excerpt, then "\n".
#include "cli/search_command.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "shared/browser_view.h"
#include "shared/cp850.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/lookup.h"
#include "shared/record_block.h"

namespace palmdex {

namespace {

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

void print_json(const BrowserView& view, std::ostream& out) {
  out << "{\"position\":" << view.position << ",\"last\":" << view.last_position << ",\"words\":[";
  for (std::size_t row = 0; row < view.words.size(); ++row) {
    if (row > 0) out << ',';
    out << json_string(cp850_to_utf8(view.words[row]));
  }
  out << "],\"title\":" << json_string(cp850_to_utf8(view.fields.title))
      << ",\"application\":" << json_string(view.fields.application)
      << ",\"file\":" << json_string(cp850_to_utf8(view.fields.file_name))
      << ",\"excerpt\":" << json_string(cp850_to_utf8(view.excerpt)) << "}\n";
}

void print_text(const BrowserView& view, std::ostream& out) {
  out << "Position " << view.position << " of 0.." << view.last_position << "\n\n";
  out << cp850_to_utf8(word_list_text(view.words)) << '\n';
  out << "Title: " << cp850_to_utf8(view.fields.title) << '\n';
  out << "Application: " << view.fields.application << '\n';
  out << "File: " << cp850_to_utf8(view.fields.file_name) << "\n\n";
  if (!view.excerpt.empty()) out << cp850_to_utf8(view.excerpt) << '\n';
}

}  // namespace

int run_search_command(const std::filesystem::path& dir, std::string_view text, bool json,
                       std::ostream& out, std::ostream& err) {
  // Both files of one build, whatever a build running beside us does meanwhile.
  const IndexPair pair = open_index_pair(dir);
  if (pair.status == IndexPairStatus::no_record_text) {
    err << "Database not found\n";
    return 1;
  }
  if (pair.status == IndexPairStatus::no_word_index) {
    err << "Index not found\n";
    return 1;
  }
  const IndexFiles files{pair.word_index.get(), pair.record_text.get()};
  const EntryCount count = count_entries(files.word_index);
  // The browser's edit control holds at most 18 characters.
  const BrowserView view = answer_search(files, text.substr(0, kWordSize), count.last_position);
  if (json) {
    print_json(view, out);
  } else {
    print_text(view, out);
  }
  out.flush();
  return 0;
}

}  // namespace palmdex
