// Reading palmdex.xdb back block by block, for the peers that index the same record texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace palmdex::bench {

struct BlockView {
  std::uint32_t block_offset = 0;  // of the 34-byte header
  std::string_view header;         // the 34 header bytes
  std::string_view text;           // between the header and the end mark "&@"
};

// Calls `visit` for every whole block of the record text file, in file order. The views
// are valid only during the call. A last block without its end mark is not visited.
// Returns the number of blocks visited; throws std::runtime_error when the file cannot be read.
std::uint64_t for_each_block(const std::filesystem::path& record_text,
                             const std::function<void(const BlockView&)>& visit);

}  // namespace palmdex::bench
