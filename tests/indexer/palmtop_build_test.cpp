// The palmtop's build (pdx_run_build) where the differential test cannot take it: the repair of
// a commit that stopped half way under the palmtop's 8.3 names, a stop at every step, a failed
// directory search and a full card. The services are the native host's, with faults put in
// between.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "palmtop/core/stdio_files.h"
#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/build_files.h"
#include "palmtop/indexer/native/native_host.h"
#include "palmtop/indexer/run_build.h"
#include "shared/file_layouts.h"
#include "tests/support/sample_databases.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;

// The native host's services with faults between them and the build.
struct Faults {
  const pdx_indexer_services* inner = nullptr;
  std::string failing_search;        // a pattern whose search fails
  std::set<std::string> full_names;  // files created on a full card: every write fails
  long stop_after_logs = -1;         // the stop is asked for after this many log pieces
  long logs = 0;
  std::vector<std::string> pieces;  // the log, piece by piece

  pdx_indexer_services table() {
    pdx_indexer_services s = *inner;
    s.context = this;
    s.open_file = [](void* c, const char* path, int how) -> palmtop_file* {
      Faults& f = *static_cast<Faults*>(c);
      if (how == PDX_OPEN_NEW && f.full_names.count(path) != 0) {
        palmtop_file* made = f.inner->open_file(f.inner->context, path, how);
        if (made == nullptr) return nullptr;
        pdx_file_close(made);
        return pdx_file_of_stream(std::fopen("/dev/full", "w+b"));
      }
      return f.inner->open_file(f.inner->context, path, how);
    };
    s.remove_file = [](void* c, const char* path) {
      Faults& f = *static_cast<Faults*>(c);
      return f.inner->remove_file(f.inner->context, path);
    };
    s.rename_file = [](void* c, const char* from, const char* to) {
      Faults& f = *static_cast<Faults*>(c);
      return f.inner->rename_file(f.inner->context, from, to);
    };
    s.plain_file_exists = [](void* c, const char* path) {
      Faults& f = *static_cast<Faults*>(c);
      return f.inner->plain_file_exists(f.inner->context, path);
    };
    s.find_first = [](void* c, const char* pattern, char* name) {
      Faults& f = *static_cast<Faults*>(c);
      if (pattern == f.failing_search) return PDX_SEARCH_FAILED;
      return f.inner->find_first(f.inner->context, pattern, name);
    };
    s.find_next = [](void* c, char* name) {
      Faults& f = *static_cast<Faults*>(c);
      return f.inner->find_next(f.inner->context, name);
    };
    s.alloc_block = [](void* c, unsigned bytes) {
      Faults& f = *static_cast<Faults*>(c);
      return f.inner->alloc_block(f.inner->context, bytes);
    };
    s.free_block = [](void* c, pdx_block* block) {
      Faults& f = *static_cast<Faults*>(c);
      f.inner->free_block(f.inner->context, block);
    };
    s.write_log = [](void* c, const char* text, unsigned length) {
      Faults& f = *static_cast<Faults*>(c);
      ++f.logs;
      f.pieces.emplace_back(text, length);
    };
    s.read_clock = [](void* c, int* h, int* m, int* sec, int* hs) {
      Faults& f = *static_cast<Faults*>(c);
      f.inner->read_clock(f.inner->context, h, m, sec, hs);
    };
    s.stop_requested = [](void* c) {
      Faults& f = *static_cast<Faults*>(c);
      return f.stop_after_logs >= 0 && f.logs >= f.stop_after_logs ? 1 : 0;
    };
    return s;
  }

  std::string log() const {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
  }
};

struct Outcome {
  int status = PDX_NO_ERROR;
  std::string log;
  long pieces = 0;
  std::size_t left_held = 0;
};

class PalmtopBuildTest : public ::testing::Test {
 protected:
  // The samples with their settings, and a previous pair.
  void SetUp() override {
    fs::copy(fs::path(PALMDEX_SOURCE_DIR) / "examples" / "_dat", dir_.path() / "_dat");
    fs::copy_file(fs::path(PALMDEX_SOURCE_DIR) / "examples" / "palmdex.cfg",
                  dir_.path() / "palmdex.cfg");
    test::write_all(dir_.path() / PALMDEX_RECORD_TEXT_FILE_NAME, "previous xdb");
    test::write_all(dir_.path() / PALMDEX_WORD_INDEX_FILE_NAME, "previous ydb");
  }

