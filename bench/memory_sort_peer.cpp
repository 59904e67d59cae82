// The plain in-memory program: all entries of the whole index in one vector, one std::sort.

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench/peers.h"
#include "bench/blocks.h"
#include "shared/ascii.h"
#include "shared/file.h"
#include "shared/index_entry.h"

namespace palmdex::bench {
namespace {

// Code page 850 letters folded to plain capitals; every other byte unchanged.
constexpr std::array<unsigned char, 256> make_fold_table() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  constexpr std::pair<int, char> kFolds[] = {
      {128, 'C'}, {129, 'U'}, {130, 'E'}, {131, 'A'}, {132, 'A'}, {133, 'A'}, {134, 'A'},
      {135, 'C'}, {136, 'E'}, {137, 'E'}, {138, 'E'}, {139, 'I'}, {140, 'I'}, {141, 'I'},
      {142, 'A'}, {143, 'A'}, {144, 'E'}, {145, 'A'}, {146, 'A'}, {147, 'O'}, {148, 'O'},
      {149, 'O'}, {150, 'U'}, {151, 'U'}, {152, 'Y'}, {153, 'O'}, {154, 'U'}, {155, 'O'},
      {160, 'A'}, {161, 'I'}, {162, 'O'}, {163, 'U'}, {164, 'N'}, {165, 'N'}, {225, 'S'}};
  for (const auto& [code, letter] : kFolds) {
    t[static_cast<std::size_t>(code)] = static_cast<unsigned char>(letter);
  }
  return t;
}
constexpr auto kFold = make_fold_table();

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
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
    const std::uint32_t text_start = block.block_offset + 34;
    std::size_t i = 0;
    while (i < n) {
      if (!is_letter(kFold[text[i]])) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < n && (is_letter(kFold[text[i]]) || is_digit(kFold[text[i]]))) ++i;
      const std::size_t length = i - start;
      if (length < kMinWordLength) continue;
      Entry e;
      e.fill(' ');
      const std::size_t keep = std::min(length, dated ? std::size_t{12} : kWordSize);
      for (std::size_t k = 0; k < keep; ++k) e[k] = ascii_upper(kFold[text[start + k]]);
      if (dated) std::memcpy(e.data() + 12, block.header.data() + 14, 6);
      write_u32le(e.data() + 18, block.block_offset);
      write_u32le(e.data() + 22, text_start + static_cast<std::uint32_t>(start));
      entries.push_back(e);
    }
  });

  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int c = std::memcmp(a.data(), b.data(), kWordSize);
    if (c != 0) return c < 0;
    return read_u32le(a.data() + 22) < read_u32le(b.data() + 22);
  });

  File out = open_file(word_index, "wb");
  if (!out) throw std::runtime_error("cannot create " + word_index.string());
  if (!entries.empty() &&
      std::fwrite(entries.data(), kEntrySize, entries.size(), out.get()) != entries.size()) {
    throw std::runtime_error("write error in " + word_index.string());
  }
  return entries.size();
}

}  // namespace palmdex::bench
