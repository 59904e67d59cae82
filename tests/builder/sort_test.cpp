// Bucket sort: word order, equal words by word offset, bounded memory paths, bucket lifetime.
#include "builder/sort_buckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "builder/bucket_files.h"
#include "builder/entry_files.h"
#include "builder/extract_words.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "tests/support/capture_log.h"
#include "tests/support/test_files.h"
#include "tests/support/test_index.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
using test::read_all;

using test::CaptureLog;

IndexEntry entry(std::string_view word, std::uint32_t block_offset, std::uint32_t word_offset) {
  return test::make_entry(word, block_offset, word_offset);
}

std::string bytes_of(const std::vector<IndexEntry>& entries) {
  std::string bytes;
  for (const IndexEntry& e : entries) bytes += test::entry_bytes(e);
  return bytes;
}

std::vector<std::string> words_of(const std::string& index_bytes) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at + kEntrySize <= index_bytes.size(); at += kEntrySize) {
    std::string word = index_bytes.substr(at, kWordSize);
    word.erase(word.find_last_not_of(' ') + 1);
    words.push_back(word);
  }
  return words;
}

class SortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name =
        std::string("sort_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::current_path() / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    word_index_path_ = dir_ / "palmdex.yd~";
  }

  // Writes a bucket as the extraction would, and notes what it holds for the sort.
  void write_bucket(char letter, const std::string& bytes) {
    test::write_all(dir_ / bucket_file_name(letter), bytes);
    written_[static_cast<std::size_t>(letter - 'A')] = {};
    written_[static_cast<std::size_t>(letter - 'A')].add(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }

  std::string sorted(const SortLimits& limits = {}) {
    sort_buckets(log_, dir_, word_index_path_, written_, limits);
    return read_all(word_index_path_);
  }

  bool bucket_left() const {
    for (const auto& item : fs::directory_iterator(dir_)) {
      const std::string name = item.path().filename().string();
      if (name != "palmdex.yd~") return true;
    }
    return false;
  }

  fs::path dir_;
  CaptureLog log_;
  fs::path word_index_path_;
  WrittenBuckets written_{};
};

