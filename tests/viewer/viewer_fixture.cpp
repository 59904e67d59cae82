#include "viewer_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "palmtop/host/key_names.h"
#include "palmtop/toolkit.h"
#include "palmtop/viewer/viewer.h"
#include "shared/file.h"
#include "shared/record_block.h"

namespace palmdex::test {

namespace {

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_letter_or_digit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

IndexEntry make_entry(std::string_view word, std::uint32_t block_offset,
                      std::uint32_t word_offset) {
  IndexEntry entry;
  entry.word.fill(' ');
  std::copy_n(word.begin(), std::min(word.size(), kWordSize), entry.word.begin());
  entry.block_offset = block_offset;
  entry.word_offset = word_offset;
  return entry;
}

IndexBytes make_index(const std::vector<FixtureRecord>& records) {
  IndexBytes index;
  for (const FixtureRecord& record : records) {
    const auto block = static_cast<std::uint32_t>(index.record_text.size());
    index.blocks.push_back(block);
    index.record_text +=
        format_block_header(record.title, record.application_code, record.file_name);
    const auto text_start = static_cast<std::uint32_t>(index.record_text.size());
    index.record_text += record.text;
    index.record_text += kEndMark;
    const std::string& t = record.text;
    for (std::size_t i = 0; i < t.size();) {
      if (!is_letter(t[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < t.size() && is_letter_or_digit(t[end])) ++end;
      if (end - i >= 3) {
        std::string word = t.substr(i, end - i);
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        index.entries.push_back(
            make_entry(word, block, text_start + static_cast<std::uint32_t>(i)));
      }
      i = end;
    }
  }
  std::stable_sort(index.entries.begin(), index.entries.end(),
                   [](const IndexEntry& a, const IndexEntry& b) {
                     const auto wa = a.word_view();
                     const auto wb = b.word_view();
                     if (wa != wb) {
                       return std::lexicographical_compare(
                           wa.begin(), wa.end(), wb.begin(), wb.end(), [](char x, char y) {
                             return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                           });
                     }
                     return a.word_offset < b.word_offset;
                   });
  return index;
}

void write_index(const std::filesystem::path& dir, const IndexBytes& index) {
  File xdb = open_file(dir / kRecordTextFileName, "wb");
  ASSERT_TRUE(xdb);
  std::fwrite(index.record_text.data(), 1, index.record_text.size(), xdb.get());
  File ydb = open_file(dir / kWordIndexFileName, "wb");
  ASSERT_TRUE(ydb);
  for (const IndexEntry& entry : index.entries) {
    const auto bytes = encode_entry(entry);
    std::fwrite(bytes.data(), 1, bytes.size(), ydb.get());
  }
}

std::filesystem::path fresh_dir() {
  return fresh_dir(std::filesystem::path(current_test_name(/*with_suite=*/true)));
}

ProgramRun run_shell_command(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<FixtureRecord> sample_records() {
  return {
      {"Key Locksmith Ltd", kPhoneBookCode, "PHONE.PDB",
       "Key Locksmith Ltd\n555-0142\nHigh Street 12, Lowtown\nSpare keys kept in the office\n"},
      {"Dentist     950305", kAppointmentCode, "APPT.ADB",
       "Dentist appointment, bring the insurance card"},
      {"Shopping list", kNoteTakerCode, "NOTES.NDB",
       "Shopping list\r\nmilk\r\nbread\r\nkeyboard cleaner\r\n"},
      {"Telecommunications", kDatabaseCode, "WORK.GDB",
       "Telecommunications\nprojects in the north office; the keypad codes change monthly\n"},
      {"Aardvark Books", kPhoneBookCode, "PHONE.PDB",
       "Aardvark Books\nsecond hand and rare\nZebra Lane 3\n"},
  };
}

ViewerRun run_viewer_on(EmulatedMachine& machine, const std::filesystem::path& dir) {
  ViewerRun run;
  std::ostringstream out;
  run.result = run_headless(machine, [&](Services& services) -> int {
    Toolkit toolkit(services, out);
    set_up_screen(toolkit);
    run_viewer(toolkit, dir);
  });
  run.output = out.str();
  return run;
}

void push_script(EmulatedMachine& machine, std::string_view script,
                 std::uint32_t after_drawing_calls) {
  const KeyScript keys = parse_key_script(script);
  EXPECT_EQ(keys.error, "") << "in key script: " << script;
  for (const Key& key : keys.keys) machine.push_key(key, after_drawing_calls);
}

ViewerRun run_viewer_keys(EmulatedMachine& machine, const std::filesystem::path& dir,
                          std::string_view script) {
  push_script(machine, script);
  return run_viewer_on(machine, dir);
}

std::vector<std::string> texts_at(const EmulatedMachine& machine, int x, int y) {
  std::vector<std::string> texts;
  for (const ServiceCall& call : machine.calls()) {
    if (call.id == ServiceId::kText && call.a == x && call.b == y) texts.push_back(call.text);
  }
  return texts;
}

std::string shown_at(const EmulatedMachine& machine, int x, int y) {
  const std::vector<std::string> texts = texts_at(machine, x, y);
  return texts.empty() ? std::string() : texts.back();
}

int times_drawn(const EmulatedMachine& machine, std::string_view text) {
  return static_cast<int>(std::count_if(
      machine.calls().begin(), machine.calls().end(),
      [&](const ServiceCall& call) { return call.id == ServiceId::kText && call.text == text; }));
}

void expect_golden(const Framebuffer& actual, const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(PALMDEX_SOURCE_DIR) / "tests" / "viewer" / "golden" / (name + ".pbm");
  if (std::getenv("PALMDEX_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(write_pbm(actual, golden)) << "cannot write " << golden;
    write_png(actual, std::filesystem::current_path() / (name + ".png"), 2);
    return;
  }
  const std::optional<Framebuffer> expected = read_pbm(golden);
  ASSERT_TRUE(expected) << "missing golden screen " << golden
                        << " (run with PALMDEX_UPDATE_GOLDEN=1 to write it)";
  const auto difference = expected->first_difference(actual);
  if (difference) {
    const std::filesystem::path written = std::filesystem::current_path() / (name + ".actual.pbm");
    write_pbm(actual, written);
    ADD_FAILURE() << "screen differs from " << golden << " first at (" << difference->first << ", "
                  << difference->second << "); actual screen written to " << written;
  }
}

}  // namespace palmdex::test
