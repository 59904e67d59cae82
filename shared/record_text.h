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

namespace palmdex {

inline constexpr char kRecordTextFileName[] = "palmdex.xdb";
inline constexpr std::size_t kBlockHeaderSize = 34;
inline constexpr std::size_t kTitleWidth = 20;
inline constexpr std::size_t kFileNameWidth = 13;
inline constexpr std::size_t kTitleOffset = 0;
inline constexpr std::size_t kApplicationCodeOffset = 20;
inline constexpr std::size_t kFileNameOffset = 21;
inline constexpr std::string_view kEndMark = "&@";
// The word index holds 32-bit offsets into the file: it may hold no byte beyond this offset.
inline constexpr std::uint64_t kMaxRecordTextSize = 0xFFFFFFFFu;

// Application codes written into block headers.
inline constexpr char kAppointmentCode = '0';
inline constexpr char kPhoneBookCode = '1';
inline constexpr char kNoteTakerCode = '2';
inline constexpr char kDatabaseCode = '3';

// A block header as the browsers read it: title and file name without their leading blanks.
struct BlockHeader {
  std::string title;  // at most 20 characters
  char application_code = ' ';
  std::string file_name;  // at most 13 characters
};

// The application name the Windows browser (and the console search) shows for a code:
// "Appointment", "Phone book", "Notetaker", "Database", or "" for any other byte.
std::string_view windows_application_name(char code);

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
