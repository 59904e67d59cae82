// Text for a Windows console. palmdex-cli writes UTF-8; a console shows bytes in its own code
// page (850, 1252, ...), so "Müller" would come out as "MÃ¼ller". While a ConsoleText lives,
// whatever goes to std::cout or std::cerr whose handle is a console is shown as the console
// shows text: converted from UTF-8 to UTF-16 and written with WriteConsoleW, whatever the
// console's code page. A stream whose handle is a file or a pipe keeps its UTF-8 bytes, and on
// other systems nothing changes.
#pragma once

#include <iosfwd>
#include <memory>
#include <streambuf>

namespace palmdex {

class ConsoleText {
 public:
  // Routes std::cout and std::cerr to their consoles, where they are consoles.
  ConsoleText();
  // Flushes and gives the streams back their own buffers.
  ~ConsoleText();
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

 private:
  struct Routed {
    std::ostream* stream;
    std::streambuf* own_buffer;
    std::unique_ptr<std::streambuf> console_buffer;
  };
  Routed out_;
  Routed err_;
};

}  // namespace palmdex
