// The settings form: what it shows, its keys, and what it writes to palmdex.cfg.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "palmtop/face/toolkit.h"
#include "palmtop/host/key_names.h"
#include "palmtop/viewer/settings_form.h"
#include "shared/file.h"
#include "viewer_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace palmdex::test {
namespace {

// Ten lines, each closed by CR LF: indexes 0 to 7 are the file patterns, 8 is the minimum word
// length padded to two characters, and 9 is the check box as 1 or 0. The tests below address lines
// by these indexes.
const std::string kDefaultFile =
    "c:\\_dat\\*.adb\r\nc:\\_dat\\*.pdb\r\nc:\\_dat\\*.ndb\r\nc:\\_dat\\*.gdb\r\n"
    "\r\n\r\n\r\n\r\n 3\r\n1\r\n";

// The default file with line `line` replaced by `text`.
std::string default_file_with(int line, const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(kDefaultFile);
  // getline stops at the LF and leaves the CR, which the substr below takes off. This relies on
  // each line ending in CR LF: an empty line arrives as a lone CR and becomes "".
  std::string l;
  while (std::getline(in, l)) lines.push_back(l.substr(0, l.size() - 1));
  // The index is not checked, so `line` must be 0 to 9.
  lines[static_cast<std::size_t>(line)] = text;
  std::string file;
  for (const std::string& each : lines) file += each + "\r\n";
  return file;
}

// Moves the focus from field 1: n of 0 to 7 reaches a pattern, 8 the word length, 9 the check box,
// 10 OK and 11 Cancel, and 12 comes round to field 1. The trailing blank lets a test append
// further keys directly.
std::string tabs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "Tab ";
  return s;
}

// `file_exists` is kept apart from `written` because an empty file, or one that is not a regular
// file, also leaves `written` as "".
struct FormRun {
  HeadlessResult result;
  std::string written;  // palmdex.cfg afterwards ("" when absent)
  bool file_exists = false;
};

// Runs the settings form over `dir` with the keys of `script`; after the form returns, the run
// ends with exit code 42 so that a form that never returned shows as keys_exhausted.
FormRun run_form_keys(EmulatedMachine& machine, const std::filesystem::path& dir,
                      std::string_view script) {
  // With an arrival of 0 the keys wait for no drawing calls, unlike the default of push_script.
  push_script(machine, script, 0);
  std::ostringstream out;
  FormRun run;
  run.result = run_headless(machine, [&](Services& services) {
    Toolkit toolkit(services, out);
    toolkit.enter_graphics();
    settings_form(toolkit, dir);
    return 42;
  });
  // Looked at only after the run has ended, so that it shows what the form left behind. A test
  // that needs an earlier state must write it before the call.
  run.file_exists = std::filesystem::exists(dir / "palmdex.cfg");
  // Read only when it is a file: a FIFO would block the test.
  if (std::filesystem::is_regular_file(dir / "palmdex.cfg"))
    run.written = read_all(dir / "palmdex.cfg");
  return run;
}

// For tests that look only at the file and the way the run ended; the machine, and with it the
// screen, is gone on return.
FormRun run_form_keys(const std::filesystem::path& dir, std::string_view script) {
  EmulatedMachine machine;
  return run_form_keys(machine, dir, script);
}

TEST(SettingsForm, ShowsTheDefaultsWithoutASettingsFile) {
  const std::filesystem::path dir = fresh_dir();
  // No keys: the run ends while the form waits, with the form on the screen.
  EmulatedMachine machine;
  const FormRun run = run_form_keys(machine, dir, "");
  EXPECT_TRUE(run.result.keys_exhausted);
  EXPECT_FALSE(run.file_exists);
  const char* patterns[] = {"c:\\_dat\\*.adb", "c:\\_dat\\*.pdb", "c:\\_dat\\*.ndb",
                            "c:\\_dat\\*.gdb"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shown_at(machine, 47, 50 + 20 * i), patterns[i]);
  // texts_at is used here instead of shown_at because it tells "nothing drawn" from "an empty text
  // drawn": the four empty patterns must cause no text call at all.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(texts_at(machine, 351, 50 + 20 * i).empty());
  // The default stands in the field without padding, although it is saved as " 3". A value read
  // from a file keeps its blank, as the test of an existing file shows with " 7".
  EXPECT_EQ(shown_at(machine, 227, 130), "3");
  EXPECT_EQ(shown_at(machine, 16, 30), "Database directorys:");
  EXPECT_EQ(shown_at(machine, 36, 150), "Date in index word (use SPACEBAR)");
  // The cross of a set check box: its diagonal runs through the middle of the box.
  EXPECT_TRUE(machine.screen().get(16 + 7, 148 + 6));
}

