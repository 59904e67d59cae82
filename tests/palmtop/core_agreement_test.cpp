// The palmtop program's lookup over its core files (palmtop/core/lookup.h: one read per step of
// the halving) against the C++ face that the Windows browser and the console tool use (shared/
// lookup.h: positioned reads, the halving's last steps in one window), and the palmtop's C89
// settings reader against the shared C++ one: one table of cases through both, so that
// PALMDEX.COM finds and reads what the other programs find and read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "palmtop/core/lookup.h"
#include "palmtop/core/panes.h"
#include "palmtop/core/services.h"
#include "palmtop/core/settings.h"
#include "palmtop/core/stdio_files.h"
#include "palmtop/core/word_folding.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/lookup.h"
#include "shared/plain_file.h"
#include "shared/record_text.h"
#include "shared/settings.h"
#include "shared/word_folding.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/settings_lines.h"
#include "tests/support/test_files.h"

namespace palmdex {
namespace {

// Sorted words of a small index, some sharing prefixes, one of 18 letters; each points into one
// of three record blocks.
const std::vector<std::string> kWords = {
    "APPLE", "APPLES", "APPLY",  "APPOINTMENT", "BOARD",
    "HOUSE", "KEY",    "KEY",    "KEY",         "KEYBOARD",
    "KEYS",  "LATE",   "LONGER", "MULLER",      "NOTEBOOKCOMPUTERSX",
    "ZEBRA", "ZURICH"};

struct IndexFixture {
  test::ScratchDir dir{"core_agreement_"};
  std::string record_text;
  std::string word_index;

