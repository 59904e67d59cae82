#include "cli/console_text.h"

#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace palmdex {

namespace {

#ifdef _WIN32

// How many bytes at the end of `text` are the start of a UTF-8 sequence whose continuation
// bytes have not come yet (0 to 3).
std::size_t incomplete_tail(const std::string& text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// A stream buffer that collects UTF-8 and writes it to a console as UTF-16. A sequence cut
// between two writes waits for its remaining bytes; bytes that are not UTF-8 are shown as the
// replacement character.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { write_out(true); }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    pending_ += traits_type::to_char_type(ch);
    if (pending_.size() >= kChunk) write_out(false);
    return ch;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= kChunk) write_out(false);
    return count;
  }
  int sync() override { return write_out(false) ? 0 : -1; }

 private:
  static constexpr std::size_t kChunk = 4096;

  bool write_out(bool all) {
    const std::size_t keep = all ? 0 : incomplete_tail(pending_);
    const std::size_t bytes = pending_.size() - keep;
    bool written = true;
    if (bytes > 0) {
      const int units =
          MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(bytes), nullptr, 0);
      std::wstring wide(static_cast<std::size_t>(units), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(bytes), wide.data(), units);
      DWORD done = 0;
      for (std::size_t at = 0; at < wide.size() && written; at += done) {
        written = WriteConsoleW(console_, wide.data() + at, static_cast<DWORD>(wide.size() - at),
                                &done, nullptr) != 0 &&
                  done > 0;
      }
    }
    pending_.erase(0, bytes);
    return written;
  }

  HANDLE console_;
  std::string pending_;
};

std::unique_ptr<std::streambuf> console_buffer_for(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0)
    return nullptr;  // a file, a pipe or nothing: the bytes go out as they are
  return std::make_unique<ConsoleBuffer>(handle);
}

#else

std::unique_ptr<std::streambuf> console_buffer_for(int) { return nullptr; }

#endif

}  // namespace

#ifdef _WIN32
constexpr auto kStandardOutput = STD_OUTPUT_HANDLE;
constexpr auto kStandardError = STD_ERROR_HANDLE;
#else
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;
#endif

ConsoleText::ConsoleText()
    : out_{&std::cout, std::cout.rdbuf(), console_buffer_for(kStandardOutput)},
      err_{&std::cerr, std::cerr.rdbuf(), console_buffer_for(kStandardError)} {
  for (Routed* routed : {&out_, &err_}) {
    if (routed->console_buffer) {
      routed->stream->flush();
      routed->stream->rdbuf(routed->console_buffer.get());
    }
  }
}

ConsoleText::~ConsoleText() {
  for (Routed* routed : {&out_, &err_}) {
    if (routed->console_buffer) {
      routed->stream->flush();
      routed->stream->rdbuf(routed->own_buffer);
    }
  }
}

}  // namespace palmdex
