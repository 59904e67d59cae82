// The key loop: typing, moves, views, pop-ups and the start without index files, run on the
// emulated machine with key scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "palmtop/host/key_names.h"
#include "palmtop/viewer/viewer.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/lookup.h"
#include "shared/record_text.h"
#include "viewer_fixture.h"

namespace palmdex::test {
namespace {

// What the record info must show for the entry that `search_text` finds.
struct Expected {
  std::string word;
  BlockHeader header;
};

Expected expected_for(const std::filesystem::path& dir, std::string_view search_text) {
  File ydb = open_file(dir / kWordIndexFileName, "rb");
  File xdb = open_file(dir / kRecordTextFileName, "rb");
  const EntryCount count = count_entries(ydb.get());
  const std::int32_t position = prefix_search(ydb.get(), search_text, count.last_position);
  const IndexEntry entry = read_entry(ydb.get(), position).value();
  return {std::string(entry.word_view()), read_block_header(xdb.get(), entry.block_offset).value()};
}

class ViewerKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_dir();
    write_index(dir_, make_index(sample_records()));
  }

  // The screen after the viewer ran `script` over the sample index.
  Framebuffer screen_after(std::string_view script) {
    EmulatedMachine machine;
    run_viewer_keys(machine, dir_, script);
    return machine.screen();
  }

  std::filesystem::path dir_;
};

TEST_F(ViewerKeys, TypingSearchesAndShowsTheRecordFound) {
  EmulatedMachine machine;
  const ViewerRun run = run_viewer_keys(machine, dir_, "k e y");
  EXPECT_TRUE(run.result.keys_exhausted);
  EXPECT_EQ(run.result.exit_code, 0);

  const Expected expected = expected_for(dir_, "KEY");
  ASSERT_EQ(expected.word.substr(0, 3), "KEY");
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "KEY");
  EXPECT_EQ(shown_at(machine, kSearchX, kCurrentRowY), expected.word);
  EXPECT_EQ(padded_shown_at(machine, 7, 60), unpadded(expected.header.title.substr(0, 18)));
  EXPECT_EQ(
      padded_shown_at(machine, 7, 36),
      unpadded(std::string(::pdx_palmtop_application_name(expected.header.application_code))));
  EXPECT_EQ(padded_shown_at(machine, 7, 48), expected.header.file_name);
  // The current row is light on dark: most of its cells are black.
  int black = 0;
  for (int y = kCurrentRowY; y < kCurrentRowY + 11; ++y) {
    for (int x = 7; x < 7 + 180; ++x) black += machine.screen().get(x, y) ? 1 : 0;
  }
  EXPECT_GT(black, 180 * 11 / 2);
}

TEST_F(ViewerKeys, SearchTextHoldsEighteenCharacters) {
  const std::string eighteen = "a b c d e f g h i j k l m n o p q r";
  EmulatedMachine machine;
  run_viewer_keys(machine, dir_, eighteen + " s");
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(screen_after(eighteen + " s"), screen_after(eighteen));
}

TEST_F(ViewerKeys, KeysWithoutACommandDoNothing) {
  const Framebuffer typed = screen_after("k e y");
  EXPECT_EQ(screen_after("k e y F4 Enter Tab Space . , - ! Right"), typed);
  // A key code of the table acts whatever character it carries: Down with a 'k'.
  EmulatedMachine machine;
  push_script(machine, "k e y");
  machine.push_key(Key{'k', 0x50}, kWhenAsked);
  run_viewer_on(machine, dir_);
  EXPECT_NE(padded_shown_at(machine, kSearchX, kSearchY), "KEYK");
  EXPECT_EQ(screen_after("k e y Down"), machine.screen());
}

