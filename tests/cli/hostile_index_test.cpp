// palmdex-cli search when something other than a file stands at palmdex.xdb or palmdex.ydb: a
// directory or a FIFO is no index file, said at once, and never read or waited on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/search_command.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"
#include "tests/support/deadline.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/test_index.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace palmdex {
namespace {

namespace fs = std::filesystem;

enum class Stranger { directory, fifo };

TEST(SearchHostileIndex, OnlyRegularFilesAreIndexFiles) {
  struct Case {
    const char* name;  // the file replaced by the stranger
    Stranger stranger;
    const char* message;
  };
  const Case cases[] = {
      {kWordIndexFileName, Stranger::directory, "Index not found\n"},
      {kRecordTextFileName, Stranger::directory, "Database not found\n"},
      {kWordIndexFileName, Stranger::fifo, "Index not found\n"},
      {kRecordTextFileName, Stranger::fifo, "Database not found\n"},
  };
  for (const Case& c : cases) {
    const std::string label =
        std::string(c.name) + (c.stranger == Stranger::fifo ? " as a FIFO" : " as a directory");
    SCOPED_TRACE(label);
#ifdef _WIN32
    if (c.stranger == Stranger::fifo) continue;  // no FIFOs in a Windows folder
#endif
    const fs::path dir = test::fresh_dir("hostile_index_" + std::to_string(&c - cases));
    // A sound one-word pair, one of whose files then gives way to the stranger.
    test::IndexBytes pair;
    const std::uint32_t block = pair.add_block("Title", kDatabaseCode, "X.GDB", "Apple");
    pair.entries.push_back(test::make_entry("APPLE", block, block + kBlockHeaderSize));
    test::write_index(dir, pair);
    fs::remove(dir / c.name);
    if (c.stranger == Stranger::directory) {
      fs::create_directories(dir / c.name / "inside");
    } else {
#ifndef _WIN32
      ASSERT_EQ(::mkfifo((dir / c.name).c_str(), 0600), 0);
#endif
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = test::within_seconds(20, "search over " + label, [&] {
      return run_search_command(dir, "app", SearchOptions{}, out, err);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(err.str().starts_with(c.message)) << err.str();
    EXPECT_TRUE(fs::exists(dir / c.name / "inside") || c.stranger == Stranger::fifo);
  }
}

}  // namespace
}  // namespace palmdex
