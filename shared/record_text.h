// The record text file palmdex.xdb: blocks one behind the other, nothing else. Each block holds
// the text of one exported database record. (The words: a "record" is a database file's record,
// a "block" its text in palmdex.xdb, an "entry" one word of palmdex.ydb.)
//
//   Block                                 Block header (34 bytes, no zero byte)
//   offset   size  content                offset  size  content
//   0        34    block header           0       20    title, right-justified ("%20s")
//   34       any   the record's text      20      1     application code '0'..'3'
//   end-2    2     end mark "&@"          21      13    file name, right-justified ("%13s")
//
// Texts are the palmtop's code page 850 bytes, copied unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "shared/database_kinds.h"
#include "shared/file_layouts.h"

namespace palmdex {

inline constexpr char kRecordTextFileName[] = PALMDEX_RECORD_TEXT_FILE_NAME;
// Where each field of a block header stands, and its width (shared/file_layouts.h).
inline constexpr std::size_t kBlockHeaderSize = PALMDEX_BLOCK_HEADER_SIZE;
inline constexpr std::size_t kTitleWidth = PALMDEX_TITLE_WIDTH;
inline constexpr std::size_t kFileNameWidth = PALMDEX_FILE_NAME_WIDTH;
inline constexpr std::size_t kTitleOffset = PALMDEX_TITLE_AT;
inline constexpr std::size_t kApplicationCodeOffset = PALMDEX_APPLICATION_CODE_AT;
inline constexpr std::size_t kFileNameOffset = PALMDEX_FILE_NAME_AT;
// Where an appointment's header holds its date: the title's last bytes.
inline constexpr std::size_t kTitleDateOffset = PALMDEX_TITLE_DATE_AT;
inline constexpr std::string_view kEndMark = PALMDEX_END_MARK;
static_assert(kApplicationCodeOffset == kTitleOffset + kTitleWidth &&
              kFileNameOffset == kApplicationCodeOffset + 1 &&
              kBlockHeaderSize == kFileNameOffset + kFileNameWidth);
static_assert(kEndMark.size() == PALMDEX_END_MARK_SIZE);
// The word index holds 32-bit offsets into the file: it may hold no byte beyond this offset.
inline constexpr std::uint64_t kMaxRecordTextSize = 0xFFFFFFFFu;

// The kinds of database file (shared/database_kinds.h), the catch-all last.
inline constexpr palmdex_database_kind kDatabaseKinds[PALMDEX_DATABASE_KIND_COUNT] =
    PALMDEX_DATABASE_KINDS;

// Whether files whose extension begins with `letter` (upper case) are never scanned.
constexpr bool skipped_extension_letter(char letter) {
  return letter != '\0' &&
         std::string_view(PALMDEX_SKIPPED_EXTENSION_LETTERS).find(letter) != std::string_view::npos;
}

// The kind of a file whose extension begins with `letter` (upper case; 0 for no extension): the
// kind of that letter, else the catch-all.
constexpr const palmdex_database_kind& database_kind_of(char letter) {
  for (const palmdex_database_kind& kind : kDatabaseKinds)
    if (kind.extension_letter == letter) return kind;
  return kDatabaseKinds[PALMDEX_DATABASE_KIND_COUNT - 1];
}

// The kind that writes `code` into its block headers; null for any other byte.
constexpr const palmdex_database_kind* database_kind_with_code(char code) {
  for (const palmdex_database_kind& kind : kDatabaseKinds)
    if (kind.application_code == code) return &kind;
  return nullptr;
}

// Application codes written into block headers.
inline constexpr char kAppointmentCode = database_kind_of('A').application_code;
inline constexpr char kPhoneBookCode = database_kind_of('P').application_code;
inline constexpr char kNoteTakerCode = database_kind_of('N').application_code;
inline constexpr char kDatabaseCode = database_kind_of('\0').application_code;

// Whether the words of blocks with `code` carry the appointment's date when the build has the
// date option on.
constexpr bool dated_code(char code) {
  const palmdex_database_kind* kind = database_kind_with_code(code);
  return kind != nullptr && kind->dated != 0;
}

// A block header as the browsers read it: title and file name without their leading blanks.
struct BlockHeader {
  std::string title;  // at most 20 characters
  char application_code = ' ';
  std::string file_name;  // at most 13 characters
};

// The application name the Windows browser (and the console search) shows for a code:
// "Appointment", "Phone book", "Notetaker", "Database", or "" for any other byte.
constexpr std::string_view windows_application_name(char code) {
  const palmdex_database_kind* kind = database_kind_with_code(code);
  return kind != nullptr ? kind->windows_name : PALMDEX_UNKNOWN_WINDOWS_NAME;
}

// The name written into a header for a found file name. Names of up to 12 characters stand as
// they are; longer names (today's hosts have them) are shortened to 12 characters keeping their
// extension, so that the header stays 34 bytes.
std::string header_file_name(std::string_view found_name);

// The 34 header bytes for a title (cut to 20), a code and a file name (shortened as above).
std::string format_block_header(std::string_view title, char application_code,
                                std::string_view file_name);

// Where a RecordTextWriter that writes to memory puts the bytes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void append(const char* bytes, std::size_t count) = 0;
};

// Writes blocks to a record text file that the caller owns and keeps open, or to memory (the
// blocks of one database file, exported ahead on a thread of their own and written to the file
// later with write_blocks).
//
// A text that itself holds "&@" would end the record early for every reader and turn the bytes
// behind it into a false header. The writer therefore writes the '@' of such a pair (also one
// whose '&' was written by an earlier write_text call of the same block) as '#'. Texts without
// the pair are written byte for byte.
class RecordTextWriter {
 public:
  // `on_failure` is called once when a write fails (a full disk) or would take the file past
  // kMaxRecordTextSize bytes; it may throw to stop the writing at once. After a failure
  // nothing more is written. `size` is how many bytes the file holds already.
  // Requires: `out` stays open while the writer is used.
  explicit RecordTextWriter(std::FILE* out, std::function<void()> on_failure = {},
                            std::uint64_t size = 0)
      : out_(out), on_failure_(std::move(on_failure)), size_(size) {}
  // Appends to `text` instead of a file; only short memory fails there (std::bad_alloc), and no
  // size limit applies (the file that the text goes to checks it). Requires: `text` outlives the
  // writer.
  explicit RecordTextWriter(TextSink& text) : text_(&text) {}

  // Starts a block: writes its 34-byte header.
  void write_header(std::string_view title, char application_code, std::string_view file_name);
  // Appends text bytes to the open block (zero bytes included).
  void write_text(std::string_view bytes);
  // Ends the block with "&@".
  void write_end_mark();
  // Appends bytes that another writer wrote as whole blocks (or the first part of them), as they
  // stand: the size limit and the failure handling apply as to every write.
  void write_blocks(std::string_view bytes);

  std::FILE* file() const { return out_; }  // null for a writer into a string
  // Whether a write failed or was refused for the size limit.
  bool failed() const { return failed_; }
  // The bytes the file holds: the starting size and everything written since.
  std::uint64_t size() const { return size_; }

 private:
  void put(const char* bytes, std::size_t count);

  std::FILE* out_ = nullptr;
  TextSink* text_ = nullptr;  // the memory written instead of a file, or null
  std::function<void()> on_failure_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
  char last_text_byte_ = '\0';
};

}  // namespace palmdex
