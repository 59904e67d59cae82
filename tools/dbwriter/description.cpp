// Reads the description files of db_writer.h into a DatabaseDescription.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dbwriter/db_writer.h"

namespace palmdex::dbwriter {
namespace {

// Code page 850, bytes 0x80..0xFF, as Unicode code points: to store UTF-8 text as the palmtop does.
constexpr char32_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// One word of a line. A plain word such as record has only text, text="a b" has key text and text
// a b, and the strings are copies that do not point into the line.
struct Token {
  std::string key;   // the part before '=' in key=value, else empty
  std::string text;  // the value, escapes resolved
  // Tells "-" in quotes, which is a one-character text, from a bare -, which parse_value takes as
  // no value.
  bool quoted = false;
};

// Raised by the helpers below, which do not know where they are in the file. parse_description
// catches it and rethrows it as a DescriptionError with the line number in front. It does not
// derive from std::exception, so it must not leave this file uncaught.
class LineError {
 public:
  explicit LineError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Gives -1 for anything but a hex digit, which read_quoted tests for as a negative value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the code page 850 byte of the UTF-8 sequence at s[i], advancing i past it.
void append_utf8_as_cp850(std::string_view s, std::size_t& i, std::string& out) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length of the sequence. A continuation byte (80h to BFh) in this place
  // gives 0 and is rejected, as is a sequence cut off by the end of the line.
  std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > s.size()) throw LineError("malformed UTF-8");
  // The mask keeps the payload bits of the lead byte: 1Fh for two bytes, 0Fh for three, 07h for
  // four. For C3h A9h this leaves 3, and the loop makes it 3 * 64 + 29h = E9h.
  char32_t cp = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) throw LineError("malformed UTF-8");
    cp = (cp << 6) | (c & 0x3F);
  }
  // The index in the table is the code less 80h: E9h stands at index 2, so C3h A9h is stored as
  // the single byte 82h. ASCII needs no entry, because read_quoted copies it without coming here.
  for (int k = 0; k < 128; ++k)
    if (kCp850High[k] == cp) {
      out += static_cast<char>(0x80 + k);
      i += length;
      return;
    }
  throw LineError("a character that code page 850 lacks (write it as \\xNN)");
}

// Reads a quoted string starting at the quote s[i]; leaves i behind the closing quote.
std::string read_quoted(std::string_view s, std::size_t& i) {
  // Collects bytes as they will be stored, not UTF-8. It may hold zero bytes from \0 or \x00, so
  // its length counts and not a terminator.
  std::string out;
  ++i;
  while (true) {
    if (i >= s.size()) throw LineError("a string without its closing quote");
    const char c = s[i];
    if (c == '"') {
      ++i;
      return out;
    }
    // The cast matters where char is signed: without it bytes from 80h up would compare as
    // negative and miss this branch.
    if (static_cast<unsigned char>(c) >= 0x80) {
      append_utf8_as_cp850(s, i, out);
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) throw LineError("a backslash at the end of the line");
    const char e = s[i + 1];
    // Steps over the backslash and its letter before the switch, so that the x case finds its
    // digits at s[i] and s[i + 1].
    i += 2;
    switch (e) {
      case '0': out += '\0'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        // A digit beyond the end of the line counts as -1, so a cut-off \x4 is reported and not
        // read past the end.
        const int hi = i < s.size() ? hex_digit(s[i]) : -1;
        const int lo = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) throw LineError("\\x needs two hex digits");
        // The byte goes in as written, without conversion from UTF-8: \x82 gives 8 * 16 + 2 = 130.
        // This is the way to write codes that have no character in the table.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: throw LineError(std::string("unknown escape \\") + e);
    }
  }
}

