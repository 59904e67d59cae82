// palmdex-cli search over a small index built by the extraction and the sort.
#include "cli/search_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <span>
#include <sstream>
#include <string>

#include "builder/build.h"
#include "builder/extract_words.h"
#include "builder/sort_buckets.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "tests/support/capture_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/test_index.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;

using test::fresh_dir;
using test::read_all;

struct Answer {
  int status;
  std::string out;
  std::string err;
};

Answer search(const fs::path& dir, std::string_view text, bool json, bool all = false) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_search_command(dir, text, SearchOptions{json, all}, out, err);
  return {status, out.str(), err.str()};
}

// Two records: an appointment whose text holds quotes, CR LF, a tab and u with diaeresis
// (code page 850 byte 81h), and a phone book entry. Words: ANNA, BERN, CALL, MULLER, ZURICH.
class SearchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_dir("search_" + test::current_test_name());
    test::NullLog log;
    File record_text = open_file(dir_ / kRecordTextFileName, "w+b");
    ASSERT_TRUE(record_text);
    RecordTextWriter writer(record_text.get());
    writer.write_header("Dentist", kAppointmentCode, "APPT.ADB");
    writer.write_text("Call \"M\x81ller\"\r\n\tZ\x81rich");
    writer.write_end_mark();
    writer.write_header("Anna", kPhoneBookCode, "ADDR.PDB");
    writer.write_text("Anna\nBern\n");
    writer.write_end_mark();
    const WrittenBuckets buckets =
        extract_words(log, record_text.get(), dir_, WordOptions{3, false});
    sort_buckets(log, dir_, dir_ / kWordIndexFileName, buckets);
  }

  fs::path dir_;
};

std::string padded(std::string_view word) {
  std::string field(word);
  field.resize(kWordSize, ' ');
  return field;
}

TEST_F(SearchCommandTest, JsonAnswer) {
  const Answer answer = search(dir_, "mul", true);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.err, "");
  EXPECT_EQ(
      answer.out,
      "{\"position\":3,\"last\":4,\"found\":true,\"words\":[\"\",\"" + padded("ANNA") + "\",\"" +
          padded("BERN") + "\",\"" + padded("CALL") + "\",\"" + padded("MULLER") + "\",\"" +
          padded("ZURICH") +
          "\",\"\",\"\",\"\"],\"title\":\"Dentist\",\"application\":\"Appointment\","
          "\"file\":\"APPT.ADB\","
          "\"excerpt\":\"Call \\\"***M\xC3\xBCller\\\"\\u000d\\u000a\\u0009Z\xC3\xBCrich\"}\n");
}

TEST_F(SearchCommandTest, PlainAnswer) {
  const Answer answer = search(dir_, "BER", false);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.out,
            "Position 1 of 0..4\n"
            "\n"
            "\n\n\n" +
                padded("ANNA") + "\n=> " + padded("BERN") + "\n" + padded("CALL") + "\n" +
                padded("MULLER") + "\n" + padded("ZURICH") +
                "\n"
                "\n"  // the ninth row, outside the index
                "\n"
                "Title: Anna\n"
                "Application: Phone book\n"
                "File: ADDR.PDB\n"
                "\n"
                "Anna\n***Bern\n"
                "\n");
}

TEST_F(SearchCommandTest, SaysWhenNoWordBeginsWithTheText) {
  // BERX matches nothing; the halving ends next to BERN.
  const Answer plain = search(dir_, "berx", false);
  EXPECT_EQ(plain.status, 0);
  EXPECT_TRUE(
      plain.out.starts_with("Position 1 of 0..4\n"
                            "No word begins with \"berx\"; the nearest word is BERN.\n\n"))
      << plain.out;
  const Answer json = search(dir_, "berx", true);
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"found\":false"), std::string::npos) << json.out;
  // A found text gets no such line; an accented one is folded first (M\x81 is u with diaeresis).
  for (const char* found : {"BER", "M\x81L", "m\x9Aller", ""}) {
    const Answer answer = search(dir_, found, false);
    EXPECT_EQ(answer.out.find("No word begins"), std::string::npos) << found << answer.out;
    EXPECT_NE(search(dir_, found, true).out.find("\"found\":true"), std::string::npos) << found;
  }
  EXPECT_NE(search(dir_, "m\x81l", false).out.find("\n=> " + padded("MULLER")), std::string::npos);
}