TEST(SettingsForm, KeysThatAcceptWriteTheFile) {
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
  };
  // Each script starts in field 1 of a form with the default values, so the expected file is the
  // default with at most one line changed. A pattern takes 25 characters: of the letters a to z,
  // the z is dropped. In the Enter case nine keys step through fields 1 to 9 and the tenth, in the
  // check box, accepts.
  const std::vector<Case> cases = {
      {"F10 in the first field", "F10", kDefaultFile},
      {"Enter through every field accepts in the check box",
       "Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter", kDefaultFile},
      {"typing into field 5", tabs(4) + "x : \\ y F10", default_file_with(4, "x:\\y")},
      {"a blank in a text box is a character", tabs(5) + "a Space b F10",
       default_file_with(5, "a b")},
      {"Backspace in an empty field does nothing", tabs(6) + "Backspace q F10",
       default_file_with(6, "q")},
      {"a 26th character is ignored",
       tabs(7) + "a b c d e f g h i j k l m n o p q r s t u v w x y z F10",
       default_file_with(7, "abcdefghijklmnopqrstuvwxy")},
      {"Backspace shortens a pattern", "Backspace Backspace Backspace F10",
       default_file_with(0, "c:\\_dat\\*.")},
      {"blank toggles the check box", tabs(9) + "Space F10", default_file_with(9, "0")},
      {"blank twice sets it again", tabs(9) + "Space Space F10", kDefaultFile},
      {"Enter with OK highlighted", tabs(10) + "Enter", kDefaultFile},
      {"F10 with Cancel highlighted accepts", tabs(11) + "F10", kDefaultFile},
      {"other keys pass over a highlighted button", tabs(10) + "x Down 7 Enter", kDefaultFile},
      {"Tab from Cancel returns to field 1", tabs(12) + "q F10",
       default_file_with(0, "c:\\_dat\\*.adbq")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = fresh_dir();
    const FormRun run = run_form_keys(dir, c.script);
    // 42 can only come from the lambda after settings_form has returned. Together with the next
    // check it rules out a file written by a form that then stayed open.
    EXPECT_EQ(run.result.exit_code, 42);
    EXPECT_FALSE(run.result.keys_exhausted);
    EXPECT_EQ(run.written, c.expected);
  }
}

TEST(SettingsForm, TabFromTheCheckBoxHighlightsOkThenCancel) {
  // A point inside each button, clear of its label: black only while it is highlighted.
  auto ok_lit = [](const Framebuffer& s) { return s.get(535 + 6, 130 + 5); };
  auto cancel_lit = [](const Framebuffer& s) { return s.get(535 + 6, 160 + 5); };
  struct Case {
    int tabs;
    bool ok;
    bool cancel;
  };
  // 9 and 12 are the neighbours on both sides, the check box and field 1, where neither button may
  // be lit. The scripts end without a closing key, so the screen is read while the form still
  // waits.
  for (const Case c : {Case{9, false, false}, Case{10, true, false}, Case{11, false, true},
                       Case{12, false, false}}) {
    SCOPED_TRACE(c.tabs);
    const std::filesystem::path dir = fresh_dir();
    EmulatedMachine machine;
    const FormRun run = run_form_keys(machine, dir, tabs(c.tabs));
    EXPECT_TRUE(run.result.keys_exhausted);
    EXPECT_EQ(ok_lit(machine.screen()), c.ok);
    EXPECT_EQ(cancel_lit(machine.screen()), c.cancel);
  }
}

