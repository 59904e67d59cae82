/*
 * Performs the bare file traffic of a build, with no indexing in between. bucket_sizes_of derives
 * the 26 bucket sizes from a finished word index; run_floor then reads the corpus and writes the
 * record text, the buckets and the word index through write_file. One 1 MiB block is the buffer
 * for reads and writes alike, so the files hold whatever the last reads left there: only their
 * sizes count.
 */
#include "bench/floor.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/file.h"
#include "shared/index_entry.h"

namespace palmdex::bench {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Writes a file of `size` bytes; with `to_disk` it is put on the disk before it is closed, as
// the build does with its two files.
void write_file(const std::filesystem::path& path, std::uint64_t size,
                const std::vector<char>& block, bool to_disk) {
  File file = open_file(path, "wb");
  if (!file) throw std::runtime_error("floor: cannot create " + path.string());
  std::setvbuf(file.get(), nullptr, _IONBF, 0);  // one system call per block
  // The last block is cut to what is left: 2.5 MiB goes out as two full blocks and one of 512 KiB,
  // and size 0 leaves an empty file.
  for (std::uint64_t left = size; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (std::fwrite(block.data(), 1, n, file.get()) != n)
      throw std::runtime_error("floor: cannot write " + path.string());
    left -= n;
  }
  if (to_disk && !flush_to_disk(file.get()))
    throw std::runtime_error("floor: cannot flush " + path.string());
  // release() gives up ownership first, so the file is closed once, here, where a failing close
  // can still be reported.
  if (std::fclose(file.release()) != 0)
    throw std::runtime_error("floor: cannot close " + path.string());
}

}  // namespace

// An index that cannot be opened gives 26 zeros, not an exception.
std::array<std::uint64_t, 26> bucket_sizes_of(const std::filesystem::path& word_index) {
  std::array<std::uint64_t, 26> sizes{};
  File file = open_file(word_index, "rb");
  if (!file) return sizes;
  std::vector<unsigned char> chunk(kEntrySize * 40000);
  for (;;) {
    const std::size_t got =
        std::fread(chunk.data(), kEntrySize, chunk.size() / kEntrySize, file.get());
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const unsigned char letter = chunk[i * kEntrySize];
      // An entry begins with its word, so its first byte names the bucket: three entries under 'B'
      // add 3 * 26 = 78 bytes to sizes[1].
      if (letter >= 'A' && letter <= 'Z') sizes[letter - 'A'] += kEntrySize;
    }
  }
  return sizes;
}

void run_floor(const std::filesystem::path& dat_dir, const std::filesystem::path& out_dir,
               const FloorSizes& sizes) {
  std::vector<char> block(kBlock, 'x');
  std::vector<std::filesystem::path> databases;
  for (const auto& item : std::filesystem::directory_iterator(dat_dir)) {
    if (item.is_regular_file()) databases.push_back(item.path());
  }
  // A directory is listed in no specified order; sorting makes the reading order repeatable.
  std::sort(databases.begin(), databases.end());
  for (const auto& path : databases) {
    File file = open_file(path, "rb");
    if (!file) throw std::runtime_error("floor: cannot read " + path.string());
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    // A short read ends the loop, so a file of exactly 2 MiB takes a third read that returns
    // nothing.
    while (std::fread(block.data(), 1, block.size(), file.get()) == block.size()) {
    }
  }
  const auto bucket_name = [](std::size_t letter) {
    return "floor-" + std::string(1, static_cast<char>('A' + letter)) + ".ydb";
  };
  write_file(out_dir / "floor.xdb", sizes.record_text, block, true);
  for (std::size_t letter = 0; letter < sizes.buckets.size(); ++letter)
    write_file(out_dir / bucket_name(letter), sizes.buckets[letter], block, false);
  write_file(out_dir / "floor.ydb", sizes.word_index, block, true);
  // The build's buckets live only while it runs.
  for (std::size_t letter = 0; letter < sizes.buckets.size(); ++letter)
    std::filesystem::remove(out_dir / bucket_name(letter));
}

}  // namespace palmdex::bench