  // `entries` of kWords (all when negative); `tail` bytes of a cut entry behind them.
  explicit IndexFixture(int entries = -1, std::size_t tail = 0) {
    const std::vector<std::string> texts = {"The key is under the mat.\r\nKeyboard and keys.",
                                            "Apples to Muller in Zurich",
                                            std::string(260, 'x') + " late"};
    std::vector<std::uint32_t> blocks;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      blocks.push_back(static_cast<std::uint32_t>(record_text.size()));
      record_text += format_block_header("Title " + std::to_string(i), static_cast<char>('0' + i),
                                         "FILE" + std::to_string(i) + ".NDB");
      record_text += texts[i] + "&@";
    }
    const std::size_t count = entries < 0 ? kWords.size() : static_cast<std::size_t>(entries);
    for (std::size_t i = 0; i < count; ++i) {
      IndexEntry entry;
      entry.word.fill(' ');
      kWords[i].copy(entry.word.data(), kWordSize);
      entry.block_offset = blocks[i % blocks.size()];
      entry.word_offset =
          entry.block_offset + static_cast<std::uint32_t>(kBlockHeaderSize + i * 3 % 40);
      const auto bytes = encode_entry(entry);
      word_index.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    word_index.append(tail, 'Q');
    test::write_all(dir.path() / "palmdex.xdb", record_text);
    test::write_all(dir.path() / "palmdex.ydb", word_index);
  }
};

TEST(CoreAgreement, LookupFindsAndReadsAsTheSharedLookup) {
  struct Case {
    const char* what;
    int entries;
    std::size_t tail;
  };
  const Case indexes[] = {
      {"the whole index", -1, 0},
      {"one entry", 1, 0},
      {"empty", 0, 0},
      {"a cut entry behind the last", -1, 11},
      {"ten entries", 10, 0},
  };
  const std::vector<std::string> searches = {"AAAAA",
                                             "A",
                                             "APPL",
                                             "appl",
                                             "APPOINTMENTS",
                                             "K",
                                             "KEY",
                                             "KEYB",
                                             "KEYS ",
                                             "Z",
                                             "ZZZ",
                                             "0",
                                             "\x81",
                                             "NOTEBOOKCOMPUTERSX",
                                             "NOTEBOOKCOMPUTERSXY"};
  for (const Case& c : indexes) {
    SCOPED_TRACE(c.what);
    IndexFixture f(c.entries, c.tail);
    File ydb = open_file(f.dir.path() / "palmdex.ydb", "rb");
    File xdb = open_file(f.dir.path() / "palmdex.xdb", "rb");
    ASSERT_TRUE(ydb && xdb);
    // The core reads the same streams, as the emulated machine's hosts give them.
    palmtop_file* const core_ydb = pdx_file_of_stream(ydb.get());
    ::pdx_reader index_reader{};
    ::pdx_reader text_reader{};
    ::pdx_file_reader(&index_reader, core_ydb);
    ::pdx_file_reader(&text_reader, pdx_file_of_stream(xdb.get()));
    const EntryCount count = palmdex::count_entries(ydb.get());
    ASSERT_EQ(::pdx_count_entries(core_ydb), count.count);
    for (const std::string& text : searches) {
      SCOPED_TRACE(text);
      EXPECT_EQ(::pdx_prefix_search(&index_reader, text.c_str(), count.last_position, nullptr, 0),
                palmdex::prefix_search(ydb.get(), text, count.last_position));
    }
    // Every position and one on either side.
    for (std::int32_t p = -1; p <= count.count; ++p) {
      SCOPED_TRACE(p);
      char word[PALMDEX_WORD_SIZE + 1];
      const std::string expected_word = palmdex::read_word(ydb.get(), p);
      EXPECT_EQ(::pdx_read_word(&index_reader, p, word) != 0, !expected_word.empty());
      if (!expected_word.empty()) {
        EXPECT_EQ(std::string(word), expected_word);
      }
      char form[PALMDEX_WORD_SIZE];
      ::pdx_search_form(&index_reader, p, form);
      EXPECT_EQ(std::string(form), palmdex::search_form(ydb.get(), p));

      ::index_entry entry{};
      const std::optional<IndexEntry> expected = palmdex::read_entry(ydb.get(), p);
      ASSERT_EQ(::pdx_read_entry(&index_reader, p, &entry) != 0, expected.has_value());
      if (!expected) continue;
      EXPECT_EQ(entry.block_offset, expected->block_offset);
      EXPECT_EQ(entry.word_offset, expected->word_offset);
      ::block_header header{};
      const std::optional<BlockHeader> expected_header =
          palmdex::read_block_header(xdb.get(), expected->block_offset);
      ASSERT_EQ(::pdx_read_block_header(&text_reader, entry.block_offset, &header) != 0,
                expected_header.has_value());
      if (!expected_header) continue;
      EXPECT_EQ(std::string(header.title), expected_header->title);
      EXPECT_EQ(header.application_code, expected_header->application_code);
      EXPECT_EQ(std::string(header.file_name), expected_header->file_name);
    }
  }
}

#ifndef _WIN32
// A word index beyond the largest one the builder writes (a sparse file of 4.32 GB, the 166,140,000
// entries of a build that once ended "Ready") counts the same largest entry count in the
// palmtop's lookup and the shared one, and the palmtop reads every position counted: the last
// one too, which its 32-bit seek must reach.
TEST(CoreAgreement, TheLargestIndexCountsAlikeAndIsReadToItsLastEntry) {
  test::ScratchDir dir("core_agreement_");
  const std::filesystem::path path = dir.path() / "palmdex.ydb";
  test::write_all(path, "");
  std::filesystem::resize_file(path, std::uintmax_t{166140000} * kEntrySize);
  File ydb = open_file(path, "rb");
  ASSERT_TRUE(ydb);
  const EntryCount count = palmdex::count_entries(ydb.get());
  EXPECT_EQ(count.count, PALMDEX_MAX_ENTRY_COUNT);
  palmtop_file* const core_ydb = pdx_file_of_stream(ydb.get());
  EXPECT_EQ(::pdx_count_entries(core_ydb), count.count);
  ::pdx_reader index_reader{};
  ::pdx_file_reader(&index_reader, core_ydb);
  char word[PALMDEX_WORD_SIZE + 1];
  EXPECT_NE(::pdx_read_word(&index_reader, count.last_position, word), 0);
  ::index_entry entry{};
  EXPECT_NE(::pdx_read_entry(&index_reader, count.last_position, &entry), 0);
  EXPECT_LE(std::uint64_t{static_cast<std::uint32_t>(count.count)} * kEntrySize,
            std::uint64_t{0x7FFFFFFF});
}
#endif

// The core's settings reader reaches its file through the services: here those of a directory.
struct SettingsDirectory {
  std::filesystem::path dir;
  palmtop_services services{};

