/*
 * Runs the command line front end inside the test process: each test passes an argument list to
 * run_cli with string streams in place of the console, then checks the exit status, both texts and
 * the files left on disk. Usage tests need no files. The others work in a scratch directory whose
 * work folder stands for the user's working directory, reached through -C. There the order
 * matters: databases and settings are written first, a build turns them into an index, and only
 * then can a search find a word.
 */
#include "cli/build_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builder/dos_search.h"
#include "shared/index_entry.h"
#include "shared/index_pair.h"
#include "shared/record_text.h"
#include "shared/settings.h"
#include "shared/version.h"
#include "tests/support/sample_databases.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"
#include "tools/dbwriter/db_writer.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;
namespace db = palmdex::dbwriter;

// What one call of run_cli leaves behind. The tests expect status 2 for a command line that is
// refused, 1 for a command that fails, and 0 otherwise, including a search without a match and a
// build that finds no files.
struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// Keeps output and errors in separate streams, so that a test can require one of them to be empty.
// The arguments start after the program name: an empty list is a call without a command.
CliResult run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_cli(args, out, err);
  return {status, out.str(), err.str()};
}

// Goes through u8string because path::string() on Windows gives the ANSI code page. The copy turns
// char8_t into char byte by byte, which leaves the encoding as it is.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Whether a rename replaces a file that is open (POSIX), or is refused while it is (Windows).
bool host_replaces_open_files() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_ / "work"); }

  std::string work() const { return utf8(root_ / "work"); }
  // A shorter list in braces is enough: {"*.gdb"} sets the first pattern and leaves the others as
  // empty strings. Call it before the build that is to read the settings.
  void write_patterns(std::array<std::string, kPatternCount> patterns) {
    write_settings(root_ / "work", Settings{patterns, "3", "1"});
  }

  test::ScratchDir scratch_{"cli_"};
  // Must stay declared after scratch_: members are initialized in the order of their declaration,
  // and this one reads scratch_.path().
  fs::path root_ = scratch_.path();
};

TEST(CliUsage, BadCommandLinesExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each message is a part of the expected error text, not all of it. The drive rows cover two
  // letters before the equals sign, a digit, and a letter with an empty directory: "--drive=C="
  // carries the value "C=". The rows with --json and --all put a search option before and after
  // another command, as both positions are parsed.
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--verbose", "build"}, "unknown option '--verbose'"},
      {{"-C"}, "option -C needs a directory"},
      {{"--drive"}, "option --drive needs X=DIR"},
      {{"--drive", "CC=/tmp", "build"}, "--drive wants a drive letter"},
      {{"--drive", "1=/tmp", "build"}, "--drive wants a drive letter"},
      {{"--drive=C=", "build"}, "--drive wants a drive letter"},
      {{"build", "extra"}, "build takes no arguments"},
      {{"search"}, "search needs a TEXT"},
      {{"search", "two", "words"}, "search takes one TEXT"},
      {{"search", "--xml", "x"}, "unknown option '--xml'"},
      {{"build", "--json"}, "--json and --all are options of search"},
      {{"--all", "build"}, "--json and --all are options of search"},
      {{"-C", "/no/such/directory/anywhere", "build"}, "is not a directory"},
  };
  for (const Case& c : cases) {
    const CliResult result = run(c.args);
    // The brackets show where each argument begins and ends in a failure message, so {"search",
    // "two", "words"} reads [search][two][words], and no arguments at all read as nothing.
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << ": " << result.err;
    EXPECT_NE(result.err.find("--help"), std::string::npos) << shown;
    // Errors go to stderr alone, so a program that reads the output through a pipe gets no usage
    // text as data.
    EXPECT_EQ(result.out, "") << shown;
  }
}

TEST(CliUsage, HelpNamesEveryCommandAndOption) {
  for (const char* flag : {"--help", "-h"}) {
    const CliResult result = run({flag});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* word :
         {"build", "search", "-C DIR", "--drive X=DIR", "--json", "--help", "--version"}) {
      EXPECT_NE(result.out.find(word), std::string::npos) << word;
    }
  }
  // Parsing goes on past -C and its directory, so --help needs no command and need not come first.
  EXPECT_EQ(run({"-C", ".", "--help"}).status, 0) << "help after an option";
}