// Splits a line at blanks, tabs and carriage returns, so files with CRLF line ends work too. A #
// has no special meaning here, which leaves it free for the #N form of note values.
std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    Token t;
    if (line[i] == '"') {
      t.text = read_quoted(line, i);
      t.quoted = true;
    } else {
      const std::size_t start = i;
      // Stopping at a quote as well as at white space lets the code below see whether a string
      // follows directly after key=.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '"')
        ++i;
      std::string bare(line.substr(start, i - start));
      // Only the first = divides the word: a=b=c has the key a and the text b=c.
      const std::size_t eq = bare.find('=');
      if (eq != std::string::npos) {
        t.key = bare.substr(0, eq);
        bare = bare.substr(eq + 1);
        // For text="a b" the scan stopped at the quote with text= in hand, so nothing is left
        // after the = and the string becomes the value.
        if (bare.empty() && i < line.size() && line[i] == '"') {
          t.text = read_quoted(line, i);
          t.quoted = true;
          tokens.push_back(std::move(t));
          continue;
        }
      }
      t.text = std::move(bare);
    }
    // Reached with a quote still ahead by input such as ab"c", where the word before the quote is
    // not an empty key= value.
    if (i < line.size() && line[i] == '"') throw LineError("a quote inside a word");
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// Reads a decimal or 0x number with an optional minus sign and accepts low and high themselves.
// The sign and prefix are taken off by hand because std::from_chars knows no 0x prefix: -0x10
// becomes 10 in base 16, then -16.
long parse_integer(std::string_view s, long low, long high) {
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  // Needs at least one character after the prefix. A lone 0x stays decimal, stops at the x and
  // fails the check for unread characters.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // The comparison of end with the end of the text rejects trailing characters, as in 12a, where
  // from_chars itself succeeds with 12.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size())
    throw LineError("not a number: " + std::string(s));
  if (negative) value = -value;
  if (value < low || value > high) throw LineError("number out of range: " + std::to_string(value));
  return value;
}

// HH:MM or a signed number of minutes.
int parse_time(std::string_view s) {
  const std::size_t colon = s.find(':');
  // The limits are those of a signed 16-bit number, so the casts to int16_t in parse_appointment
  // lose nothing. With a colon, 8:15 gives 8 * 60 + 15 = 495.
  if (colon == std::string_view::npos) return static_cast<int>(parse_integer(s, -32768, 32767));
  return static_cast<int>(parse_integer(s.substr(0, colon), 0, 23) * 60 +
                          parse_integer(s.substr(colon + 1), 0, 59));
}

