// The build against what a working folder may hold besides its files: links and FIFOs at the
// temporary names, directories at the index names, leftovers of killed builds and of a commit
// stopped half way, a disk that fills up, a record text file that would pass 4 GiB, and searches
// that run while the index is rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "builder/build.h"
#include "builder/db_file.h"
#include "shared/browser_view.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/lookup.h"
#include "shared/record_text.h"
#include "shared/settings.h"
#include "tests/support/capture_log.h"
#include "tests/support/deadline.h"
#include "tests/support/sample_databases.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tools/dbwriter/db_writer.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace palmdex {
namespace {

namespace fs = std::filesystem;
namespace db = palmdex::dbwriter;

using test::read_all;
using test::write_all;

bool is_file(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() == fs::file_type::regular;
}

bool stands(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

// A folder with the pair of a build of "Previous words", and good.gdb rewritten to hold
// "Replacement words" for the next build. `replacement_` is the pair that next build writes,
// made beforehand in a folder of its own.
class HostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.working_dir = work_;
    fs::create_directories(work_);
    test::write_one_record_database(work("good.gdb"), db::DbKind::general, "Previous words");
    write_settings(work_, Settings{{"good.gdb"}, "3", "1"});
    ASSERT_EQ(build(), -1) << log_.text;
    previous_ = {read_all(work(kRecordTextFileName)), read_all(work(kWordIndexFileName))};

    const fs::path other = scratch_.path() / "other";
    fs::create_directories(other);
    test::write_one_record_database(other / "good.gdb", db::DbKind::general, "Replacement words");
    write_settings(other, Settings{{"good.gdb"}, "3", "1"});
    BuildOptions other_options;
    other_options.working_dir = other;
    test::NullLog quiet;
    run_build(quiet, other_options);
    replacement_ = {read_all(other / kRecordTextFileName), read_all(other / kWordIndexFileName)};
    test::write_one_record_database(work("good.gdb"), db::DbKind::general, "Replacement words");
  }

  fs::path work(std::string_view name) const { return work_ / name; }

  // Runs a build and returns the build error's number, or -1 when it completed.
  int build() {
    log_ = test::CaptureLog();
    try {
      run_build(log_, options_);
    } catch (const BuildError& e) {
      return e.number();
    }
    return -1;
  }

  struct Pair {
    std::string record_text;
    std::string word_index;
    bool operator==(const Pair&) const = default;
  };

  Pair pair_now() const {
    return {read_all(work(kRecordTextFileName)), read_all(work(kWordIndexFileName))};
  }

  // No name a build writes under stands in the folder.
  void expect_no_leftovers() const {
    for (const char* name : {kTemporaryRecordTextName, kTemporaryWordIndexName,
                             kPreviousWordIndexName, "palmdex-run0.ydb", "palmdex-run1.ydb"}) {
      EXPECT_FALSE(stands(work(name))) << name;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      EXPECT_FALSE(stands(work(std::string(1, letter) + ".ydb"))) << letter;
  }

  test::ScratchDir scratch_{"hostile_"};
  fs::path work_ = scratch_.path() / "work";
  BuildOptions options_;
  test::CaptureLog log_;
  Pair previous_;
  Pair replacement_;
};

#ifndef _WIN32
// A link at a temporary name is never written through (the file it points to stays as it is),
// and a FIFO there is never waited on: each is removed and the build goes on as usual.
TEST_F(HostileFilesTest, StrangersAtTemporaryNamesAreRemovedNeverFollowed) {
  const char* names[] = {kTemporaryRecordTextName, kTemporaryWordIndexName, kPreviousWordIndexName,
                         "R.ydb" /* the bucket of REPLACEMENT */, "palmdex-run0.ydb"};
  const fs::path victim = scratch_.path() / "victim.txt";
  for (const char* name : names) {
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " as a link"));
      write_all(victim, "the user's own file");
      if (fifo) {
        ASSERT_EQ(::mkfifo(work(name).c_str(), 0600), 0);
      } else {
        fs::create_symlink(victim, work(name));
      }
      const int result =
          test::within_seconds(20, std::string("a build over ") + name, [&] { return build(); });
      EXPECT_EQ(result, -1) << log_.text;
      EXPECT_EQ(read_all(victim), "the user's own file");
      EXPECT_TRUE(is_file(work(kRecordTextFileName)));
      EXPECT_TRUE(is_file(work(kWordIndexFileName)));
      EXPECT_EQ(pair_now(), replacement_);
      expect_no_leftovers();
    }
  }
}