TEST_F(ViewerKeys, BackspaceOnOneCharacterRedrawsWithoutStoppingForKeys) {
  EmulatedMachine machine;
  push_script(machine, "z Backspace");
  // A key already waiting when Backspace empties the search text does not stop the redraw.
  push_script(machine, "F4", 0);
  run_viewer_on(machine, dir_);

  const Expected first = expected_for(dir_, "AAAAA");
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "");
  EXPECT_EQ(shown_at(machine, kSearchX, kCurrentRowY), first.word);
  EXPECT_EQ(padded_shown_at(machine, 7, 60), unpadded(first.header.title.substr(0, 18)));
  EXPECT_EQ(padded_shown_at(machine, 196, 16), "Aardvark Books");

  // Backspace with an empty search text changes nothing.
  EXPECT_EQ(screen_after("k Esc Backspace"), screen_after("k Esc"));
}

TEST_F(ViewerKeys, LongerTextAfterBackspaceStopsForAWaitingKey) {
  // "ke" -> "k" with F4 waiting: the search line shows "K" and nothing else is drawn for it.
  EmulatedMachine machine;
  push_script(machine, "k e Backspace");
  push_script(machine, "F4", 0);
  run_viewer_on(machine, dir_);
  EmulatedMachine before;
  run_viewer_keys(before, dir_, "k e");
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "K");
  EXPECT_EQ(texts_at(machine, 7, 60).size(), texts_at(before, 7, 60).size());
  EXPECT_EQ(texts_at(machine, kSearchX, kCurrentRowY).size(),
            texts_at(before, kSearchX, kCurrentRowY).size());
}

TEST_F(ViewerKeys, MovesAtTheBoundsKeepThePositionAndTakeTheWord) {
  const Expected first = expected_for(dir_, "AAAAA");
  EmulatedMachine at_top;
  run_viewer_keys(at_top, dir_, "z Home Up");
  EXPECT_EQ(shown_at(at_top, kSearchX, kCurrentRowY), first.word);
  EXPECT_EQ(padded_shown_at(at_top, kSearchX, kSearchY), "AARDVARK");
  // The next character goes on from the current word's search form.
  EmulatedMachine typed_on;
  run_viewer_keys(typed_on, dir_, "z Home Up s");
  EXPECT_EQ(padded_shown_at(typed_on, kSearchX, kSearchY), "AARDVARKS");

  EmulatedMachine at_bottom;
  run_viewer_keys(at_bottom, dir_, "End Down");
  const std::vector<FixtureRecord> records = sample_records();
  const IndexBytes index = make_index(records);
  const std::string last_word(index.entries.back().word_view());
  EXPECT_EQ(shown_at(at_bottom, kSearchX, kCurrentRowY), last_word);
  for (int k = 5; k < 9; ++k) {
    EXPECT_EQ(shown_at(at_bottom, kSearchX, row_y(k)), std::string(18, ' ')) << "row " << k;
  }
  EXPECT_EQ(screen_after("End Down"), screen_after("End"));
  EXPECT_EQ(screen_after("z Home Up"), screen_after("z Home"));
}

TEST_F(ViewerKeys, MoveToAnEighteenCharacterWordShowsSeventeen) {
  EmulatedMachine machine;
  run_viewer_keys(machine, dir_, "t e l e c Down Up");
  EXPECT_EQ(shown_at(machine, kSearchX, kCurrentRowY), "TELECOMMUNICATIONS");
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "TELECOMMUNICATION");
}

TEST_F(ViewerKeys, PageMovesStopAtTheEnds) {
  const IndexBytes index = make_index(sample_records());
  const std::int32_t last = static_cast<std::int32_t>(index.entries.size()) - 1;
  auto word = [&](std::int32_t p) { return std::string(index.entries[p].word_view()); };
  struct Case {
    const char* script;
    std::int32_t position;
  };
  const Case cases[] = {
      {"Home PgDn", 4},      {"Home F10 F10", 8}, {"End PgUp", last - 4}, {"End F9 Up", last - 5},
      {"Home PgUp", 0},      {"End PgDn", last},  {"F8 F7", 0},           {"F7 F8", last},
      {"Home Down Down", 2}, {"Home PgDn Up", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EmulatedMachine machine;
    run_viewer_keys(machine, dir_, c.script);
    EXPECT_EQ(shown_at(machine, kSearchX, kCurrentRowY), word(c.position));
  }
}

TEST_F(ViewerKeys, EscAndDelClearTheSearchText) {
  for (const char* key : {"Esc", "Del"}) {
    SCOPED_TRACE(key);
    EmulatedMachine machine;
    run_viewer_keys(machine, dir_, std::string("k e y ") + key);
    EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "");
    EXPECT_EQ(shown_at(machine, kSearchX, kCurrentRowY), expected_for(dir_, "AAAAA").word);
  }
}

