#include "bench/blocks.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "shared/file.h"
#include "shared/record_text.h"

namespace palmdex::bench {

std::uint64_t for_each_block(const std::filesystem::path& record_text,
                             const std::function<void(const BlockView&)>& visit) {
  File file = open_file(record_text, "rb");
  if (!file) throw std::runtime_error("cannot open " + record_text.string());

  std::vector<char> buffer(std::size_t{4} << 20);
  std::size_t begin = 0;   // first unparsed byte in the buffer
  std::size_t end = 0;     // one past the last byte read
  std::uint64_t base = 0;  // file offset of buffer[0]
  std::uint64_t blocks = 0;
  bool at_eof = false;

  for (;;) {
    // Look for the block starting at `begin`: its header, then the first "&@" behind it.
    bool found = false;
    if (end - begin >= kBlockHeaderSize + 2) {
      const char* text = buffer.data() + begin + kBlockHeaderSize;
      const char* limit = buffer.data() + end;
      for (const char* p = text; p + 1 < limit;) {
        const void* hit = std::memchr(p, '&', static_cast<std::size_t>(limit - 1 - p));
        if (hit == nullptr) break;
        p = static_cast<const char*>(hit);
        if (p[1] == '@') {
          BlockView view;
          view.block_offset = static_cast<std::uint32_t>(base + begin);
          view.header = std::string_view(buffer.data() + begin, kBlockHeaderSize);
          view.text = std::string_view(text, static_cast<std::size_t>(p - text));
          visit(view);
          ++blocks;
          begin = static_cast<std::size_t>(p + 2 - buffer.data());
          found = true;
          break;
        }
        ++p;
      }
    }
    if (found) continue;
    if (at_eof) return blocks;

    // Keep the unfinished block, make room and read on.
    std::memmove(buffer.data(), buffer.data() + begin, end - begin);
    base += begin;
    end -= begin;
    begin = 0;
    if (end == buffer.size()) buffer.resize(buffer.size() * 2);
    const std::size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, file.get());
    if (got == 0) {
      if (std::ferror(file.get()))
        throw std::runtime_error("read error in " + record_text.string());
      at_eof = true;
    }
    end += got;
  }
}

}  // namespace palmdex::bench