TEST_F(SearchCommandTest, AllListsEveryMatchingEntryInIndexOrder) {
  EXPECT_EQ(search(dir_, "", false, true).out,
            "ANNA\t\tPhone book\tADDR.PDB\tAnna\n"
            "BERN\t\tPhone book\tADDR.PDB\tAnna\n"
            "CALL\t\tAppointment\tAPPT.ADB\tDentist\n"
            "MULLER\t\tAppointment\tAPPT.ADB\tDentist\n"
            "ZURICH\t\tAppointment\tAPPT.ADB\tDentist\n");
  EXPECT_EQ(search(dir_, "z\x9A", true, true).out,
            "{\"position\":4,\"word\":\"ZURICH\",\"date\":null,\"application\":\"Appointment\","
            "\"file\":\"APPT.ADB\",\"title\":\"Dentist\"}\n");
  const Answer none = search(dir_, "q", false, true);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "No word begins with \"q\".\n");
}

// The entries of --all are printed as they are read: once the first line is out, an index cut
// short behind the reader's back ends the list early instead of having been read whole.
TEST(SearchCommand, AllStreamsWhatItReads) {
  const fs::path dir = fresh_dir("search_stream");
  constexpr int kEntries = 20000;
  {
    test::IndexBytes index;
    const std::uint32_t block = index.add_block("Many", kDatabaseCode, "MANY.GDB", "aaa");
    index.entries.assign(kEntries, test::make_entry("AAA", block, block + kBlockHeaderSize));
    test::write_index(dir, index);
  }
  // A stream that cuts the word index to nothing when the first line reaches it.
  struct CuttingBuffer : std::stringbuf {
    fs::path index;
    bool cut = false;
    int overflow(int c) override { return cut_once(), std::stringbuf::overflow(c); }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      cut_once();
      return std::stringbuf::xsputn(s, n);
    }
    void cut_once() {
      if (cut) return;
      cut = true;
      std::error_code error;
      fs::resize_file(index, 0, error);
    }
  } buffer;
  buffer.index = dir / kWordIndexFileName;
  std::ostream out(&buffer);
  std::ostringstream err;
  EXPECT_EQ(run_search_command(dir, "a", SearchOptions{false, true}, out, err), 0);
  if (fs::file_size(buffer.index) != 0) GTEST_SKIP() << "this host cannot cut a file that is open";
  const std::string text = buffer.str();
  const auto lines = std::count(text.begin(), text.end(), '\n');
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines, kEntries) << "the whole index was read before the first line was printed";
}

TEST_F(SearchCommandTest, EmptyTextSearchesAsTheBrowserDoes) {
  // "AAAAA" sorts before ANNA; a text longer than the edit control holds is cut to 18.
  EXPECT_EQ(search(dir_, "", true).out.substr(0, 15), "{\"position\":0,\"");
  EXPECT_EQ(search(dir_, "zurichzurichzurichzurich", true).out.substr(0, 15), "{\"position\":4,\"");
}

// An index of no entry: the message alone, with no position, word list or record lines; in
// JSON, not found, nothing listed and empty texts.
TEST_F(SearchCommandTest, EmptyIndexAnswersWithTheMessageAlone) {
  { File truncate = open_file(dir_ / kWordIndexFileName, "wb"); }
  const Answer plain = search(dir_, "anna", false);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "No word begins with \"anna\"; the index is empty.\n");
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(search(dir_, "anna", true).out,
            "{\"position\":0,\"last\":-1,\"found\":false,\"words\":[],"
            "\"title\":\"\",\"application\":\"\",\"file\":\"\",\"excerpt\":\"\"}\n");
}