TEST_F(ViewerKeys, F6CyclesOverviewSplitDetail) {
  // The frames of each view, found on the screen: Overview has no frame above y 75 on the right,
  // Split has a frame line at y 75, Detail none there.
  auto frame_at = [](const Framebuffer& s, int y) { return s.get(400, y); };
  const Framebuffer overview = screen_after("k e y F6");
  const Framebuffer split = screen_after("k e y F6 F6");
  const Framebuffer detail = screen_after("k e y F6 F6 F6");
  EXPECT_FALSE(frame_at(overview, 12));
  EXPECT_TRUE(frame_at(overview, 75));
  EXPECT_TRUE(frame_at(split, 12));
  EXPECT_TRUE(frame_at(split, 75));
  EXPECT_TRUE(frame_at(detail, 12));
  EXPECT_FALSE(frame_at(detail, 75));
  EXPECT_EQ(screen_after("k e y F6 F6 F6 F6"), overview);

  expect_golden(overview, "view_overview");
  expect_golden(split, "view_split");
  expect_golden(detail, "view_detail");
}

TEST_F(ViewerKeys, RowDetailsInOverviewAndSplit) {
  EmulatedMachine machine;
  run_viewer_keys(machine, dir_, "k e y F6");
  const Expected expected = expected_for(dir_, "KEY");
  EXPECT_EQ(padded_shown_at(machine, 196, kCurrentRowY),
            unpadded(expected.header.title.substr(0, 18)));
  EXPECT_EQ(
      padded_shown_at(machine, 421, kCurrentRowY),
      unpadded(std::string(::pdx_palmtop_application_name(expected.header.application_code))));
  // Overview draws no text pane: line 1 was drawn only while typing in Detail.
  EmulatedMachine typed;
  run_viewer_keys(typed, dir_, "k e y");
  EXPECT_EQ(texts_at(machine, 196, 26).size(), texts_at(typed, 196, 26).size());
}

TEST_F(ViewerKeys, KeyDuringTheWordListLeavesRecordInfoAndTextAsTheyWere) {
  // A machine on which F4 (no command) arrives while the third row of the word list is drawn
  // for the second typed character.
  class KeyDuringWordList : public EmulatedMachine {
   public:
    Key read_key() override {
      const Key key = EmulatedMachine::read_key();
      ++reads_;
      return key;
    }
    void text(std::int16_t x, std::int16_t y, std::string_view t) override {
      EmulatedMachine::text(x, y, t);
      if (reads_ == 2 && !pushed_ && x == kSearchX && y == row_y(2)) {
        push_key(function_key(4), 0);
        pushed_ = true;
      }
    }

   private:
    int reads_ = 0;
    bool pushed_ = false;
  };

  // "K" and "KI" find different records.
  write_index(dir_, make_index({{"Alpha", kPhoneBookCode, "A.PDB", "kettle kettle kettle"},
                                {"Beta", kDatabaseCode, "B.GDB", "kiwi"}}));
  KeyDuringWordList machine;
  push_script(machine, "k i");
  run_viewer_on(machine, dir_);
  const Framebuffer after_k = screen_after("k");
  const Framebuffer after_ke = screen_after("k i");
  ASSERT_NE(after_k.crop(0, 30, 190, 40), after_ke.crop(0, 30, 190, 40));

  const Framebuffer& screen = machine.screen();
  EXPECT_EQ(screen.crop(0, 30, 190, 40), after_k.crop(0, 30, 190, 40)) << "record info";
  EXPECT_EQ(screen.crop(192, 12, 448, 176), after_k.crop(192, 12, 448, 176)) << "text pane";
  EXPECT_EQ(screen.crop(0, 75, 190, 113), after_ke.crop(0, 75, 190, 113)) << "word list";
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "KI");
}

