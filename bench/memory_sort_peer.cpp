// The plain in-memory program: all entries of the whole index in one vector, one std::sort.

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench/blocks.h"
#include "bench/peers.h"
#include "shared/ascii.h"
#include "shared/file.h"
#include "shared/index_entry.h"
#include "shared/word_folding.h"

namespace palmdex::bench {
namespace {

bool is_letter(unsigned char c) { return is_ascii_letter(static_cast<char>(c)); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

using Entry = std::array<unsigned char, kEntrySize>;
constexpr std::size_t kMinWordLength = 3;

}  // namespace

std::uint64_t build_in_memory(const std::filesystem::path& record_text,
                              const std::filesystem::path& word_index) {
  std::vector<Entry> entries;
  for_each_block(record_text, [&](const BlockView& block) {
    const bool dated = block.header[20] == '0';  // appointment words carry the date
    const auto* text = reinterpret_cast<const unsigned char*>(block.text.data());
    const std::size_t n = block.text.size();
    // Offsets in an entry count from the start of the record text file, so the 34 header bytes are
    // added here.
    const std::uint32_t text_start = block.block_offset + 34;
    std::size_t i = 0;
    while (i < n) {
      // A word starts with a letter but may go on with digits: "paper2x" is one word, while "24th"
      // is entered at the 't'.
      if (!is_letter(kFoldTable[text[i]])) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < n && (is_letter(kFoldTable[text[i]]) || is_digit(kFoldTable[text[i]]))) ++i;
      const std::size_t length = i - start;
      if (length < kMinWordLength) continue;
      Entry e;
      // Padding with spaces sorts a word before longer ones that begin with it, as a space is
      // below letters and digits.
      e.fill(' ');
      // The minimum length was tested on the full word; only now is it cut. Dated entries keep 12
      // letters, and six date bytes from the header fill positions 12 to 17.
      const std::size_t keep = std::min(length, dated ? std::size_t{12} : kWordSize);
      for (std::size_t k = 0; k < keep; ++k) e[k] = ascii_upper(kFoldTable[text[start + k]]);
      if (dated) std::memcpy(e.data() + 12, block.header.data() + 14, 6);
      write_u32le(e.data() + 18, block.block_offset);
      write_u32le(e.data() + 22, text_start + static_cast<std::uint32_t>(start));
      entries.push_back(e);
    }
  });

  // No two entries share a word offset, so the order is fully determined although std::sort is not
  // stable. The offsets are decoded first because little-endian bytes do not compare in numeric
  // order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int c = std::memcmp(a.data(), b.data(), kWordSize);
    if (c != 0) return c < 0;
    return read_u32le(a.data() + 22) < read_u32le(b.data() + 22);
  });

  File out = open_file(word_index, "wb");
  if (!out) throw std::runtime_error("cannot create " + word_index.string());
  // Without entries the write is skipped and an empty file remains.
  if (!entries.empty() &&
      std::fwrite(entries.data(), kEntrySize, entries.size(), out.get()) != entries.size()) {
    throw std::runtime_error("write error in " + word_index.string());
  }
  return entries.size();
}

}  // namespace palmdex::bench