TEST_F(SortTest, NoBucketsGiveAnEmptyIndexAndEveryLetterInTheLog) {
  EXPECT_EQ(sorted(), "");
  EXPECT_TRUE(fs::exists(word_index_path_));
  EXPECT_EQ(log_.text, "\nSort index ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST_F(SortTest, BucketsAreSortedByWordAndAppendedInLetterOrder) {
  write_bucket('Z', bytes_of({entry("ZEBRA", 0, 40), entry("ZAPPED", 0, 50), entry("ZOO", 0, 60),
                              entry("ZEBRAS", 70, 110), entry("ZEBRA", 70, 120)}));
  write_bucket('A', bytes_of({entry("APPLE", 0, 34), entry("ABLE", 0, 45)}));
  const std::string index = sorted();
  EXPECT_EQ(words_of(index), (std::vector<std::string>{"ABLE", "APPLE", "ZAPPED", "ZEBRA", "ZEBRA",
                                                       "ZEBRAS", "ZOO"}));
  // The two ZEBRA entries by ascending word offset.
  EXPECT_EQ(index.substr(3 * kEntrySize, 2 * kEntrySize),
            bytes_of({entry("ZEBRA", 0, 40), entry("ZEBRA", 70, 120)}));
  EXPECT_FALSE(bucket_left());
}

TEST_F(SortTest, DatedWordsSortAfterTheUndatedWordAndByDate) {
  write_bucket('L', bytes_of({entry("LUNCH       950101", 0, 1), entry("LUNCH", 0, 2),
                              entry("LUNCH       940312", 0, 3), entry("LUNCHEON", 0, 4)}));
  EXPECT_EQ(words_of(sorted()), (std::vector<std::string>{"LUNCH", "LUNCH       940312",
                                                          "LUNCH       950101", "LUNCHEON"}));
}

// The sort reads exactly what the extraction wrote into each bucket: a bucket that cannot be
// opened, or holds anything else, is build error 1, never a letter without words or a shorter
// index. What can be seen before the sort begins (the file, its size) fails before the first
// letter; other bytes of the same size fail at their letter. Both ways of sorting a bucket, by
// counting and in runs, and any number of threads.
TEST_F(SortTest, BucketThatDoesNotHoldWhatWasWrittenIsBuildError1) {
  const std::string bucket = bytes_of(
      {entry("BETA", 0, 34), entry("BANANA", 0, 40), entry("BETA", 50, 84), entry("BOX", 50, 90)});
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    bool at_its_letter;
  };
  const std::vector<Case> cases = {
      {"removed", [](const fs::path& p) { fs::remove(p); }, false},
      {"a directory", [](const fs::path& p) { fs::remove(p), fs::create_directory(p); }, false},
      {"cut short by an entry",
       [&](const fs::path& p) { fs::resize_file(p, bucket.size() - kEntrySize); }, false},
      {"a byte longer", [&](const fs::path& p) { fs::resize_file(p, bucket.size() + 1); }, false},
      {"an entry longer",
       [&](const fs::path& p) { test::write_all(p, bucket + bytes_of({entry("BYTE", 0, 99)})); },
       false},
      {"an offset changed",
       [&](const fs::path& p) {
         std::string changed = bucket;
         changed[2 * kEntrySize + kWordSize] ^= 1;
         test::write_all(p, changed);
       },
       true},
      {"an entry replaced",
       [&](const fs::path& p) {
         test::write_all(p, bucket.substr(0, kEntrySize) + bytes_of({entry("BEAR", 0, 40)}) +
                                bucket.substr(2 * kEntrySize));
       },
       true},
  };
  const std::vector<std::pair<const char*, SortLimits>> paths = {
      {"counting", {}},
      {"counting, 4 threads", {.workers = 4}},
      {"runs", {.max_distinct_words = 1, .output_entries = 2}},
  };
  for (const Case& c : cases) {
    for (const auto& [path_name, limits] : paths) {
      SCOPED_TRACE(std::string(c.what) + ", " + path_name);
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      written_ = {};
      log_.text.clear();
      write_bucket('A', bytes_of({entry("APPLE", 0, 34)}));
      write_bucket('B', bucket);
      write_bucket('C', bytes_of({entry("CHERRY", 0, 34)}));
      c.damage(dir_ / bucket_file_name('B'));
      try {
        sorted(limits);
        ADD_FAILURE() << "no build error";
      } catch (const BuildError& error) {
        EXPECT_EQ(error.code(), BuildErrorCode::kCreateFileFailed);
      }
      EXPECT_EQ(log_.text, c.at_its_letter ? "\nSort index AB\nError: Create file failed"
                                           : "\nSort index \nError: Create file failed");
    }
  }
}

// A reader of a bucket yields no more than the entries the bucket was written with, pass after
// pass, whatever the file holds meanwhile, and a pass that finds other contents is build error 1:
// a bucket that grows or shrinks while it is sorted can neither make the sort write past what it
// measured nor pass for a sound one.
TEST_F(SortTest, ABucketReaderYieldsOnlyTheKnownEntriesPassAfterPass) {
  const std::string three =
      bytes_of({entry("KEY", 0, 34), entry("KIT", 0, 40), entry("KEY", 0, 50)});
  const std::string more = bytes_of({entry("KIWI", 0, 60), entry("KNOT", 0, 70)});
  BucketContents known;
  known.add(reinterpret_cast<const unsigned char*>(three.data()), three.size());
  const fs::path path = dir_ / bucket_file_name('K');
  // Items a pass yields, chunk by chunk, until it ends or fails; -1 after the items when it fails.
  auto pass = [&](EntryReader& reader) {
    std::vector<long> got;
    try {
      reader.rewind();
      for (std::size_t n = reader.next(); n > 0; n = reader.next())
        got.push_back(static_cast<long>(n));
    } catch (const BuildError& error) {
      EXPECT_EQ(error.code(), BuildErrorCode::kCreateFileFailed);
      got.push_back(-1);
    }
    return got;
  };
  test::write_all(path, three);
  File file = open_file(path, "rb");
  // Unbuffered, so that every pass reads the file as it stands (a buffer that still holds the
  // whole small file would serve the bytes measured before).
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  EntryReader reader(log_, file.get(), 2, known);
  EXPECT_EQ(pass(reader), (std::vector<long>{2, 1}));
  EXPECT_EQ(pass(reader), (std::vector<long>{2, 1}));  // again: the same

  test::write_all(path, three + more);  // grew after it was measured
  EXPECT_EQ(pass(reader), (std::vector<long>{2, 1, -1}));
  test::write_all(path, three.substr(0, 2 * kEntrySize));  // cut short
  EXPECT_EQ(pass(reader), (std::vector<long>{2, -1}));
  test::write_all(path, more + three.substr(0, kEntrySize));  // same size, other entries
  EXPECT_EQ(pass(reader), (std::vector<long>{2, 1, -1}));
  test::write_all(path, three);
  EXPECT_EQ(pass(reader), (std::vector<long>{2, 1}));
}