TEST_F(ViewerKeys, WaitingF6AndPgDnPressesSkipTheirStaleWork) {
  // A machine on which the keys of `waiting` are already there when the first of them is read:
  // every one but the last finds the next one waiting.
  class KeysWaitingFrom : public EmulatedMachine {
   public:
    KeysWaitingFrom(int asked, std::string_view waiting) : asked_(asked), waiting_(waiting) {}
    Key read_key() override {
      if (++reads_ == asked_ + 1) push_script(*this, waiting_, 0);
      return EmulatedMachine::read_key();
    }

   private:
    int asked_;
    std::string waiting_;
    int reads_ = 0;
  };
  const auto drawing_calls = [](const EmulatedMachine& machine) {
    return std::count_if(machine.calls().begin(), machine.calls().end(), [](const ServiceCall& c) {
      return c.id == ServiceId::kText || c.id == ServiceId::kRectangle;
    });
  };
  struct Case {
    const char* asked;
    int asked_count;
    const char* waiting;
  };
  for (const Case& c :
       {Case{"k e y", 3, "F6 F6"}, Case{"k e y", 3, "F6 F6 F6"}, Case{"k e y", 3, "PgDn PgDn PgDn"},
        Case{"k e y F6", 4, "PgDn PgDn"}, Case{"k e y", 3, "F6 PgDn F6"}}) {
    SCOPED_TRACE(std::string(c.asked) + " | " + c.waiting);
    const std::string all = std::string(c.asked) + " " + c.waiting;
    EmulatedMachine asked;
    run_viewer_keys(asked, dir_, all);
    KeysWaitingFrom machine(c.asked_count, c.waiting);
    // The first waiting key is pushed when it is read: it arrives when asked.
    push_script(machine, c.asked);
    push_script(machine, "F4");
    run_viewer_on(machine, dir_);
    // F4 (no command) stands in for the first waiting key: read, it lets the others in.
    EmulatedMachine with_f4;
    run_viewer_keys(with_f4, dir_, std::string(c.asked) + " F4 " + c.waiting);
    EXPECT_EQ(machine.screen(), with_f4.screen());
    EXPECT_EQ(machine.screen(), asked.screen());
    EXPECT_LT(drawing_calls(machine), drawing_calls(with_f4));
  }
}

TEST_F(ViewerKeys, FastTypingSearchesOnlyTheLastCharacter) {
  EmulatedMachine machine;
  push_script(machine, "k e y", 0);
  run_viewer_on(machine, dir_);
  // The search line is drawn once, with the whole text.
  EXPECT_EQ(texts_at(machine, kSearchX, kSearchY).size(), 1u);
  EXPECT_EQ(padded_shown_at(machine, kSearchX, kSearchY), "KEY");
  EXPECT_EQ(machine.screen(), screen_after("k e y"));
}

TEST_F(ViewerKeys, HelpAndAboutRestoreTheScreenAndSwallowTheirKey) {
  const Framebuffer typed = screen_after("k e y");
  for (const char* script : {"k e y F1 x", "k e y F2 Down", "k e y F1 F3"}) {
    SCOPED_TRACE(script);
    EmulatedMachine machine;
    const ViewerRun run = run_viewer_keys(machine, dir_, script);
    EXPECT_TRUE(run.result.keys_exhausted);
    EXPECT_EQ(machine.screen(), typed);
  }
  EmulatedMachine help;
  run_viewer_keys(help, dir_, "F1");
  EXPECT_EQ(times_drawn(help, "[F10],[PgDn] = Plus 4 words"), 1);
}

TEST_F(ViewerKeys, QuitEndsWithStatusZeroInTextMode) {
  EmulatedMachine machine;
  const ViewerRun run = run_viewer_keys(machine, dir_, "k e y F3 x");
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_FALSE(run.result.keys_exhausted);
  EXPECT_EQ(machine.keys_left(), 1u);
  EXPECT_EQ(machine.system_codes(), (std::vector<std::uint8_t>{0x20, 0x60}));
  EXPECT_EQ(machine.display_mode_now(), kTextMode);
}