// Two Backspaces clear the field whether it holds one character or two. Values from 2 to 10 are
// kept in these cases: "2" is saved as " 2" and "10" as it is, while 1, 11, "-5" and an empty
// field go back to 3. A letter leaves no trace, so "a 7" gives 7.
TEST(SettingsForm, MinimumWordLengthField) {
  struct Case {
    const char* typed;  // after clearing the field's " 3" or "3"
    const char* line;
  };
  const Case cases[] = {
      {"1", " 3"},   {"1 1", " 3"}, {"- 5", " 3"}, {"", " 3"},
      {"1 0", "10"}, {"2", " 2"},   {"a 7", " 7"}, {"Space 5", " 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::filesystem::path dir = fresh_dir();
    const FormRun run = run_form_keys(dir, tabs(8) + "Backspace Backspace " + c.typed + " F10");
    EXPECT_EQ(run.written, default_file_with(8, c.line));
  }
}

// Each script runs twice in one directory: first without a file, where none may appear, and then
// over an existing one, which must keep its bytes. Several scripts change a field first, so that
// an edit saved by mistake would show.
TEST(SettingsForm, KeysThatCancelWriteNothing) {
  const std::vector<std::string> scripts = {
      "F9",
      "Esc",
      "x y Esc",
      tabs(3) + "z F9",
      tabs(9) + "Space Esc",
      tabs(9) + "F9",
      tabs(10) + "Esc",
      tabs(10) + "F9",
      tabs(11) + "Enter",
      tabs(11) + "Esc",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    const std::filesystem::path dir = fresh_dir();
    const FormRun absent = run_form_keys(dir, script);
    EXPECT_EQ(absent.result.exit_code, 42);
    EXPECT_FALSE(absent.file_exists);

    // The values differ from the defaults in the first patterns, the word length and the check
    // box, so a save of the defaults would not go unnoticed.
    const std::string existing = "a\r\nb\r\n\r\n\r\n\r\n\r\n\r\n\r\n 7\r\n0\r\n";
    write_all(dir / "palmdex.cfg", existing);
    EXPECT_EQ(run_form_keys(dir, script).written, existing);
  }
}

// The empty lines between the patterns hold their places: the fifth line must appear at the top of
// the right column (x 351) and not move up into a gap. The second run then saves without an edit
// and must give the same bytes.
TEST(SettingsForm, AnExistingFileIsShownAndWrittenBackUnchanged) {
  const std::filesystem::path dir = fresh_dir();
  const std::string existing =
      "d:\\data\\*.adb\r\n\r\n\r\n\r\ne:\\x\\*.gdb\r\n\r\n\r\n\r\n 7\r\n0\r\n";
  write_all(dir / "palmdex.cfg", existing);
  EmulatedMachine machine;
  run_form_keys(machine, dir, "");
  EXPECT_EQ(shown_at(machine, 47, 50), "d:\\data\\*.adb");
  EXPECT_TRUE(texts_at(machine, 47, 70).empty());
  EXPECT_EQ(shown_at(machine, 351, 50), "e:\\x\\*.gdb");
  EXPECT_EQ(shown_at(machine, 227, 130), " 7");
  EXPECT_FALSE(machine.screen().get(16 + 7, 148 + 6)) << "date box must be clear";
  EXPECT_TRUE(machine.screen().get(16, 148)) << "the date box itself";
  EXPECT_EQ(run_form_keys(dir, "F10").written, existing);
}

// A save that cannot be made: the message box, the file as it was, and the form open again.
TEST(SettingsForm, ASaveThatFailsSaysSoAndTheFormStaysOpen) {
  // "kept" is not a default pattern, so the checks tell an untouched file from one rewritten with
  // the defaults.
  const std::string previous = default_file_with(0, "kept");
  struct Case {
    const char* what;
    // Called once palmdex.cfg holds the previous settings, since two of the cases change or
    // replace that file.
    void (*block)(const std::filesystem::path& dir);
  };
  const std::vector<Case> cases = {
      // The temporary file cannot be created (as in a read-only folder, which root can write).
      {"a directory at the temporary name",
       [](const std::filesystem::path& dir) {
         // The inner directory matters: a plain remove fails on a directory that is not empty, so
         // the name cannot be freed that way.
         std::filesystem::create_directories(dir / "palmdex~.cfg" / "in");
       }},
      {"a write-protected palmdex.cfg",
       [](const std::filesystem::path& dir) {
         // Replaces all permissions by read access for the owner, so the form can still load the
         // settings and only the save is refused.
         std::filesystem::permissions(dir / "palmdex.cfg", std::filesystem::perms::owner_read);
       }},
#ifndef _WIN32
      {"a link to another file",
       [](const std::filesystem::path& dir) {
         write_all(dir / "elsewhere.cfg", default_file_with(0, "kept"));
         std::filesystem::remove(dir / "palmdex.cfg");
         // A relative target is resolved from the link's own directory, so this leads to the file
         // written above. Its content equals the previous settings, so reading through the link
         // passes the same checks as the other cases.
         std::filesystem::create_symlink("elsewhere.cfg", dir / "palmdex.cfg");
       }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path dir = fresh_dir();
    write_all(dir / "palmdex.cfg", previous);
    c.block(dir);

    // The form as it opens, waiting in field 1.
    EmulatedMachine opened;
    // This screen is the reference for the pixel comparison below, so it must come from the same
    // directory after block() has run.
    run_form_keys(opened, dir, "");

    // F10: the message, until a key.
    EmulatedMachine told;
    const FormRun shown = run_form_keys(told, dir, "x F10");
    EXPECT_TRUE(shown.result.keys_exhausted) << "the message waits for a key";
    // The x is that of 19 characters centred in 40 cells of 8 pixels from x 160: 160 + 4 * 21 =
    // 244. A message of another length needs another x.
    EXPECT_EQ(shown_at(told, 160 + 4 * (40 - 19), 87), "Settings not saved.");
    EXPECT_EQ(shown.written, previous);

    // The key that closes the message only closes it: the form is back as it was, F10 tries
    // again, and Esc cancels.
    EmulatedMachine again;
    // No text is typed before F10, because the screen must afterwards equal the freshly opened
    // form. The Enter goes to the message; had it reached the form as well, the focus would have
    // moved on.
    const FormRun back = run_form_keys(again, dir, "F10 Enter");
    EXPECT_TRUE(back.result.keys_exhausted);
    EXPECT_EQ(again.screen(), opened.screen());
    EXPECT_EQ(times_drawn(again, "Settings not saved."), 1);
    EmulatedMachine twice;
    // The count of 2 shows that the second F10 made a new attempt, and exit code 42 that the Esc
    // reached the form and not a message still open.
    const FormRun cancelled = run_form_keys(twice, dir, "y F10 Space F10 Space Esc");
    EXPECT_EQ(cancelled.result.exit_code, 42);
    EXPECT_FALSE(cancelled.result.keys_exhausted);
    EXPECT_EQ(times_drawn(twice, "Settings not saved."), 2);
    EXPECT_EQ(cancelled.written, previous);
    // Only the link case has this file, and there it shows that the save did not write through the
    // link. In the other cases the expected text is empty.
    EXPECT_EQ(read_all(dir / "elsewhere.cfg"),
              std::filesystem::exists(dir / "elsewhere.cfg") ? default_file_with(0, "kept") : "");
    // Gives write access back, so that no write-protected file stays behind in the scratch
    // directory.
    std::filesystem::permissions(dir / "palmdex.cfg", std::filesystem::perms::owner_all);
  }
}

#ifndef _WIN32
// Opening a FIFO normally blocks until the other end is opened, and nobody opens it here, so code
// that simply opened the name would hang the test. The first Esc closes the message and the second
// cancels the form. The last check makes sure that the FIFO was not replaced by a file.
TEST(SettingsForm, AFifoAtTheNameIsRefusedWithoutWaiting) {
  const std::filesystem::path dir = fresh_dir();
  ASSERT_EQ(::mkfifo((dir / "palmdex.cfg").c_str(), 0666), 0);
  EmulatedMachine machine;
  const FormRun run = run_form_keys(machine, dir, "F10 Esc Esc");
  EXPECT_EQ(run.result.exit_code, 42);
  EXPECT_EQ(times_drawn(machine, "Settings not saved."), 1);
  EXPECT_EQ(std::filesystem::status(dir / "palmdex.cfg").type(), std::filesystem::file_type::fifo);
}
#endif

TEST(SettingsForm, RestoresTheScreenBeneath) {
  const std::filesystem::path dir = fresh_dir();
  EmulatedMachine machine;
  std::ostringstream out;
  // Edits two fields before cancelling, so that the form has redrawn parts of itself and moved its
  // cursor before the screen is compared.
  push_script(machine, "Tab a Tab Space F9", 0);
  Framebuffer before;
  run_headless(machine, [&](Services& services) {
    Toolkit toolkit(services, out);
    toolkit.enter_graphics();
    toolkit.draw_key_bar(kViewerKeyLabels);
    toolkit.draw_pane_frame(3, 12, 188, 29, "");
    // Taken after the key bar and the frame are drawn and just before the form opens: something
    // must lie beneath, or a form that merely cleared the screen would pass.
    before = machine.screen();
    settings_form(toolkit, dir);
    // The form has to put back the drawing state too, not only the pixels, since its caller goes
    // on drawing with it.
    EXPECT_EQ(toolkit.drawing_state().rule, kRuleText);
    return 0;
  });
  EXPECT_EQ(machine.screen(), before);
  EXPECT_FALSE(machine.cursor().has_value());
}

}  // namespace
}  // namespace palmdex::test