  Outcome build(Faults faults = {}, std::size_t memory = std::size_t{16} << 20) {
    NativeIndexerHost::Options options;
    options.working_dir = dir_.path();
    options.memory_bytes = memory;
    options.clock = [] { return ClockTime{1, 2, 3, 4}; };
    NativeIndexerHost host(options);
    faults.inner = &host.services();
    const pdx_indexer_services services = faults.table();
    Outcome outcome;
    outcome.status = pdx_run_build(&services);
    outcome.log = faults.log();
    outcome.pieces = faults.logs;
    outcome.left_held = host.held_memory();
    return outcome;
  }

  // The names in the working folder (its databases and settings aside) with their contents.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "_dat" || name == "palmdex.cfg") continue;
      found[name] = test::read_all(entry.path());
    }
    return found;
  }

  void put(const char* name, const char* text) { test::write_all(dir_.path() / name, text); }

  const std::map<std::string, std::string> previous_pair_{
      {PALMDEX_RECORD_TEXT_FILE_NAME, "previous xdb"},
      {PALMDEX_WORD_INDEX_FILE_NAME, "previous ydb"}};

  test::ScratchDir dir_{"palmidx_"};
};

TEST_F(PalmtopBuildTest, ACompleteBuildReplacesThePairAndLeavesNothingElse) {
  const Outcome outcome = build();
  ASSERT_EQ(outcome.status, PDX_NO_ERROR) << outcome.log;
  EXPECT_EQ(outcome.left_held, 0u);
  EXPECT_EQ(outcome.log.rfind("\nEndtime:  1:02:03.04\nReady "),
            outcome.log.size() - std::string("\nEndtime:  1:02:03.04\nReady ").size());
  const auto left = files();
  EXPECT_EQ(left.size(), 2u);
  EXPECT_NE(left.at(PALMDEX_WORD_INDEX_FILE_NAME), "previous ydb");
}

