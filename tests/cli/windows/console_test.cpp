// palmdex-cli.exe in a Windows console (under Wine, a console of Wine's own): what the console
// shows is read back from its screen buffer. With the console's output code page 850 (the
// DOS one), 1252 or 65001 (UTF-8), the accented letters show as themselves; written to a file
// the same answer stays UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "builder/extract_words.h"
#include "builder/sort_buckets.h"
#include "shared/file.h"
#include "shared/record_text.h"
#include "tests/support/capture_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace palmdex {
namespace {

namespace fs = std::filesystem;

// The program as Wine sees it: the build's Unix path on drive Z:, which Wine maps to "/".
std::wstring cli_program() {
  std::wstring path = L"Z:" + fs::path(PALMDEX_CLI_PROGRAM).wstring();
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// Runs palmdex-cli.exe with `arguments`, its standard output and error on `output`; returns its
// exit status.
DWORD run_cli(const std::wstring& arguments, HANDLE output) {
  const std::wstring program = cli_program();
  std::wstring command = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start palmdex-cli.exe, error " << GetLastError();
    return 255;
  }
  DWORD status = 255;
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &status);
  else
    ADD_FAILURE() << "palmdex-cli.exe did not end within a minute";
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

// The console's whole screen buffer, row after row, trailing blanks of each row removed.
std::wstring screen_text(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return L"";
  std::wstring text;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), {0, y}, &read);
    std::wstring line = row.substr(0, read);
    line.erase(line.find_last_not_of(L' ') + 1);
    text += line + L"\n";
  }
  return text;
}

void clear_screen(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
  DWORD written = 0;
  FillConsoleOutputCharacterW(console, L' ',
                              static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y),
                              {0, 0}, &written);
  SetConsoleCursorPosition(console, {0, 0});
}

std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// An index of one appointment whose text holds "Müller" and "Zürich" (u with diaeresis is
// byte 81h of code page 850, as the databases hold it).
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::fresh_dir("console_" + test::current_test_name());
    test::NullLog log;
    File record_text = open_file(dir_ / kRecordTextFileName, "w+b");
    ASSERT_TRUE(record_text);
    RecordTextWriter writer(record_text.get());
    writer.write_header("Dentist", kAppointmentCode, "APPT.ADB");
    writer.write_text("Call M\x81ller in Z\x81rich");
    writer.write_end_mark();
    const WrittenBuckets buckets =
        extract_words(log, record_text.get(), dir_, WordOptions{3, false});
    sort_buckets(log, dir_, dir_ / kWordIndexFileName, buckets);
  }

  std::wstring search_arguments(const std::wstring& text) const {
    return L"-C \"" + dir_.wstring() + L"\" search " + text;
  }

  fs::path dir_;
};

TEST_F(ConsoleTest, AccentedLettersShowAsThemselvesWhateverTheCodePage) {
  // A console of this test's own, whatever it was started with.
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "no console, error " << GetLastError();
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  const UINT own_code_page = GetConsoleOutputCP();
  for (const UINT code_page : {850u, 1252u, 65001u}) {
    SCOPED_TRACE("code page " + std::to_string(code_page));
    ASSERT_TRUE(SetConsoleOutputCP(code_page));
    clear_screen(console);
    // Typed as the user types it: the argument comes in the program's code page.
    EXPECT_EQ(run_cli(search_arguments(L"m\u00fcl"), console), 0u);
    const std::wstring shown = screen_text(console);
    EXPECT_NE(shown.find(L"=> MULLER"), std::wstring::npos) << narrow(shown);
    EXPECT_NE(shown.find(L"Call ***M\u00fcller in Z\u00fcrich"), std::wstring::npos)
        << narrow(shown);
    EXPECT_EQ(shown.find(L"\u00c3"), std::wstring::npos) << "UTF-8 bytes shown one by one";
    EXPECT_EQ(GetConsoleOutputCP(), code_page) << "the console's code page is left as it was";
  }
  SetConsoleOutputCP(own_code_page);
  CloseHandle(console);
  FreeConsole();
}

TEST_F(ConsoleTest, AFileGetsUtf8) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const fs::path answer = dir_ / "answer.txt";
  const HANDLE file = CreateFileW(answer.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  &inherited, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run_cli(search_arguments(L"z\u00fcr"), file), 0u);
  CloseHandle(file);
  const std::string text = test::read_all(answer);
  EXPECT_NE(text.find("=> ZURICH"), std::string::npos) << text;
  EXPECT_NE(text.find("Call M\xC3\xBCller in ***Z\xC3\xBCrich"), std::string::npos) << text;
}

}  // namespace
}  // namespace palmdex
