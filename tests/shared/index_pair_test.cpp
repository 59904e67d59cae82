// Opening the pair of a folder whose last commit stopped half way: the reader first mends the
// pair as the build would, and then opens one build's pair.
#include "shared/index_pair.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
using test::read_all;
using test::write_all;

std::string read_whole(std::FILE* file) {
  std::string bytes;
  char buffer[256];
  std::rewind(file);
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, n);
  return bytes;
}

bool stands(const fs::path& path) { return standing_at(path) != Standing::nothing; }

class IndexPairTest : public ::testing::Test {
 protected:
  fs::path at(const char* name) const { return dir_.path() / name; }

  test::ScratchDir dir_{"index_pair_"};
};

// Each row is the folder as a commit leaves it when it stops at one of its steps (the previous
// pair was "old", the new one "new"), and the pair a reader must see.
TEST_F(IndexPairTest, AStoppedCommitIsMendedBeforeThePairIsOpened) {
  struct Case {
    const char* stopped;
    const char* word_index;             // at palmdex.ydb, or nullptr
    const char* temporary_word_index;   // at palmdex~.ydb, or nullptr
    const char* temporary_record_text;  // at palmdex~.xdb, or nullptr
    const char* record_text;            // at palmdex.xdb
    const char* seen;                   // the pair opened: "old" or "new"
  };
  const Case cases[] = {
      {"after parking the word index", nullptr, "new ydb", "new xdb", "old xdb", "old"},
      {"between the two renames", "new ydb", nullptr, "new xdb", "old xdb", "new"},
      {"before removing the parked index", "new ydb", nullptr, nullptr, "new xdb", "new"},
  };
  // Both where this version parks the word index and where earlier ones did.
  for (const char* parked : kParkedWordIndexNames)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.stopped) + ", parked as " + parked);
      for (const char* name :
           {kRecordTextFileName, kWordIndexFileName, kTemporaryRecordTextName,
            kTemporaryWordIndexName, kPreviousWordIndexName, kEarlierPreviousWordIndexName})
        fs::remove(at(name));
      write_all(at(parked), "old ydb");
      write_all(at(kRecordTextFileName), c.record_text);
      if (c.word_index != nullptr) write_all(at(kWordIndexFileName), c.word_index);
      if (c.temporary_word_index != nullptr)
        write_all(at(kTemporaryWordIndexName), c.temporary_word_index);
      if (c.temporary_record_text != nullptr)
        write_all(at(kTemporaryRecordTextName), c.temporary_record_text);

      const IndexPair pair = open_index_pair(dir_.path());
      ASSERT_EQ(pair.status, IndexPairStatus::opened);
      EXPECT_EQ(read_whole(pair.record_text.get()), std::string(c.seen) + " xdb");
      EXPECT_EQ(read_whole(pair.word_index.get()), std::string(c.seen) + " ydb");
      // The pair is whole on the disk too; the parked index is gone once it is not needed.
      EXPECT_EQ(read_all(at(kRecordTextFileName)), std::string(c.seen) + " xdb");
      EXPECT_EQ(read_all(at(kWordIndexFileName)), std::string(c.seen) + " ydb");
      EXPECT_FALSE(stands(at(parked)));
      if (std::string(c.seen) == "new") {
        EXPECT_FALSE(stands(at(kTemporaryRecordTextName)));
      }
    }
}

// A pair without a parked index is opened as it stands, and a parked index beside a build
// still writing its word index (nothing a commit leaves) is not touched.
TEST_F(IndexPairTest, NothingIsMendedWithoutAStoppedCommit) {
  write_all(at(kRecordTextFileName), "old xdb");
  write_all(at(kWordIndexFileName), "old ydb");
  write_all(at(kTemporaryRecordTextName), "new xdb");
  write_all(at(kTemporaryWordIndexName), "new ydb");
  IndexPair pair = open_index_pair(dir_.path());
  ASSERT_EQ(pair.status, IndexPairStatus::opened);
  EXPECT_EQ(read_whole(pair.word_index.get()), "old ydb");
  EXPECT_EQ(read_all(at(kTemporaryRecordTextName)), "new xdb");

  pair = IndexPair();
  write_all(at(kPreviousWordIndexName), "older ydb");
  pair = open_index_pair(dir_.path());
  ASSERT_EQ(pair.status, IndexPairStatus::opened);
  EXPECT_EQ(read_whole(pair.record_text.get()), "old xdb");
  EXPECT_EQ(read_whole(pair.word_index.get()), "old ydb");
  EXPECT_EQ(read_all(at(kPreviousWordIndexName)), "older ydb");
}

}  // namespace
}  // namespace palmdex