// Buckets sorted at the same time, each with a word table that grows several times, on
// threads that take the pages the others just gave back: the index is the same as in one thread
// (and ThreadSanitizer, which runs these tests too, sees each table touched by one thread).
TEST_F(SortTest, BucketsSortedAtTheSameTimeTakeThePagesOthersGaveBack) {
  std::vector<std::vector<IndexEntry>> buckets(12);
  std::uint32_t offset = 34;
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    const std::size_t words = 1500 + b * 700;
    for (std::size_t n = 0; n < words; ++n) {
      std::string word(1, static_cast<char>('A' + b));
      for (std::size_t v = n; word.size() < 6; v /= 26) word += static_cast<char>('A' + v % 26);
      buckets[b].push_back(entry(word, 0, offset += 7));
    }
  }
  std::string one_thread;
  for (int round = 0; round < 4; ++round) {
    for (std::size_t b = 0; b < buckets.size(); ++b)
      write_bucket(static_cast<char>('A' + b), bytes_of(buckets[b]));
    const std::string index = sorted({.workers = round == 0 ? 1u : 8u});
    if (round == 0) {
      one_thread = index;
    } else {
      EXPECT_TRUE(index == one_thread) << "round " << round;
    }
  }
}

// A word index larger than every browser reads is never written: refused before a bucket is
// opened (none of these exist), however the entries are spread over the letters.
TEST_F(SortTest, AnIndexBeyondTheLargestEntryCountIsBuildError1) {
  EXPECT_TRUE(index_size_allowed(kMaxIndexEntries));
  EXPECT_FALSE(index_size_allowed(kMaxIndexEntries + 1));
  // Every entry lies at an offset below 2^31, which a 32-bit long positions at.
  EXPECT_LE(kMaxIndexEntries * kEntrySize, std::uint64_t{0x7FFFFFFF});
  for (const std::uint64_t entries : {kMaxIndexEntries + 1, std::uint64_t{166140000}}) {
    written_ = {};
    log_.text.clear();
    written_[0].entries = entries / 2;
    written_[25].entries = entries - entries / 2;
    try {
      sorted();
      ADD_FAILURE() << "no build error for " << entries << " entries";
    } catch (const BuildError& error) {
      EXPECT_EQ(error.code(), BuildErrorCode::kCreateFileFailed);
    }
    EXPECT_EQ(log_.text, "\nSort index \nError: Create file failed");
  }
}

TEST_F(SortTest, WordIndexThatCannotBeCreatedIsBuildError1) {
  write_bucket('A', bytes_of({entry("APPLE", 0, 34)}));
  try {
    sort_buckets(log_, dir_, dir_ / "missing-dir" / "palmdex.yd~", written_);
    FAIL() << "no build error";
  } catch (const BuildError& error) {
    EXPECT_EQ(error.number(), 1);
  }
  EXPECT_EQ(log_.text, "\nSort index \nError: Create file failed");
}

