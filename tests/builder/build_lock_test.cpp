// One build at a time in a folder, and a build stopped on request: a second build waits for the
// first (or gives up, touching nothing), two builds started together both complete one after the
// other, and a stop asked for at any step leaves the previous pair and nothing else, or, once the
// commit has begun, the new pair.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builder/build.h"
#include "shared/build_lock.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/record_text.h"
#include "shared/settings.h"
#include "tests/support/capture_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tools/dbwriter/db_writer.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
namespace db = palmdex::dbwriter;

using test::read_all;
using test::write_all;

// A database of `records` records whose words begin with every letter, numbered by `seed` so
// that two corpora give different pairs.
db::Bytes lettered_database(int seed, int records) {
  db::DatabaseDescription description;
  description.kind = db::DbKind::general;
  description.fields = {db::field(db::kString, "Name"), db::field(db::kString, "Words")};
  for (int i = 0; i < records; ++i) {
    std::string words;
    for (char letter = 'a'; letter <= 'z'; ++letter)
      words += std::string(1, letter) + "word" + std::to_string(seed * 1000 + i) + " ";
    description.records.push_back(
        db::record({db::text("Record " + std::to_string(i)), db::text(words)}));
  }
  return db::write_database(description);
}

// Everything in a folder: each name with its content's size and hash (short in a failure).
std::map<std::string, std::string> folder_now(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string bytes = read_all(entry.path());
    files[entry.path().filename().string()] = std::to_string(bytes.size()) + " bytes, hash " +
                                              std::to_string(std::hash<std::string>{}(bytes));
  }
  return files;
}