// YYYY-MM-DD, or the stored bytes as y/m/d.
DateBytes parse_date(std::string_view s) {
  // Must come before the search for a separator, since a lone - would otherwise split into two
  // empty parts and be refused.
  if (s == "-") return kNoDate;
  // A slash anywhere selects the form with stored bytes, and the separator then decides which
  // ranges apply below.
  char separator = s.find('/') != std::string_view::npos ? '/' : '-';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Empty parts are kept, so 2001--5 gives three parts and fails in parse_integer, not in the
  // count.
  while (true) {
    const std::size_t at = s.find(separator, start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  if (parts.size() != 3) throw LineError("not a date: " + std::string(s));
  // Bytes are taken unchanged with no calendar check, so a file can hold dates that the other form
  // refuses, such as 95/0/200.
  if (separator == '/')
    return {static_cast<std::uint8_t>(parse_integer(parts[0], 0, 255)),
            static_cast<std::uint8_t>(parse_integer(parts[1], 0, 255)),
            static_cast<std::uint8_t>(parse_integer(parts[2], 0, 255))};
  return date_of(static_cast<int>(parse_integer(parts[0], 1900, 2155)),
                 static_cast<int>(parse_integer(parts[1], 1, 12)),
                 static_cast<int>(parse_integer(parts[2], 1, 31)));
}

// Takes a name or, failing that, a number from 0 to 255 for types without a name. A misspelt name
// therefore ends in the message "not a number".
std::uint8_t parse_field_type(std::string_view name) {
  static constexpr std::pair<std::string_view, std::uint8_t> kNames[] = {
      {"bytebool", kByteBool}, {"checkbox", kCheckBox},   {"string", kString},
      {"phone", kPhone},       {"number", kNumber},       {"currency", kCurrency},
      {"category", kCategory}, {"time", kTime},           {"date", kDate},
      {"radio", kRadio},       {"note", kNote},           {"group", kGroup},
      {"label", kLabel},       {"multiline", kMultiLine}, {"list", kList}};
  for (const auto& [n, type] : kNames)
    if (n == name) return type;
  return static_cast<std::uint8_t>(parse_integer(name, 0, 255));
}

// Relies on the numeric order of the type codes: those up to kNote take a value in a record line,
// those above take none. A new type code must fall on the right side of kNote.
bool holds_value(std::uint8_t type) { return type <= kNote; }

// Turns one word of a record line into the value for a field of the given type. The type decides
// whether quotes are required or forbidden, so the same word can be right for one field and an
// error for another.
Value parse_value(const Token& t, std::uint8_t type) {
  if (!t.quoted && t.text == "-") {
    // A note field without a note holds the number FFFFh, where the other types get an empty
    // Value.
    if (type == kNote) return note_number(0xFFFF);
    return Value{};
  }
  // Also a comparison by type code: everything from kString to kCategory is written as quoted
  // text.
  if (type >= kString && type <= kCategory) {
    if (!t.quoted) throw LineError("a text field wants a quoted string");
    return text(t.text);
  }
  if (type == kNote) {
    // A quoted string supplies the note's text itself, while #5 stores just the number 5 as given.
    if (t.quoted) return note(t.text);
    if (!t.text.empty() && t.text[0] == '#')
      return note_number(static_cast<std::uint16_t>(parse_integer(t.text.substr(1), 0, 0xFFFF)));
    throw LineError("a note field wants a quoted string, #N or -");
  }
  if (t.quoted) throw LineError("a quoted string for a field that holds no text");
  if (type == kTime) return time_of(parse_time(t.text));
  if (type == kDate) return date_value(parse_date(t.text));
  return number(static_cast<std::uint16_t>(parse_integer(t.text, 0, 0xFFFF)));
}

Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Fills an Appointment from the key=value words after the directive. Their order is free, a
// repeated key overwrites the earlier value, and a key left out keeps the default of Appointment.
void parse_appointment(const std::vector<Token>& tokens, DatabaseDescription& description) {
  Appointment a;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const auto want_quoted = [&] {
      if (!t.quoted) throw LineError(t.key + "= wants a quoted string");
      return t.text;
    };
    if (t.key == "flags")
      a.flags = static_cast<std::uint8_t>(parse_integer(t.text, 0, 255));
    else if (t.key == "date")
      a.date = parse_date(t.text);
    else if (t.key == "date2")
      a.second_date = parse_date(t.text);
    else if (t.key == "start")
      a.start_minutes = static_cast<std::int16_t>(parse_time(t.text));
    else if (t.key == "end")
      a.end_minutes = static_cast<std::int16_t>(parse_time(t.text));
    else if (t.key == "lead")
      a.lead_minutes = static_cast<std::int16_t>(parse_time(t.text));
    else if (t.key == "text")
      a.description = want_quoted();
    else if (t.key == "second")
      a.location = want_quoted();
    else if (t.key == "category")
      a.category = want_quoted();
    else if (t.key == "note")
      a.note = want_quoted();
    else if (t.key == "notelink")
      a.note_link = static_cast<std::uint16_t>(parse_integer(t.text, 0, 0xFFFF));
    else
      throw LineError("unknown appointment value: " + (t.key.empty() ? t.text : t.key));
  }
  description.appointments.push_back(std::move(a));
}

// Carries out one line on the description built so far. It reads tokens[0] unchecked, so the line
// must have at least one token; parse_description skips blank and comment lines first.
void parse_line(const std::vector<Token>& tokens, DatabaseDescription& description,
                bool& have_kind) {
  const std::string& word = tokens[0].text;
  if (tokens[0].quoted) throw LineError("a line must begin with a directive");
  if (word == "database") {
    if (tokens.size() != 2) throw LineError("database wants one of gdb, pdb, ndb, adb");
    const std::string& k = tokens[1].text;
    if (k == "gdb")
      description.kind = DbKind::general;
    else if (k == "pdb")
      description.kind = DbKind::phone_book;
    else if (k == "ndb")
      description.kind = DbKind::note_taker;
    else if (k == "adb")
      description.kind = DbKind::appointment_book;
    else
      throw LineError("unknown kind of database: " + k);
    have_kind = true;
    return;
  }
  // The directives below depend on the kind, for the standard fields and for telling appointment
  // books apart, so it must be known before them.
  if (!have_kind) throw LineError("the first directive must be database");
  const bool appointments = description.kind == DbKind::appointment_book;
  if (word == "stamp") {
    if (tokens.size() != 3) throw LineError("stamp wants a date and a time");
    description.stamp_date = parse_date(tokens[1].text);
    description.stamp_minutes = static_cast<std::uint16_t>(parse_time(tokens[2].text));
  } else if (word == "category") {
    if (tokens.size() != 2 || !tokens[1].quoted) throw LineError("category wants a quoted name");
    description.categories.push_back(tokens[1].text);
  } else if (word == "nosmartclip") {
    description.smart_clip = false;
  } else if (word == "field") {
    if (appointments) throw LineError("an appointment book has its own fields");
    if (tokens.size() < 3 || !tokens[2].quoted)
      throw LineError("field wants a type and a quoted name");
    // Each record's values were read by the field types in force at that line, so a later field
    // would no longer match them. Deleted and type 11 raw lines count as records here too.
    if (!description.records.empty()) throw LineError("fields must come before the records");
    FieldDescription f;
    f.type = parse_field_type(tokens[1].text);
    f.name = tokens[2].text;
    for (std::size_t i = 3; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (t.key == "offset")
        f.data_offset = static_cast<std::uint16_t>(parse_integer(t.text, 0, 0xFFFF));
      else if (t.key == "flags")
        f.flags = static_cast<std::uint8_t>(parse_integer(t.text, 0, 255));
      else if (t.key == "mask")
        f.mask = static_cast<std::uint16_t>(parse_integer(t.text, 0, 0xFFFF));
      else
        throw LineError("unknown field option: " + t.text);
    }
    description.fields.push_back(std::move(f));
  } else if (word == "record") {
    if (appointments) throw LineError("an appointment book holds appt lines, not records");
    // Without field lines the standard fields of the kind apply. The list is worked out anew for
    // each record line.
    const std::vector<FieldDescription> fields =
        description.fields.empty() ? standard_fields(description.kind) : description.fields;
    // Only fields that hold a value use up a word. If the second of three fields holds none, types
    // has two entries and the second word is read as the third field's type.
    std::vector<std::uint8_t> types;
    for (const FieldDescription& f : fields)
      if (holds_value(f.type)) types.push_back(f.type);
    // Keeps types[i - 1] below within range. Fewer values than fields are accepted, and r.values
    // is then shorter.
    if (tokens.size() - 1 > types.size()) throw LineError("more values than fields");
    Record r;
    for (std::size_t i = 1; i < tokens.size(); ++i)
      r.values.push_back(parse_value(tokens[i], types[i - 1]));
    description.records.push_back(std::move(r));
  } else if (word == "deleted") {
    // Has no values but takes its place in the list, so the records after it keep their positions.
    Record r;
    r.deleted = true;
    description.records.push_back(std::move(r));
  } else if (word == "raw") {
    if (tokens.size() != 3 || !tokens[2].quoted)
      throw LineError("raw wants a type and quoted bytes");
    const auto type = static_cast<std::uint8_t>(parse_integer(tokens[1].text, 0, 31));
    // Type 11 joins the ordinary records in the order of the lines; the other types go to
    // extra_records together with their type number.
    if (type == 11) {
      Record r;
      r.raw_data = as_bytes(tokens[2].text);
      description.records.push_back(std::move(r));
    } else {
      description.extra_records.push_back({type, as_bytes(tokens[2].text)});
    }
  } else if (word == "appt") {
    if (!appointments) throw LineError("appt lines belong in an appointment book");
    parse_appointment(tokens, description);
  } else {
    throw LineError("unknown directive: " + word);
  }
}

}  // namespace

// Cuts the text into lines before any quotes are looked at, so a string cannot run over a line
// end; a line break inside one is written \n. The first error ends the reading.
DatabaseDescription parse_description(std::string_view text) {
  DatabaseDescription description;
  bool have_kind = false;
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline; start then passes the end of the text and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so that the number in a message matches
    // the one in an editor.
    ++line_number;
    // The same characters that tokenize skips. If the two sets differed, a line could yield no
    // tokens and parse_line would read tokens[0] of an empty vector.
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    try {
      const std::vector<Token> tokens = tokenize(line);
      parse_line(tokens, description, have_kind);
    } catch (const LineError& e) {
      throw DescriptionError("line " + std::to_string(line_number) + ": " + e.message());
    }
  }
  // Reached by an empty text or one with nothing but comments; any other directive without
  // database has already failed in parse_line.
  if (!have_kind) throw DescriptionError("no database directive");
  return description;
}

}  // namespace palmdex::dbwriter