// Every way of sorting a bucket (one buffer, passes per output range, partition files, sorted
// runs with a merge of more runs than one merge takes) writes the same bytes: entries by word,
// equal words by ascending word offset. So does every number of threads: one after the other, or
// several buckets at the same time, each into its place in the word index.
struct LimitCase {
  const char* name;
  SortLimits limits;
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class SortLimitsTest : public SortTest,
                       public ::testing::WithParamInterface<std::tuple<LimitCase, unsigned>> {};

TEST_P(SortLimitsTest, EverySortPathWritesTheSameIndex) {
  // Words with a skewed frequency, as in real text, some of them sharing long prefixes; each
  // bucket in word-offset order, as the extraction writes it.
  std::mt19937 random(7);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 400; ++i) {
    std::string word(1, static_cast<char>('A' + i % 3));
    for (int length = 1 + static_cast<int>(random() % 20); length > 0; --length)
      word += static_cast<char>('A' + random() % 4);
    vocabulary.push_back(word.substr(0, kWordSize));
  }
  std::vector<std::vector<IndexEntry>> buckets(3);
  std::uint32_t offset = 34;
  for (int i = 0; i < 6000; ++i) {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    const std::string& word =
        vocabulary[static_cast<std::size_t>(u * u * u * static_cast<double>(vocabulary.size()))];
    buckets[static_cast<std::size_t>(word[0] - 'A')].push_back(
        entry(word, offset / 1000 * 1000, offset));
    offset += 1 + static_cast<std::uint32_t>(random() % 9);
  }
  std::vector<IndexEntry> expected;
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    write_bucket(static_cast<char>('A' + b), bytes_of(buckets[b]));
    std::vector<IndexEntry> sorted_bucket = buckets[b];
    std::stable_sort(sorted_bucket.begin(), sorted_bucket.end(),
                     [](const IndexEntry& x, const IndexEntry& y) { return x.word < y.word; });
    expected.insert(expected.end(), sorted_bucket.begin(), sorted_bucket.end());
  }

  SortLimits limits = std::get<0>(GetParam()).limits;
  limits.workers = std::get<1>(GetParam());
  const std::string index = sorted(limits);
  EXPECT_TRUE(index == bytes_of(expected)) << "the index differs from the stable sort by word";
  EXPECT_FALSE(bucket_left()) << "a bucket or run file is left";
  EXPECT_EQ(log_.text, "\nSort index ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SortLimitsTest,
    ::testing::Combine(
        ::testing::Values(
            LimitCase{"OneBuffer", {}},
            LimitCase{"RangePasses", {.max_distinct_words = 1000, .output_entries = 400}},
            LimitCase{"PartitionFiles", {.max_distinct_words = 1000, .output_entries = 37}},
            // More partitions than one pass over the bucket writes.
            LimitCase{"SingleEntryPartitions", {.max_distinct_words = 1000, .output_entries = 1}},
            LimitCase{"OneRun", {.max_distinct_words = 10, .output_entries = 100000}},
            LimitCase{"MergedRuns", {.max_distinct_words = 10, .output_entries = 500}},
            LimitCase{"MergeInLevels", {.max_distinct_words = 10, .output_entries = 20}},
            // A budget too small for the slots of a whole bucket: passes over ranges of slots,
            // and with several threads sorts that wait for each other's memory.
            LimitCase{"SmallBudget", {.memory_bytes = 64 << 10}},
            // Word ids in a scratch file: the bucket's ids take more than half of what a sort
            // may plan with.
            LimitCase{"IdsInAFile", {.output_entries = 100, .memory_bytes = 8 << 10}}),
        ::testing::Values(1u, 3u, 8u)),
    [](const auto& param_info) {
      return std::string(std::get<0>(param_info.param).name) + "_" +
             std::to_string(std::get<1>(param_info.param)) + "Threads";
    });