// The sample databases, copied beside the settings and built by the whole driver with the date
// option on.
TEST(SearchCommand, SampleIndexIsSortedPointsAtItsWordsAndAnswersSearches) {
  const fs::path samples = fs::path(PALMDEX_SOURCE_DIR) / "examples" / "_dat";
  if (!fs::exists(samples / "APPT.ADB"))
    GTEST_SKIP() << "the sample databases are not in this tree";
  const fs::path dir = fresh_dir("search_samples");
  fs::copy(samples, dir / "_dat");
  test::write_all(
      dir / "palmdex.cfg",
      "_dat\\*.adb\r\n_dat\\*.pdb\r\n_dat\\*.ndb\r\n_dat\\*.gdb\r\n\r\n\r\n\r\n\r\n 3\r\n1\r\n");
  test::CaptureLog log;
  BuildOptions options;
  options.working_dir = dir;
  run_build(log, options);
  ASSERT_NE(log.text.find("\nReady "), std::string::npos) << log.text;

  const std::string text = read_all(dir / kRecordTextFileName);
  const std::string index = read_all(dir / kWordIndexFileName);
  ASSERT_EQ(index.size() % kEntrySize, 0u);
  ASSERT_GT(index.size(), 0u);
  int dated = 0;
  for (std::size_t at = 0; at < index.size(); at += kEntrySize) {
    const auto entry = decode_entry(std::span<const unsigned char, kEntrySize>(
        reinterpret_cast<const unsigned char*>(index.data() + at), kEntrySize));
    const std::string word(entry.word_view());
    if (at > 0) {
      EXPECT_LE(index.compare(at - kEntrySize, kWordSize, index, at, kWordSize), 0)
          << "unsorted at " << word;
    }
    ASSERT_LE(std::size_t{entry.block_offset} + kBlockHeaderSize, entry.word_offset);
    ASSERT_LT(entry.word_offset, text.size());
    const bool appointment = text[entry.block_offset + kApplicationCodeOffset] == kAppointmentCode;
    // The word stands at its offset (folded, in capitals); a dated word keeps 12 characters.
    const std::size_t kept = appointment ? 12 : kWordSize;
    for (std::size_t i = 0; i < kept && word[i] != ' '; ++i) {
      const auto c = fold_character(static_cast<unsigned char>(text[entry.word_offset + i]));
      ASSERT_EQ(static_cast<char>(std::toupper(c)), word[i]) << word;
    }
    if (appointment) {
      EXPECT_EQ(word.substr(12), text.substr(entry.block_offset + 14, 6)) << word;
      ++dated;
    }
  }
  EXPECT_GT(dated, 0);

  const Answer answer = search(dir, "zur", true);
  EXPECT_EQ(answer.status, 0);
  // The dated words of the appointment book carry their date in --all.
  const Answer dentist = search(dir, "dentist", false, true);
  EXPECT_NE(dentist.out.find("DENTIST\t950305\tAppointment\tAPPT.ADB\t"), std::string::npos)
      << dentist.out;
  EXPECT_NE(answer.out.find("\"" + padded("ZURICH") + "\",\""), std::string::npos) << answer.out;
  EXPECT_NE(answer.out.find("\"excerpt\":\""), std::string::npos);
  EXPECT_NE(answer.out.find("***Z\xC3\xBCrich"), std::string::npos) << answer.out;
}

TEST(SearchCommand, MissingFiles) {
  const fs::path dir = fresh_dir("search_missing");
  Answer answer = search(dir, "x", true);
  EXPECT_EQ(answer.status, 1);
  // The record text file is looked for first; the second line says how to build an index.
  EXPECT_TRUE(answer.err.starts_with("Database not found\npalmdex-cli: no index was built in " +
                                     dir.string() + "; build one with: palmdex-cli -C " +
                                     dir.string() + " --drive C=FOLDER build"))
      << answer.err;
  EXPECT_TRUE(answer.err.ends_with("build (FOLDER holds _dat\\ with the databases; see --help)\n"))
      << answer.err;
  EXPECT_EQ(answer.out, "");

  { File record_text = open_file(dir / kRecordTextFileName, "wb"); }
  answer = search(dir, "x", false);
  EXPECT_EQ(answer.status, 1);
  EXPECT_TRUE(answer.err.starts_with("Index not found\npalmdex-cli: no index was built in "))
      << answer.err;
  EXPECT_EQ(answer.out, "");
}

}  // namespace
}  // namespace palmdex
