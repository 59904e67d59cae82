// The bucket files: their names and the cache of open buckets.
#include "builder/bucket_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/capture_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
using test::CaptureLog;
using test::fresh_dir;

TEST(BucketFiles, NamesAndRemoval) {
  EXPECT_EQ(bucket_file_name('A'), fs::path("A.ydb"));
  EXPECT_EQ(bucket_file_name('Z'), fs::path("Z.ydb"));
  const fs::path dir = fresh_dir("bucket_removal");
  for (const char* name : {"A.ydb", "Q.ydb", "Z.ydb", "AA.ydb", "palmdex.ydb"})
    test::write_all(dir / name, "x");
  // A directory with a valid bucket name shows that removal looks at the kind of entry, not only
  // at its name.
  fs::create_directory(dir / "M.ydb");
  remove_bucket_files(dir);
  EXPECT_FALSE(fs::exists(dir / "A.ydb"));
  EXPECT_FALSE(fs::exists(dir / "Q.ydb"));
  EXPECT_FALSE(fs::exists(dir / "Z.ydb"));
  EXPECT_TRUE(fs::exists(dir / "AA.ydb")) << "not a bucket name";
  EXPECT_TRUE(fs::exists(dir / "palmdex.ydb")) << "not a bucket name";
  EXPECT_TRUE(fs::is_directory(dir / "M.ydb")) << "a directory is left alone";
}

TEST(BucketCache, ReplacesTheLeastUsedSlotAndAppendsOnReopen) {
  const fs::path dir = fresh_dir("bucket_cache");
  CaptureLog log;
  BucketCache cache(log, dir);
  // Twelve letters fill the slots in order, A in slot 0 to L in slot 11, each with a use count of
  // 1.
  for (char letter = 'A'; letter <= 'L'; ++letter) cache.open_bucket(letter, "a+b");
  // Two more rounds lift B to L to 3, while A stays at 1 until the next call makes it 2, the
  // smallest count.
  for (int round = 0; round < 2; ++round)
    for (char letter = 'B'; letter <= 'L'; ++letter) cache.open_bucket(letter, "a+b");
  std::fputs("A1", cache.open_bucket('A', "a+b"));
  EXPECT_EQ(cache.slot_use_count(0), 2);
  EXPECT_EQ(cache.slot_use_count(1), 3);

  cache.open_bucket('M', "a+b");  // A has the smallest count
  EXPECT_EQ(cache.slot_letter(0), 'M');
  // The count restarts at 1 for the new letter; it does not carry on from A's 2.
  EXPECT_EQ(cache.slot_use_count(0), 1);
  std::FILE* again = cache.open_bucket('M', "a+b");
  EXPECT_EQ(again, cache.open_bucket('M', "a+b"));  // an open bucket is handed out, not reopened
  // M was opened once and then asked for twice more, so handing out an open bucket counts as a use
  // too.
  EXPECT_EQ(cache.slot_use_count(0), 3);
  for (char letter = 'B'; letter <= 'L'; ++letter) cache.open_bucket(letter, "a+b");
  cache.open_bucket('N', "a+b");  // M (3) is now below every other slot (4)
  EXPECT_EQ(cache.slot_letter(0), 'N');

  // A is opened again for appending: what it held before it was closed stays in front.
  std::fputs("A2", cache.open_bucket('A', "a+b"));
  // N came in with a count of 1 against 4 in the other slots, so slot 0 changes hands again.
  EXPECT_EQ(cache.slot_letter(0), 'A');
  cache.close_all();
  for (int slot = 0; slot < BucketCache::kSlotCount; ++slot) {
    EXPECT_EQ(cache.slot_letter(slot), BucketCache::kFreeSlot);
    EXPECT_EQ(cache.slot_use_count(slot), 0);
  }
  // The file is read only after close_all, since text still buffered in an open stream might not
  // have reached it.
  File a = open_file(dir / "A.ydb", "rb");
  char bytes[8] = {};
  // The buffer has room for 8 bytes, so a count of exactly 4 also shows that nothing else was
  // written.
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, a.get()), 4u);
  EXPECT_EQ(std::string(bytes, 4), "A1A2");
}

TEST(BucketCache, PartOrderAThroughLThenMThenA) {
  const fs::path dir = fresh_dir("bucket_cache_order");
  CaptureLog log;
  BucketCache cache(log, dir);
  for (char letter = 'A'; letter <= 'L'; ++letter) cache.open_bucket(letter, "a+b");
  cache.open_bucket('M', "a+b");
  // All twelve counts are 1 here, so this pins the tie rule: the lowest slot gives way.
  EXPECT_EQ(cache.slot_letter(0), 'M');
  EXPECT_EQ(cache.slot_use_count(0), 1);
  cache.open_bucket('A', "a+b");
  // M's count of 1 ties with B to L again, so slot 0 is reused and the others keep their letters.
  EXPECT_EQ(cache.slot_letter(0), 'A');
  EXPECT_EQ(cache.slot_use_count(0), 1);
  for (int slot = 1; slot < BucketCache::kSlotCount; ++slot)
    EXPECT_EQ(cache.slot_letter(slot), 'A' + slot);
}

TEST(BucketCache, BucketThatCannotBeOpenedIsBuildError1) {
  CaptureLog log;
  // Mode "a+b" creates a missing file but not a missing folder, so the open must fail.
  BucketCache cache(log, fs::current_path() / "no-such-dir");
  EXPECT_THROW(cache.open_bucket('A', "a+b"), BuildError);
  EXPECT_EQ(log.text, "\nError: Create file failed");
}

}  // namespace
}  // namespace palmdex