TEST_F(ViewerKeys, OtherMachinesAreRefusedBeforeTheScreenChanges) {
  for (const MachineIdentity identity :
       {MachineIdentity{0x4850, 0x0103}, MachineIdentity{0x4851, 0x0100}}) {
    EmulatedMachine machine;
    machine.set_identity(identity);
    const ViewerRun run = run_viewer_keys(machine, dir_, "k");
    EXPECT_EQ(run.result.exit_code, 1);
    EXPECT_EQ(run.output, "This program runs only on the HP100LX palmtop.\n");
    EXPECT_TRUE(machine.display_modes().empty());
  }
}

TEST_F(ViewerKeys, SettingsFormFromTheBrowserRestoresTheScreen) {
  EmulatedMachine machine;
  run_viewer_keys(machine, dir_, "k e y F5 F9");
  EXPECT_EQ(machine.screen(), screen_after("k e y"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "palmdex.cfg"));
  // Keys after the form go to the browser again.
  EmulatedMachine again;
  run_viewer_keys(again, dir_, "F5 F10 k e y");
  EXPECT_EQ(padded_shown_at(again, kSearchX, kSearchY), "KEY");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "palmdex.cfg"));
}

// With memory for the About window's save buffer (5,467 bytes) and not for the help window's
// (14,151) or the form's (14,783), F1 and F5 do nothing: nothing of them is drawn, they take no
// key and write no file, and the keys after them are the browser's.
TEST_F(ViewerKeys, WindowsWithoutMemoryDoNotOpenAndTheKeysGoOn) {
  const std::size_t room_for_about = 8000;
  struct Case {
    const char* keys;
    const char* same_screen_as;
  };
  for (const Case& c :
       {Case{"k e y F1 F5 F2", "k e y F2"}, Case{"k e y F5 F10 F1 x", "k e y PgDn x"},
        Case{"F5 Tab F10 k e y", "PgDn k e y"}}) {
    SCOPED_TRACE(c.keys);
    EmulatedMachine machine;
    const ViewerRun run = run_viewer_keys(machine, dir_, c.keys, room_for_about);
    EXPECT_TRUE(run.result.keys_exhausted);
    EXPECT_EQ(machine.screen(), screen_after(c.same_screen_as));
    EXPECT_EQ(times_drawn(machine, "[F10],[PgDn] = Plus 4 words"), 0);
    EXPECT_EQ(times_drawn(machine, "Database directorys:"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "palmdex.cfg"));
  }
}

TEST(ViewerAbout, CountLineOfAnIndexOf812Entries) {
  const std::filesystem::path dir = fresh_dir();
  IndexBytes index = make_index({{"Numbers", kDatabaseCode, "NUM.GDB", "one"}});
  index.entries.clear();
  for (int i = 0; i < 812; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "W%04d", i);
    index.entries.push_back(make_entry(word, 0, 34));
  }
  write_index(dir, index);
  EmulatedMachine machine;
  run_viewer_keys(machine, dir, "F2");
  EXPECT_EQ(shown_at(machine, 130, 117), "          812 index words");
  EXPECT_EQ(about_count_line(1234567), "      1234567 index words");
}