TEST(CliUsage, VersionPrintsTheProjectVersionAndRunsNoCommand) {
  // The second row names a directory that does not exist and still succeeds, whereas the same
  // mistake with build ends with status 2: --version wins over the check of -C. In the third row
  // the exact output below shows that no build log follows the version.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"-C", "no-such-dir", "--version"}, {"--version", "build"}}) {
    const CliResult result = run(args);
    EXPECT_EQ(result.status, 0) << args.size();
    // The literals are joined at compile time, so PALMDEX_VERSION has to be a macro that expands
    // to a string literal.
    EXPECT_EQ(result.out, "palmdex-cli " PALMDEX_VERSION "\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(CliTest, BuildPrintsTheLogInUtf8AndEndsTheLine) {
  // The file name is stored on the host in UTF-8; the log carries it in code page 850
  // and the console shows it in UTF-8 again.
  test::write_one_record_database(root_ / "work" / fs::path(u8"M\u00fcller.gdb"),
                                  db::DbKind::general, "Entry");
  write_patterns({"*.gdb"});
  const CliResult result = run({"-C", work(), "build"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Lines of the log begin with their newline instead of ending with it. The last one would leave
  // the prompt behind "Ready ", so the front end adds the closing newline that is checked below.
  EXPECT_TRUE(result.out.starts_with("\nStarttime: ")) << result.out;
  EXPECT_NE(result.out.find("\nScan M\u00fcller.gdb "), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with("\nReady \n")) << result.out;
  EXPECT_TRUE(fs::exists(root_ / "work" / kRecordTextFileName));
  // The header holds the name in code page 850.
  std::ifstream in(root_ / "work" / kRecordTextFileName, std::ios::binary);
  std::string header(kBlockHeaderSize, '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  // 0x81 is the letter ü in code page 850, one byte where UTF-8 takes two. The escape ends before
  // the l, which is no hexadecimal digit. The name fills the end of the header without padding
  // after it.
  EXPECT_TRUE(header.ends_with("M\x81ller.gdb")) << header;
}

TEST_F(CliTest, DirectoriesComeInTheHostsOwnEncoding) {
  // "caf\xE9" is how the Windows ANSI code page passes "café"; it is not UTF-8. On POSIX hosts
  // the same bytes are a name of their own. Either way -C and --drive reach that directory.
  const std::string name = "caf\xE9";
  // A path made from a narrow string is read in the host's own encoding: the ANSI code page on
  // Windows, plain bytes on POSIX. The test thus creates the directory by the same reading that it
  // expects of the arguments.
  const fs::path dir = root_ / fs::path(name);
  fs::create_directories(dir);
  test::write_one_record_database(dir / "x.gdb", db::DbKind::general, "Entry");
  write_settings(dir, Settings{{"x.gdb"}, "3", "1"});
  const std::string root = utf8(root_) + "/";

  const CliResult built = run({"-C", root + name, "build"});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(fs::exists(dir / kRecordTextFileName));

  // A name in the same encoding that was never created must still be refused, with the usual
  // message and status.
  const CliResult missing = run({"-C", root + name + "2", "build"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("is not a directory"), std::string::npos) << missing.err;

  const CliResult mapped = run({"-C", work(), "--drive", "C=" + root + name, "build"});
  EXPECT_EQ(mapped.status, 0) << mapped.err;
}

TEST_F(CliTest, ABuildErrorExitsWithOne) {
  // Two bytes are too short for a database signature, so the scan of this file fails after its
  // name is in the log.
  test::write_all(root_ / "work" / "bad.gdb", "hc");
  write_patterns({"bad.gdb"});
  const CliResult result = run({"-C", work(), "build"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.out.ends_with("\nScan bad.gdb \nError: Database read signature failed\n"))
      << result.out;
  // A failed build leaves no record text under its final name that a browser could take for an
  // index.
  EXPECT_FALSE(fs::exists(root_ / "work" / kRecordTextFileName));
}

// A browser keeps both files of the pair open. On Windows, where an open file cannot be replaced,
// a build then ends before it scans anything with "Create file failed", and stderr names the
// file and what to do; elsewhere the build replaces the pair under the browser, which keeps
// reading the files it opened.
TEST_F(CliTest, AnIndexHeldOpenByABrowserIsNamed) {
  test::write_one_record_database(root_ / "work" / "one.gdb", db::DbKind::general, "Entry");
  write_patterns({"one.gdb"});
  ASSERT_EQ(run({"-C", work(), "build"}).status, 0);
  const IndexPair browsing = open_index_pair(root_ / "work");
  ASSERT_EQ(browsing.status, IndexPairStatus::opened);
  const std::string record_text = test::read_all(root_ / "work" / kRecordTextFileName);
  // "Other" is as long as "Entry", so the comparisons below look at the bytes of the record text
  // and not just at its size.
  test::write_one_record_database(root_ / "work" / "one.gdb", db::DbKind::general, "Other");

  const CliResult result = run({"-C", work(), "build"});
  if (!host_replaces_open_files()) {
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.ends_with("\nError: Create file failed\n")) << result.out;
    EXPECT_EQ(result.out.find("Scan"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("palmdex.xdb is in use by another program (an index browser?): "
                              "close it and build again"),
              std::string::npos)
        << result.err;
    // The refused build must leave the earlier index as it was, byte for byte.
    EXPECT_EQ(test::read_all(root_ / "work" / kRecordTextFileName), record_text);
  } else {
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(test::read_all(root_ / "work" / kRecordTextFileName), record_text);
  }
  char first[kBlockHeaderSize];
  // Nothing seeks before this read, so it relies on open_index_pair leaving the stream at the
  // start of the file. The handle must still give the header of the first build, whichever branch
  // ran above.
  ASSERT_EQ(std::fread(first, 1, sizeof first, browsing.record_text.get()), sizeof first);
  EXPECT_EQ(std::string(first, sizeof first), record_text.substr(0, sizeof first));
}

TEST_F(CliTest, DrivesAreMappedAndUnmappedOnesAreReported) {
  if (host_has_drive_letters()) GTEST_SKIP() << "this host resolves drive letters itself";
  test::write_one_record_database(root_ / "card" / "_dat" / "x.gdb", db::DbKind::general, "Entry");
  write_patterns({"c:\\_dat\\*.gdb", "q:\\*.gdb"});
  // The letter is given in lower case both here and in the pattern, while the warning expected
  // below names drive Q in upper case.
  const CliResult result = run({"-C", work(), "--drive", "c=" + utf8(root_ / "card"), "build"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\nScan x.gdb "), std::string::npos) << result.out;
  // Compared as a whole, so the mapped pattern must cause no warning. An unmapped drive is only
  // reported: the build goes on and ends with 0.
  EXPECT_EQ(result.err,
            "palmdex-cli: drive Q: of pattern q:\\*.gdb is not mapped (use --drive Q=DIR); "
            "no files found\n");
}

// Both streams into one, as on a terminal: every warning must stand on a line of its own.
CliResult run_on_one_terminal(const std::vector<std::string>& args) {
  std::ostringstream terminal;
  const int status = run_cli(args, terminal, terminal);
  return {status, terminal.str(), ""};
}

TEST_F(CliTest, PatternsThatFindNothingAndAnEmptyIndexAreReported) {
  const fs::path card = root_ / "card";
  test::write_one_record_database(card / "_dat" / "x.gdb", db::DbKind::general, "Entry");
  test::write_one_record_database(root_ / "work" / "_dat" / "x.gdb", db::DbKind::general, "Entry");
  // Folders are compared as text, so the expected ones are brought to normal form before they are
  // turned into UTF-8.
  auto shown = [](const fs::path& folder) { return utf8(folder.lexically_normal()); };
  struct Case {
    const char* why;
    bool drive_map;  // the case maps drive letters, which a host with drives does not
    std::array<std::string, kPatternCount> patterns;  // none: no palmdex.cfg
    bool write_settings;
    std::string drive;
    std::vector<std::string> folders;  // of the patterns that found nothing, in order
    bool empty;
  };
  const std::string typo = shown(root_ / "crad" / "_dat");
  const std::string twice = shown(card / "_dat" / "_dat");
  // Without a settings file the built-in patterns apply, and four of them look in _dat on drive C.
  // Mapping C to crad makes that crad/_dat, and mapping it to card/_dat makes it card/_dat/_dat,
  // so each folder is expected four times. Relative patterns start from the work folder: _dat
  // finds the database there, nothere finds none. A pattern without a folder is looked for in the
  // work folder itself.
  const Case cases[] = {
      {"a typo in the drive map",
       true,
       {},
       false,
       "C=" + utf8(root_ / "crad"),
       {typo, typo, typo, typo},
       true},
      {"the drive mapped to _dat itself",
       true,
       {},
       false,
       "C=" + utf8(card / "_dat"),
       {twice, twice, twice, twice},
       true},
      {"a missing folder beside one that is found",
       false,
       {"_dat\\*.gdb", "nothere\\*.gdb"},
       true,
       "C=" + utf8(card),
       {shown(root_ / "work" / "nothere")},
       false},
      {"a settings file of garbage",
       false,
       {"#!%&garbage", "", "", "", "", "", "", ""},
       true,
       "C=" + utf8(card),
       {shown(root_ / "work")},
       true},
  };
  for (const Case& c : cases) {
    if (c.drive_map && host_has_drive_letters()) continue;
    // The cases share one work folder. Settings left by an earlier case would replace the built-in
    // patterns in a case that writes none. Removing a file that is not there is no error.
    fs::remove(root_ / "work" / kSettingsFileName);
    if (c.write_settings) write_patterns(c.patterns);
    const CliResult result = run_on_one_terminal({"-C", work(), "--drive", c.drive, "build"});
    EXPECT_EQ(result.status, 0) << c.why;
    // Each search starts behind the previous hit, so four equal folders need four warnings, and
    // different ones must come in the order listed.
    std::size_t at = 0;
    for (const std::string& folder : c.folders) {
      const std::size_t found = result.out.find(" found no file in " + folder + "\n", at);
      ASSERT_NE(found, std::string::npos) << c.why << ": " << folder << " in\n" << result.out;
      // When no newline comes before the hit, rfind gives npos, and adding 1 wraps to 0, the start
      // of the text.
      const std::size_t line_start = result.out.rfind('\n', found) + 1;
      EXPECT_EQ(result.out.compare(line_start, 21, "palmdex-cli: pattern "), 0)
          << c.why << ": the warning starts a line of its own\n"
          << result.out;
      at = found + 1;
    }
    const bool says_empty =
        result.out.find("\npalmdex-cli: no database file was found, so the index in " +
                        shown(root_ / "work") + " is now empty") != std::string::npos;
    EXPECT_EQ(says_empty, c.empty) << c.why << ":\n" << result.out;
    // The log itself is unchanged, line for line.
    EXPECT_TRUE(result.out.starts_with("\nStarttime: ")) << result.out;
    EXPECT_NE(result.out.find("\nGenerate index "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nReady \n"), std::string::npos) << result.out;
    // Warnings end with a newline and log lines begin with one. Written one after the other
    // without care, they would leave an empty line between them.
    EXPECT_EQ(result.out.find("\n\n"), std::string::npos) << c.why << ": no empty line\n"
                                                          << result.out;
  }
}

TEST_F(CliTest, OptionsStandBeforeOrAfterTheCommand) {
  test::write_one_record_database(root_ / "work" / "x.gdb", db::DbKind::general, "Keyboard");
  write_patterns({"*.gdb"});
  ASSERT_EQ(run({"build", "-C", work()}).status, 0);
  // The reference for the orders below, which must give the same bytes. The lower-case text finds
  // KEYBOARD by its beginning.
  const std::string json = run({"-C", work(), "search", "--json", "key"}).out;
  EXPECT_NE(json.find("\"found\":true"), std::string::npos) << json;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--json", "search", "key", "-C", work()},
                                             {"search", "key", "--json", "-C", work()},
                                             {"-C", work(), "search", "key", "--json"}}) {
    EXPECT_EQ(run(args).out, json);
  }
  EXPECT_EQ(run({"-C", work(), "search", "--all", "key"}).out,
            "KEYBOARD\t\tDatabase\tx.gdb\tKeyboard\n");
  // After "--" an argument that looks like an option is the TEXT.
  const CliResult dash = run({"-C", work(), "search", "--", "-k"});
  // A search that finds no word is still a success; only the text tells the difference.
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_NE(dash.out.find("No word begins with \"-k\""), std::string::npos) << dash.out;
}

// The console passes UTF-8 (a POSIX terminal) or the ANSI code page (Windows): either way an
// accented letter finds its folded word.
TEST_F(CliTest, AccentedTextsFindTheirFoldedWordsInTheSampleIndex) {
  const fs::path examples = fs::path(PALMDEX_SOURCE_DIR) / "examples";
  if (!fs::exists(examples / "_dat" / "NOTES.NDB"))
    GTEST_SKIP() << "the sample databases are not in this tree";
  // The settings shipped beside the samples name them relative to the working directory.
  fs::copy(examples / "_dat", root_ / "work" / "_dat");
  fs::copy(examples / kSettingsFileName, root_ / "work" / kSettingsFileName);
  const CliResult built = run({"-C", work(), "build"});
  ASSERT_EQ(built.status, 0);
  EXPECT_EQ(built.err, "") << "every pattern of examples/palmdex.cfg finds its samples";
  struct Case {
    std::string typed;
    const char* word;
  } cases[] = {
      {"müller", "MULLER"}, {"MÜLLER", "MULLER"},    {"zürich", "ZURICH"},
      {"café", "CAFE"},     {"M\xDCLLER", "MULLER"}, {"caf\xE9", "CAFE"},  // Windows-1252
  };
  for (const Case& c : cases) {
    const CliResult result = run({"-C", work(), "search", c.typed});
    EXPECT_EQ(result.status, 0) << c.typed;
    std::string current = std::string("\n=> ") + c.word;
    EXPECT_NE(result.out.find(current), std::string::npos) << c.typed << ":\n" << result.out;
    // Needed beside the status, because a search without a match also ends with 0 and may still
    // show a current word.
    EXPECT_EQ(result.out.find("No word begins"), std::string::npos) << c.typed;
  }
}

TEST_F(CliTest, SearchGoesToTheSearchCommand) {
  // No index in the working directory: the search command says so, also for an empty TEXT,
  // which the browsers answer like any other.
  for (const char* text : {"word", ""}) {
    const CliResult result = run({"-C", work(), "search", "--json", text});
    EXPECT_EQ(result.status, 1) << "[" << text << "]";
    EXPECT_TRUE(result.err.starts_with("Database not found\n")) << "[" << text << "]";
  }
}

}  // namespace
}  // namespace palmdex