// More distinct words than 16 bits number: the ids of the later words keep their high bits, in
// memory and in a scratch file, and the bucket still comes out by word, equal words by offset.
class ManyWordsTest : public SortTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ManyWordsTest, WordsBeyondTheFirst65536KeepTheirPlace) {
  constexpr std::uint32_t kWords = 65536 + 300;
  auto word = [](std::uint32_t n) {
    std::string w = "M";
    for (int i = 0; i < 4; ++i, n /= 26) w += static_cast<char>('A' + n % 26);
    return w;
  };
  // Each word once in ascending number, then the last words met again, so that ids above 65535
  // recur late in the bucket; word offsets ascend through the bucket.
  std::vector<IndexEntry> bucket;
  std::uint32_t offset = 34;
  for (std::uint32_t n = 0; n < kWords; ++n) bucket.push_back(entry(word(n), 0, offset += 5));
  for (std::uint32_t n = kWords; n-- > kWords - 1000;)
    bucket.push_back(entry(word(n), 0, offset += 5));
  write_bucket('M', bytes_of(bucket));
  std::stable_sort(bucket.begin(), bucket.end(),
                   [](const IndexEntry& x, const IndexEntry& y) { return x.word < y.word; });
  EXPECT_TRUE(sorted(GetParam().limits) == bytes_of(bucket)) << "the index differs";
  EXPECT_FALSE(bucket_left());
}

INSTANTIATE_TEST_SUITE_P(Ids, ManyWordsTest,
                         ::testing::Values(LimitCase{"InMemory", {}},
                                           LimitCase{"InAFile", {.memory_bytes = 256 << 10}},
                                           LimitCase{"Runs", {.max_distinct_words = 65536}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A bucket whose sort fails is reported at its letter, after the letters before it and before
// any after it, however many threads sort at the same time and whichever of them fails first.
class SortFailureTest : public SortTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SortFailureTest, TheFailureOfOneBucketIsLoggedAtItsLetter) {
  for (char letter = 'A'; letter <= 'F'; ++letter) {
    std::vector<IndexEntry> entries;
    for (std::uint32_t i = 0; i < 50; ++i)
      entries.push_back(entry(
          std::string(1, letter) + std::string(1, static_cast<char>('Z' - i % 7)), 0, 34 + i));
    write_bucket(letter, bytes_of(entries));
  }
  // C's entries are placed through partition files (ten ranges of five slots); a directory at
  // the name of the first keeps it from being created.
  fs::create_directories(dir_ / "palmdex-runC0.ydb");
  try {
    sorted({.max_distinct_words = 1000, .output_entries = 5, .workers = GetParam()});
    FAIL() << "no build error";
  } catch (const BuildError& error) {
    EXPECT_EQ(error.code(), BuildErrorCode::kCreateFileFailed);
  }
  EXPECT_EQ(log_.text, "\nSort index ABC\nError: Create file failed");
}

INSTANTIATE_TEST_SUITE_P(Threads, SortFailureTest, ::testing::Values(1u, 4u),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param) + "Threads";
                         });

TEST_F(SortTest, ExtractionAndSortOfARecordTextFile) {
  const std::string text = format_block_header("Fruit bowl", '3', "FRUIT.GDB") +
                           "cherry apple Banana apple&@" +
                           format_block_header("Other", '3', "FRUIT.GDB") +
                           "apple \x81"
                           "ber&@";
  ASSERT_EQ(text.find("cherry"), 34u);
  File record_text = open_file(dir_ / "palmdex.xd~", "w+b");
  std::fwrite(text.data(), 1, text.size(), record_text.get());
  written_ = extract_words(log_, record_text.get(), dir_, WordOptions{});
  const std::string index = sorted();

  EXPECT_EQ(words_of(index),
            (std::vector<std::string>{"APPLE", "APPLE", "APPLE", "BANANA", "CHERRY", "UBER"}));
  const std::uint32_t second = static_cast<std::uint32_t>(text.find("&@") + 2);
  EXPECT_EQ(index.substr(0, 3 * kEntrySize), bytes_of({entry("APPLE", 0, 41), entry("APPLE", 0, 54),
                                                       entry("APPLE", second, second + 34)}));
  record_text.reset();
  fs::remove(dir_ / "palmdex.xd~");
  EXPECT_FALSE(bucket_left());
}

}  // namespace
}  // namespace palmdex
