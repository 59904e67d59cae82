// palmdex-cli search over a small index built by the extraction and the sort.
#include "cli/search_command.h"

#include <gtest/gtest.h>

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

Answer search(const fs::path& dir, std::string_view text, bool json) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_search_command(dir, text, json, out, err);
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
    extract_words(log, record_text.get(), dir_, WordOptions{3, false});
    sort_buckets(log, dir_, dir_ / kWordIndexFileName);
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
  EXPECT_EQ(answer.out,
            "{\"position\":3,\"last\":4,\"words\":[\"\",\"" + padded("ANNA") + "\",\"" + padded("BERN") +
                "\",\"" + padded("CALL") + "\",\"" + padded("MULLER") + "\",\"" + padded("ZURICH") +
                "\",\"\",\"\",\"\"],\"title\":\"Dentist\",\"application\":\"Appointment\","
                "\"file\":\"APPT.ADB\","
                "\"excerpt\":\"Call \\\"***M\xC3\xBCller\\\"\\u000d\\u000a\\u0009Z\xC3\xBCrich\"}\n");
}

TEST_F(SearchCommandTest, PlainAnswer) {
  const Answer answer = search(dir_, "BER", false);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.out, "Position 1 of 0..4\n"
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

TEST_F(SearchCommandTest, EmptyTextSearchesAsTheBrowserDoes) {
  // "AAAAA" sorts before ANNA; a text longer than the edit control holds is cut to 18.
  EXPECT_EQ(search(dir_, "", true).out.substr(0, 15), "{\"position\":0,\"");
  EXPECT_EQ(search(dir_, "zurichzurichzurichzurich", true).out.substr(0, 15), "{\"position\":4,\"");
}

TEST_F(SearchCommandTest, EmptyIndexAnswersWithEmptyFields) {
  { File truncate = open_file(dir_ / kWordIndexFileName, "wb"); }
  EXPECT_EQ(search(dir_, "anna", true).out,
            "{\"position\":0,\"last\":-1,\"words\":[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],"
            "\"title\":\"\",\"application\":\"\",\"file\":\"\",\"excerpt\":\"\"}\n");
}

// The sample databases, copied beside the settings and built by the whole driver with the date
// option on.
TEST(SearchCommand, SampleIndexIsSortedPointsAtItsWordsAndAnswersSearches) {
  const fs::path samples = fs::path(PALMDEX_SOURCE_DIR) / "examples" / "_dat";
  if (!fs::exists(samples / "APPT.ADB")) GTEST_SKIP() << "the sample databases are not in this tree";
  const fs::path dir = fresh_dir("search_samples");
  fs::copy(samples, dir / "_dat");
  test::write_all(dir / "palmdex.cfg",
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
      EXPECT_LE(index.compare(at - kEntrySize, kWordSize, index, at, kWordSize), 0) << "unsorted at " << word;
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
  EXPECT_NE(answer.out.find("\"" + padded("ZURICH") + "\",\""), std::string::npos) << answer.out;
  EXPECT_NE(answer.out.find("\"excerpt\":\""), std::string::npos);
  EXPECT_NE(answer.out.find("***Z\xC3\xBCrich"), std::string::npos) << answer.out;
}

TEST(SearchCommand, MissingFiles) {
  const fs::path dir = fresh_dir("search_missing");
  Answer answer = search(dir, "x", true);
  EXPECT_EQ(answer.status, 1);
  EXPECT_EQ(answer.err, "Database not found\n");  // the record text file is looked for first
  EXPECT_EQ(answer.out, "");

  { File record_text = open_file(dir / kRecordTextFileName, "wb"); }
  answer = search(dir, "x", false);
  EXPECT_EQ(answer.status, 1);
  EXPECT_EQ(answer.err, "Index not found\n");
  EXPECT_EQ(answer.out, "");
}

}  // namespace
}  // namespace palmdex