  explicit SettingsDirectory(const std::filesystem::path& d) : dir(d) {
    services.context = this;
    services.open_file = [](void* c, const char* name, const char* mode) -> palmtop_file* {
      return pdx_file_of_stream(
          palmdex::open_file(static_cast<SettingsDirectory*>(c)->dir / name, mode).release());
    };
    services.plain_file_exists = [](void* c, const char* name) -> int {
      return is_plain_file(static_cast<SettingsDirectory*>(c)->dir / name) ? 1 : 0;
    };
    services.save_file = [](void* c, const char* name, const char* bytes, unsigned length) {
      const std::string_view text(bytes, length);
      return save_whole_file(static_cast<SettingsDirectory*>(c)->dir / name, text) ==
                     FileSave::saved
                 ? SAVE_DONE
                 : SAVE_FAILED;
    };
  }
};

TEST(CoreAgreement, SettingsReadAndWrittenAsTheSharedSettings) {
  struct Case {
    const char* what;
    const char* bytes;  // nullptr: no settings file
  };
  static_assert(SETTINGS_READ_LIMIT == kSettingsReadLimit);
  // The readers stop at the same byte: here only the first byte of line 1 lies within it.
  const std::string past_limit = std::string(SETTINGS_READ_LIMIT - 3, 'a') + "\r\nbeyond\r\n";
  const Case cases[] = {
      {"no file", nullptr},
      {"a first line that reaches past the read limit", past_limit.c_str()},
      {"CR LF lines", "a:\\x\\*.adb\r\nb\r\n\r\n\r\nfive\r\n\r\n\r\n\r\n 4\r\n0\r\n"},
      {"LF lines and no last line end", "one\ntwo\nthree\nfour\n\n\n\n\n10\n1"},
      {"a lone CR and a CR at the end", "a\rb\r\nc\r\n\r\n\r\n\r\n\r\n\r\n 2\r\n1\r"},
      {"a line of 60 characters",
       "0123456789012345678901234567890123456789012345678901234567890\r\n"},
      {"bytes above 127", "\x81\xFF\xE1\r\n"},
      {"fewer than ten lines", "only\r\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir scratch("core_settings_");
    if (c.bytes != nullptr) test::write_all(scratch.path() / "palmdex.cfg", c.bytes);
    SettingsDirectory d(scratch.path());
    for (int line = 0; line <= 10; ++line) {
      for (const int kind : {0, 1, 2, 3, 4, 5, 6}) {
        char value[SETTING_MAX_LENGTH + 1];
        ::pdx_read_setting(&d.services, line, kind, value);
        EXPECT_EQ(std::string(value), test::read_setting(scratch.path(), line, kind))
            << "line " << line << ", kind " << kind;
      }
    }
  }
  // Written: the same bytes for the same fields, the minimum word length in all its forms.
  for (const char* min_length : {"3", " 4", "10", "11", "1", "-5", "", "7x", "+9"}) {
    SCOPED_TRACE(min_length);
    test::ScratchDir core_dir("core_write_");
    test::ScratchDir shared_dir("shared_write_");
    SettingsDirectory d(core_dir.path());
    const std::array<std::string, kPatternCount> patterns = {
        "c:\\_dat\\*.adb", "", "with\r\nbreak", std::string(45, 'p'), "e", "f", "g", "h"};
    const char* pattern_texts[PATTERN_COUNT];
    for (int i = 0; i < PATTERN_COUNT; ++i)
      pattern_texts[i] = patterns[static_cast<std::size_t>(i)].c_str();
    ::pdx_write_settings(&d.services, pattern_texts, min_length, 1);
    palmdex::write_settings(shared_dir.path(), Settings{patterns, min_length, "1"});
    EXPECT_EQ(test::read_all(core_dir.path() / "palmdex.cfg"),
              test::read_all(shared_dir.path() / "palmdex.cfg"));
  }
}

// The palmtop shows the Windows browser's names, but "Notetaker " with its blank and " " for a
// code that names no application; every byte is checked.
TEST(CoreAgreement, ApplicationNamesFollowTheWindowsOnes) {
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const std::string windows(windows_application_name(c));
    const std::string expected =
        windows.empty() ? " " : (c == kNoteTakerCode ? windows + " " : windows);
    EXPECT_EQ(::pdx_palmtop_application_name(c), expected) << code;
  }
}

// Both sides fold through the one table, each in its own code: every code alike, and a typed text
// of every code (mixed case included) searched as the same key.
TEST(CoreAgreement, FoldingAlikeForEveryCode) {
  std::string every_code;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<unsigned char>(code);
    EXPECT_EQ(::pdx_fold_character(c), fold_character(c)) << code;
    EXPECT_EQ(::pdx_is_folded_letter(c) != 0, is_folded_letter(c)) << code;
    if (code != 0) every_code.push_back(static_cast<char>(c));
  }
  std::string core_key(every_code.size() + 1, '\0');
  ::pdx_search_key(every_code.c_str(), core_key.data());
  core_key.resize(every_code.size());
  EXPECT_EQ(core_key, search_key(every_code));
}

}  // namespace
}  // namespace palmdex