// A database file that turned into a FIFO after the folder was listed is error 0 at once.
TEST_F(HostileFilesTest, ADatabaseThatIsAFifoIsError0WithoutWaiting) {
  ASSERT_EQ(::mkfifo(work("pipe.gdb").c_str(), 0600), 0);
  test::CaptureLog log;
  const int number = test::within_seconds(20, "db_open over a FIFO", [&] {
    try {
      db_open(log, work("pipe.gdb"));
    } catch (const BuildError& e) {
      return e.number();
    }
    return -1;
  });
  EXPECT_EQ(number, 0);
  EXPECT_EQ(log.text, "\nError: Open file failed");
}
#endif

// Anything but a file at palmdex.xdb or palmdex.ydb is build error 1 before anything is
// replaced; the user's directory stays where it was, with what it holds.
TEST_F(HostileFilesTest, ADirectoryInTheWayOfTheCommitIsError1AndStaysUntouched) {
  for (const char* name : {kWordIndexFileName, kRecordTextFileName}) {
    SCOPED_TRACE(name);
    const std::string kept = read_all(work(name));
    fs::remove(work(name));
    write_all(work(name) / "mine.txt", "mine");
    EXPECT_EQ(build(), 1);
    EXPECT_TRUE(log_.text.ends_with("\nError: Create file failed")) << log_.text;
    EXPECT_EQ(read_all(work(name) / "mine.txt"), "mine");
    const bool word_index = std::string_view(name) == kWordIndexFileName;
    EXPECT_EQ(read_all(work(word_index ? kRecordTextFileName : kWordIndexFileName)),
              word_index ? previous_.record_text : previous_.word_index);
    expect_no_leftovers();
    fs::remove_all(work(name));
    write_all(work(name), kept);
  }
}

// Every name a killed build can leave is removed by the next build, whether it uses it or not;
// names that are not the build's own stay.
TEST_F(HostileFilesTest, LeftoversOfKilledBuildsAreRemoved) {
  for (const char* name : {kTemporaryRecordTextName, kTemporaryWordIndexName, "palmdex-run0.ydb",
                           "palmdex-run7.ydb", "palmdex-run123.ydb", "Q.ydb", "Z.ydb"}) {
    write_all(work(name), "left by a killed build");
  }
  write_all(work("palmdex-runner.ydb"), "not ours");
  write_all(work("notes.ydb"), "not ours");
  ASSERT_EQ(build(), -1) << log_.text;
  EXPECT_EQ(pair_now(), replacement_);
  EXPECT_TRUE(is_file(work(kRecordTextFileName)) && is_file(work(kWordIndexFileName)));
  expect_no_leftovers();
  for (const char* name : {"palmdex-run7.ydb", "palmdex-run123.ydb"})
    EXPECT_FALSE(stands(work(name))) << name;
  EXPECT_EQ(read_all(work("palmdex-runner.ydb")), "not ours");
  EXPECT_EQ(read_all(work("notes.ydb")), "not ours");
}

// A commit stopped half way leaves the previous word index parked. The next build makes the pair
// whole again before anything else, so that even when that build fails the folder holds one
// build's pair: the previous one when the new word index never took its place, the new one when
// it did.
TEST_F(HostileFilesTest, ACommitStoppedHalfWayIsMadeWholeByTheNextBuild) {
  write_all(work("bad.gdb"), std::string("hcD\x01 and then some bytes", 24));
  write_settings(work_, Settings{{"good.gdb", "bad.gdb"}, "3", "1"});

  // Stopped after parking the word index.
  fs::rename(work(kWordIndexFileName), work(kPreviousWordIndexName));
  write_all(work(kTemporaryWordIndexName), replacement_.word_index);
  write_all(work(kTemporaryRecordTextName), replacement_.record_text);
  EXPECT_EQ(build(), 4) << log_.text;
  EXPECT_EQ(pair_now(), previous_);
  expect_no_leftovers();

  // Stopped between the two renames.
  fs::rename(work(kWordIndexFileName), work(kPreviousWordIndexName));
  write_all(work(kWordIndexFileName), replacement_.word_index);
  write_all(work(kTemporaryRecordTextName), replacement_.record_text);
  EXPECT_EQ(build(), 4) << log_.text;
  EXPECT_EQ(pair_now(), replacement_);
  expect_no_leftovers();
}

#ifndef _WIN32
// A 60 KB note named by 300 records exports 18 MB. Once a write fails (here the file size limit
// of the process, as a full disk would) the build stops at once, keeps the previous pair and
// leaves nothing behind.
TEST_F(HostileFilesTest, AFailedWriteEndsTheBuildAtOnce) {
  db::DatabaseDescription description;
  description.kind = db::DbKind::general;
  description.fields = {db::field(db::kString, "Name"), db::field(db::kNote, "Note")};
  for (int i = 0; i < 300; ++i) {
    description.records.push_back(db::record(
        {db::text("Runaway"), i == 0 ? db::note(std::string(60000, 'n')) : db::note_number(0)}));
  }
  write_all(work("runaway.gdb"), db::write_database(description));
  write_settings(work_, Settings{{"runaway.gdb"}, "3", "1"});

  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limited = before;
  limited.rlim_cur = 2 << 20;
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int result = build();
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result, 1);
  EXPECT_TRUE(log_.text.ends_with("\nError: Create file failed")) << log_.text;
  EXPECT_EQ(log_.text.find("Generate index"), std::string::npos)
      << "the build went on after the failed write";
  EXPECT_EQ(pair_now(), previous_);
  expect_no_leftovers();
}
#endif