// What a commit stopped at each of its steps leaves, and what the next build's start makes of it:
// the old pair before the new word index took its place, the new pair after.
TEST_F(PalmtopBuildTest, ACommitStoppedAtAnyStepIsMadeWhole) {
  struct Case {
    const char* stopped;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
  };
  const std::vector<Case> cases = {
      {"after parking the word index",
       {{"palmdex.xdb", "old x"},
        {PALMDEX_PREVIOUS_WORD_INDEX_NAME, "old y"},
        {"palmdex~.xdb", "new x"},
        {"palmdex~.ydb", "new y"}},
       {{"palmdex.xdb", "old x"},
        {"palmdex.ydb", "old y"},
        {"palmdex~.xdb", "new x"},
        {"palmdex~.ydb", "new y"}}},
      {"after moving the word index",
       {{"palmdex.xdb", "old x"},
        {"palmdex.ydb", "new y"},
        {PALMDEX_PREVIOUS_WORD_INDEX_NAME, "old y"},
        {"palmdex~.xdb", "new x"}},
       {{"palmdex.xdb", "new x"}, {"palmdex.ydb", "new y"}}},
      {"after removing the record text",
       {{"palmdex.ydb", "new y"},
        {PALMDEX_PREVIOUS_WORD_INDEX_NAME, "old y"},
        {"palmdex~.xdb", "new x"}},
       {{"palmdex.xdb", "new x"}, {"palmdex.ydb", "new y"}}},
      {"after moving the record text",
       {{"palmdex.xdb", "new x"},
        {"palmdex.ydb", "new y"},
        {PALMDEX_PREVIOUS_WORD_INDEX_NAME, "old y"}},
       {{"palmdex.xdb", "new x"}, {"palmdex.ydb", "new y"}}},
      {"nowhere: no parked word index",
       {{"palmdex.xdb", "old x"}, {"palmdex.ydb", "old y"}},
       {{"palmdex.xdb", "old x"}, {"palmdex.ydb", "old y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopped);
    for (const auto& [name, text] : files()) fs::remove(dir_.path() / name);
    for (const auto& [name, text] : c.before) put(name.c_str(), text.c_str());
    NativeIndexerHost::Options options;
    options.working_dir = dir_.path();
    NativeIndexerHost host(options);
    pdx_mend_stopped_commit(&host.services());
    EXPECT_EQ(files(), c.after);
  }
  // And a build over a stopped commit ends with its own pair and nothing else.
  for (const auto& [name, text] : cases[1].before) put(name.c_str(), text.c_str());
  ASSERT_EQ(build().status, PDX_NO_ERROR);
  EXPECT_EQ(files().size(), 2u);
}

// A stop asked for at any step before the commit: the log goes no further than that step (a
// file's "Scan" line is one step of three pieces), no file of the build is left, the previous
// pair is as it was.
TEST_F(PalmtopBuildTest, AStopAtEveryStepLeavesThePreviousPair) {
  const Outcome whole = build();
  ASSERT_EQ(whole.status, PDX_NO_ERROR);
  // The last two pieces, the end time and "Ready", come after the commit.
  for (long stop_at = 0; stop_at < whole.pieces - 2; ++stop_at) {
    SCOPED_TRACE("stopped after " + std::to_string(stop_at) + " log pieces");
    test::write_all(dir_.path() / PALMDEX_RECORD_TEXT_FILE_NAME, "previous xdb");
    test::write_all(dir_.path() / PALMDEX_WORD_INDEX_FILE_NAME, "previous ydb");
    Faults faults;
    faults.stop_after_logs = stop_at;
    const Outcome stopped = build(faults);
    EXPECT_EQ(stopped.status, PDX_BUILD_STOPPED);
    EXPECT_GE(stopped.pieces, stop_at);
    EXPECT_LE(stopped.pieces, stop_at + 2);
    EXPECT_EQ(whole.log.substr(0, stopped.log.size()), stopped.log);
    EXPECT_EQ(stopped.left_held, 0u);
    EXPECT_EQ(files(), previous_pair_);
  }
}

TEST_F(PalmtopBuildTest, AFailedSearchIsError0AtItsPattern) {
  Faults faults;
  faults.failing_search = "_dat\\*.ndb";  // the third pattern of the samples' settings
  const Outcome outcome = build(faults);
  EXPECT_EQ(outcome.status, PDX_ERROR_OPEN_FILE);
  // The files of the patterns before it are scanned, none of it or after it.
  EXPECT_NE(outcome.log.find("\nScan PHONE.PDB . \nError: Open file failed"), std::string::npos)
      << outcome.log;
  EXPECT_EQ(outcome.log.find("NOTES.NDB"), std::string::npos);
  EXPECT_EQ(files(), previous_pair_);
}

// A full card wherever the build writes: build error 1 at that step, the previous pair as it was,
// nothing of the build left. A bucket of 300 words, more than the little memory given holds, sends
// the sort through its run file.
TEST_F(PalmtopBuildTest, AFullCardIsError1WithThePreviousPairUntouched) {
  std::string many;
  for (int i = 0; i < 300; ++i) {
    many += " E";
    for (int n = i, k = 0; k < 4; ++k, n /= 26) many += static_cast<char>('a' + n % 26);
  }
  test::write_one_record_database(dir_.path() / "_dat" / "MANY.GDB", dbwriter::DbKind::general,
                                  many);
  const std::vector<const char*> names = {PALMDEX_TEMPORARY_RECORD_TEXT_NAME, "E.ydb",
                                          PALMDEX_TEMPORARY_WORD_INDEX_NAME, PDX_RUN_FILE_NAME_1};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Faults faults;
    faults.full_names.insert(name);
    const Outcome outcome = build(faults, 9000);
    EXPECT_EQ(outcome.status, PDX_ERROR_CREATE_FILE) << outcome.log;
    const std::string expected_end = "\nError: Create file failed";
    ASSERT_GE(outcome.log.size(), expected_end.size());
    EXPECT_EQ(outcome.log.substr(outcome.log.size() - expected_end.size()), expected_end);
    EXPECT_EQ(outcome.left_held, 0u);
    EXPECT_EQ(files(), previous_pair_);
  }
}

}  // namespace
}  // namespace palmdex