// Another build's hold of the folder's build lock, taken and let go on a thread of its own (on
// Windows the lock belongs to the thread that took it, and one thread may take it twice).
class OtherBuild {
 public:
  explicit OtherBuild(const fs::path& dir)
      : thread_([this, dir] {
          bool busy = false;
          BuildLock lock = BuildLock::try_take(dir, busy);
          held_ = lock.held();
          taken_ = true;
          while (!let_go_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }) {
    while (!taken_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~OtherBuild() { let_go(); }

  bool held() const { return held_; }
  void let_go() {
    let_go_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> taken_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> let_go_{false};
  std::thread thread_;
};

// A folder with the pair of a build of three databases, rewritten then to hold other words, and
// the pair that the next build writes (made in a folder of its own).
class BuildLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_);
    options_.working_dir = work_;
    write_corpus(work_, 1);
    ASSERT_EQ(build(options_, log_), -1) << log_.text;
    previous_ = folder_now(work_);

    const fs::path other = scratch_.path() / "other";
    fs::create_directories(other);
    write_corpus(other, 2);
    BuildOptions other_options;
    other_options.working_dir = other;
    test::CaptureLog quiet;
    ASSERT_EQ(build(other_options, quiet), -1) << quiet.text;
    next_ = folder_now(other);
    write_corpus(work_, 2);
    inputs_ = folder_now(work_);
    for (const char* name : {kRecordTextFileName, kWordIndexFileName}) inputs_.erase(name);
  }

  static void write_corpus(const fs::path& dir, int seed) {
    write_settings(dir, Settings{{"one.gdb", "two.gdb", "three.gdb"}, "3", "1"});
    write_all(dir / "one.gdb", lettered_database(seed, 120));
    write_all(dir / "two.gdb", lettered_database(seed + 10, 80));
    write_all(dir / "three.gdb", lettered_database(seed + 20, 60));
  }

  // Runs a build; the build error's number, -1 when it completed, -2 when it was stopped, -3
  // when it gave up waiting for another build.
  static int build(const BuildOptions& options, test::CaptureLog& log) {
    try {
      const BuildSummary summary = run_build(log, options);
      return summary.other_build_running ? -3 : -1;
    } catch (const BuildError& e) {
      return e.number();
    } catch (const BuildStopped&) {
      return -2;
    }
  }

  test::ScratchDir scratch_{"build_lock_"};
  fs::path work_ = scratch_.path() / "work";
  BuildOptions options_;
  test::CaptureLog log_;
  std::map<std::string, std::string> previous_;  // the folder after the first build
  std::map<std::string, std::string> next_;      // what the next build leaves
  std::map<std::string, std::string> inputs_;    // the folder's settings and databases now
};

// While another build holds the folder, a build that may not wait gives up at once and one that
// waits a little gives up after that: neither logs, writes or removes anything.
TEST_F(BuildLockTest, ABuildThatMayNotWaitTouchesNothing) {
  OtherBuild other(work_);
  ASSERT_TRUE(other.held());
  const std::map<std::string, std::string> before = folder_now(work_);
  for (const auto wait : {std::chrono::milliseconds(0), std::chrono::milliseconds(60)}) {
    options_.wait_for_other_build = wait;
    int told = 0;
    options_.waiting_for_other_build = [&told] { ++told; };
    test::CaptureLog log;
    EXPECT_EQ(build(options_, log), -3) << wait.count();
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(told, wait.count() == 0 ? 0 : 1);
    EXPECT_EQ(folder_now(work_), before);
  }
  other.let_go();
  EXPECT_EQ(build(options_, log_), -1) << log_.text;
  EXPECT_EQ(folder_now(work_), next_);
}

// A build that waits says so once, changes nothing while it waits, and runs when the other
// build lets go; a stop asked for while it waits ends the wait, touching nothing.
TEST_F(BuildLockTest, ASecondBuildWaitsForTheFirst) {
  auto other = std::make_unique<OtherBuild>(work_);
  ASSERT_TRUE(other->held());
  const std::map<std::string, std::string> before = folder_now(work_);
  std::atomic<int> told{0};
  options_.waiting_for_other_build = [&told] { ++told; };
  int result = 0;
  std::thread second([&] { result = build(options_, log_); });
  while (told == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(folder_now(work_), before);
  other->let_go();
  second.join();
  EXPECT_EQ(result, -1) << log_.text;
  EXPECT_EQ(told.load(), 1);
  EXPECT_EQ(folder_now(work_), next_);

  other = std::make_unique<OtherBuild>(work_);
  ASSERT_TRUE(other->held());
  std::atomic<bool> stop{false};
  options_.stop = &stop;
  told = 0;
  test::CaptureLog log;
  std::thread stopped([&] { result = build(options_, log); });
  while (told == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  stopped.join();
  other->let_go();
  EXPECT_EQ(result, -2);
  EXPECT_EQ(log.text, "");
  EXPECT_EQ(folder_now(work_), next_);
}

// Builds started together in one folder, on one thread each as two programs would, run one
// after the other: every one completes and the folder holds one whole pair and nothing else.
TEST_F(BuildLockTest, BuildsStartedTogetherRunOneAfterTheOther) {
  for (int round = 0; round < 4; ++round) {
    std::vector<test::CaptureLog> logs(3);
    std::vector<int> results(logs.size(), 0);
    std::vector<std::thread> builds;
    for (std::size_t i = 0; i < logs.size(); ++i)
      builds.emplace_back([&, i] { results[i] = build(options_, logs[i]); });
    for (std::thread& thread : builds) thread.join();
    for (std::size_t i = 0; i < logs.size(); ++i)
      EXPECT_EQ(results[i], -1) << "round " << round << ": " << logs[i].text;
    EXPECT_EQ(folder_now(work_), next_) << "round " << round;
  }
}

// A log that asks the build to stop once it is given `at`.
class StopAtLog : public test::CaptureLog {
 public:
  StopAtLog(std::string at, std::atomic<bool>& stop) : at_(std::move(at)), stop_(stop) {}
  void append(std::string_view oem_text) override {
    test::CaptureLog::append(oem_text);
    if (oem_text == at_) stop_ = true;
  }

 private:
  std::string at_;
  std::atomic<bool>& stop_;
};

// A stop at any step before the commit ends the build with BuildStopped: the previous pair
// stays, no temporary, run or bucket file is left, and no error is logged. On one thread and on
// several.
TEST_F(BuildLockTest, AStopBeforeTheCommitLeavesThePreviousPair) {
  const std::string moments[] = {"\nScan ", "two.gdb", "\nGenerate index ", "\nSort index ", "M"};
  for (const unsigned threads : {1u, 4u}) {
    for (const std::string& at : moments) {
      std::atomic<bool> stop{false};
      StopAtLog log(at, stop);
      options_.stop = &stop;
      options_.threads = threads;
      EXPECT_EQ(build(options_, log), -2) << at << " on " << threads << ": " << log.text;
      EXPECT_TRUE(stop.load()) << at;
      EXPECT_EQ(log.text.find("Error"), std::string::npos) << log.text;
      std::map<std::string, std::string> expected = previous_;
      for (const auto& [name, bytes] : inputs_) expected[name] = bytes;
      EXPECT_EQ(folder_now(work_), expected) << at << " on " << threads;
    }
  }
}

// Once the commit has begun a stop no longer stops the build: the new pair goes into place whole.
TEST_F(BuildLockTest, AStopDuringTheCommitLetsItFinish) {
  std::atomic<bool> stop{false};
  options_.stop = &stop;
  options_.between_renames = [&stop] { stop = true; };
  EXPECT_EQ(build(options_, log_), -1) << log_.text;
  EXPECT_TRUE(log_.text.ends_with("\nReady ")) << log_.text;
  EXPECT_EQ(folder_now(work_), next_);
}

// A browser holding the pair open: where that keeps the pair from being replaced (Windows) the
// build ends before its scan, the log's last line naming the file and what to do, and the
// folder is as it was; elsewhere the pair is replaced under the browser.
TEST_F(BuildLockTest, APairHeldOpenIsFoundBeforeTheScan) {
  const IndexPair browsing = open_index_pair(work_);
  ASSERT_EQ(browsing.status, IndexPairStatus::opened);
  test::CaptureLog log;
  std::map<std::string, std::string> expected = previous_;
  for (const auto& [name, bytes] : inputs_) expected[name] = bytes;
#ifdef _WIN32
  EXPECT_EQ(build(options_, log), 1);
  EXPECT_TRUE(
      log.text.ends_with("\nError: Create file failed\npalmdex.xdb is in use by another "
                         "program (an index browser?): close it and build again"))
      << log.text;
  EXPECT_EQ(log.text.find("Scan"), std::string::npos) << log.text;
  EXPECT_EQ(folder_now(work_), expected);
#else
  EXPECT_EQ(build(options_, log), -1) << log.text;
  EXPECT_EQ(folder_now(work_), next_);
#endif
}

}  // namespace
}  // namespace palmdex