// Offsets into the record text file are 32-bit: a build whose record text would pass
// 4 GiB - 1 bytes is build error 1 and keeps the previous pair. The limit is met by counting
// the file as already holding nearly 4 GiB.
TEST_F(HostileFilesTest, ARecordTextFileMayNotPass4GiB) {
  const std::uint64_t size = replacement_.record_text.size();
  options_.record_text_size_before = kMaxRecordTextSize - size + 1;
  EXPECT_EQ(build(), 1);
  EXPECT_TRUE(log_.text.ends_with("\nScan good.gdb . \nError: Create file failed")) << log_.text;
  EXPECT_EQ(pair_now(), previous_);
  expect_no_leftovers();

  options_.record_text_size_before = kMaxRecordTextSize - size;  // exactly to the limit
  EXPECT_EQ(build(), -1) << log_.text;
  EXPECT_EQ(pair_now(), replacement_);
}

// One of two corpora of 40 records each: every record holds two words of its own, and the two
// corpora's records differ in length, so that a word index of one points into the other's text
// at places where its words do not stand.
dbwriter::Bytes corpus(bool second) {
  db::DatabaseDescription description;
  description.kind = db::DbKind::general;
  description.fields = {db::field(db::kString, "Name")};
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    const std::string text =
        second
            ? "zebra" + n + " " + std::string(static_cast<std::size_t>(i % 7), '.') + " mango" + n
            : "apple" + n + " kiwi" + n;
    description.records.push_back(db::record({db::text(text)}));
  }
  return db::write_database(description);
}

// Searches started at any moment of a rebuild see one build's pair: the excerpt of every answer
// holds the answer's word (right behind the marker, or at its start). The commit pauses between its
// two renames, where a search that opened the pair unguarded would see a mixed pair.
TEST_F(HostileFilesTest, SearchesDuringRebuildsSeeOneBuildsPair) {
  constexpr int kRebuilds = 20;
  constexpr int kSearches = 1000;
  write_settings(work_, Settings{{"corpus.gdb"}, "3", "1"});
  write_all(work("corpus.gdb"), corpus(false));
  ASSERT_EQ(build(), -1) << log_.text;
  options_.between_renames = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };

  std::atomic<bool> rebuilding{true};
  std::atomic<int> searches{0};
  std::atomic<int> mixed{0};
  std::mutex first_fault_lock;
  std::string first_fault;
  std::thread searcher([&] {
    const char* typed[] = {"apple1", "kiwi2", "zebra3", "mango4", "APPLE39", "ZEBRA25"};
    for (int i = 0; rebuilding || i < kSearches; ++i) {
      IndexPair pair = open_index_pair(work_);
      std::string fault;
      if (pair.status != IndexPairStatus::opened) {
        fault = "no pair";
      } else {
        const IndexFiles files{pair.word_index.get(), pair.record_text.get()};
        const EntryCount count = count_entries(files.word_index);
        const BrowserView view = answer_search(files, typed[i % 6], count.last_position);
        std::string word = read_word(files.word_index, view.position);
        word.erase(word.find_last_not_of(' ') + 1);
        std::string excerpt = view.excerpt;
        for (char& c : excerpt) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The marker stands in front of the word unless the excerpt starts with it.
        if (word.empty() ||
            (excerpt.find("***" + word) == std::string::npos && !excerpt.starts_with(word)))
          fault = "the word " + word + " and the excerpt \"" + view.excerpt + "\"";
      }
      ++searches;
      if (!fault.empty()) {
        ++mixed;
        const std::lock_guard<std::mutex> hold(first_fault_lock);
        if (first_fault.empty()) first_fault = fault;
      }
    }
  });
  int rebuilds = 0;
  int failed = 0;
  for (; rebuilds < kRebuilds || searches < kSearches; ++rebuilds) {
    write_all(work("corpus.gdb"), corpus(rebuilds % 2 == 0));
    if (build() != -1) ++failed;
  }
  rebuilding = false;
  searcher.join();
  EXPECT_EQ(failed, 0) << log_.text;
  EXPECT_GE(rebuilds, kRebuilds);
  EXPECT_GE(searches.load(), kSearches);
  EXPECT_EQ(mixed.load(), 0) << "of " << searches.load() << " searches during " << rebuilds
                             << " rebuilds; the first: " << first_fault;
}

}  // namespace
}  // namespace palmdex