// A directory of either name is no index file either: it would read as an index of 2^63 - 1
// bytes.
TEST(ViewerStart, MissingIndexFilesGiveOneMessageOneFormThenTheEnd) {
  struct Case {
    const char* name;
    bool record_text;
    bool word_index;
    const char* directory = nullptr;  // made in place of this file
  };
  for (const Case c : {Case{"both missing", false, false}, Case{"no word index", true, false},
                       Case{"no record text", false, true},
                       Case{"word index a directory", true, false, kWordIndexFileName},
                       Case{"record text a directory", false, true, kRecordTextFileName}}) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = fresh_dir() / c.name;
    std::filesystem::create_directories(dir);
    if (c.record_text) open_file(dir / kRecordTextFileName, "wb");
    if (c.word_index) open_file(dir / kWordIndexFileName, "wb");
    if (c.directory != nullptr) std::filesystem::create_directories(dir / c.directory / "inside");
    EmulatedMachine machine;
    // The key that ends the message box is the one the form reads: F10 accepts the form.
    const ViewerRun run = run_viewer_keys(machine, dir, "F10 k");
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_FALSE(run.result.keys_exhausted) << "the end must not wait for a further key";
    EXPECT_EQ(machine.keys_left(), 1u);
    EXPECT_EQ(times_drawn(machine, "Start first palmidx."), 1);
    // Centred in the message box as every message is: 4 pixels right for each character
    // short of 40.
    EXPECT_EQ(texts_at(machine, 160 + 4 * (40 - 20), 87),
              std::vector<std::string>{"Start first palmidx."});
    EXPECT_EQ(machine.bells(), 1u);
    EXPECT_EQ(times_drawn(machine, "Palmdex konfiguration"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "palmdex.cfg"));
    EXPECT_EQ(machine.system_codes(), (std::vector<std::uint8_t>{0x20, 0x60}));
  }
}

TEST(ViewerEmptyIndex, ShowsBlankRowsAndReadsNothing) {
  const std::filesystem::path dir = fresh_dir();
  write_index(dir, IndexBytes{});
  EmulatedMachine machine;
  const ViewerRun run = run_viewer_keys(machine, dir, "k e y Down End Home PgDn F6 F6 Esc F2");
  EXPECT_TRUE(run.result.keys_exhausted);
  EXPECT_EQ(shown_at(machine, 130, 117), "            0 index words");
  for (int k = 0; k < PALMDEX_WORD_LIST_ROWS; ++k)
    EXPECT_EQ(shown_at(machine, kSearchX, row_y(k)), std::string(18, ' '));
  EXPECT_EQ(padded_shown_at(machine, 7, 60), "");
  EXPECT_EQ(padded_shown_at(machine, 7, 36), "");
  EXPECT_EQ(padded_shown_at(machine, 7, 48), "");
  EXPECT_EQ(padded_shown_at(machine, 196, 16), "");
  EXPECT_EQ(padded_shown_at(machine, 196, kCurrentRowY), "");
}

TEST(ViewerDamagedIndex, EntriesPointingPastTheRecordTextShowNothing) {
  const std::filesystem::path dir = fresh_dir();
  IndexBytes index = make_index({{"Only", kPhoneBookCode, "A.PDB", "only record"}});
  index.entries = {make_entry("FAR", 5000, 5100), make_entry("NEAR", 0, 34),
                   make_entry("WRAP", 0xFFFFFFF0u, 0xFFFFFFFFu)};
  write_index(dir, index);
  for (const char* script : {"f", "w", "f F6 F6"}) {
    SCOPED_TRACE(script);
    EmulatedMachine machine;
    run_viewer_keys(machine, dir, script);
    EXPECT_EQ(padded_shown_at(machine, 7, 60), "");
    EXPECT_EQ(padded_shown_at(machine, 196, 16), "");
  }
}

TEST(ViewerTextPane, LinesOfTheRecordAsDrawn) {
  const std::filesystem::path dir = fresh_dir();
  const std::string text =
      std::string("first line\r\nzero\0 hidden\r\n", 26) + std::string(120, 'x') + "\nthird word";
  write_index(dir, make_index({{"Note", kNoteTakerCode, "N.NDB", text}}));
  EmulatedMachine machine;
  run_viewer_keys(machine, dir, "t h i");
  const std::vector<std::string> expected = {"first line ",        "zero",
                                             std::string(55, 'x'), std::string(55, 'x'),
                                             std::string(10, 'x'), "==>third word"};
  for (std::size_t t = 0; t < expected.size(); ++t) {
    EXPECT_EQ(padded_shown_at(machine, 196, 16 + 10 * static_cast<int>(t)), unpadded(expected[t]))
        << "line " << t;
  }
  for (int t = 6; t <= 16; ++t) EXPECT_EQ(padded_shown_at(machine, 196, 16 + 10 * t), "");
}

}  // namespace
}  // namespace palmdex::test
