// The floor of a build: what no design with our file layout can beat. It reads every database
// file of a corpus and writes files of the sizes of palmdex.xdb, the bucket files and
// palmdex.ydb, all in large sequential blocks, and does nothing else but what the layout asks
// for besides: the two files of the pair are put on the disk, the buckets removed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

namespace palmdex::bench {

struct FloorSizes {
  std::uint64_t record_text = 0;            // palmdex.xdb
  std::array<std::uint64_t, 26> buckets{};  // A.ydb..Z.ydb
  std::uint64_t word_index = 0;             // palmdex.ydb
};

// The bucket sizes of a build, from its word index: the bytes of the entries of each first letter.
std::array<std::uint64_t, 26> bucket_sizes_of(const std::filesystem::path& word_index);

// Reads every file of `dat_dir` and writes the files of `sizes` into `out_dir`: floor.xdb (put
// on the disk), the bucket files in letter order, each whole before the next (removed again at
// the end), floor.ydb (put on the disk). The caller removes floor.xdb and floor.ydb. Throws
// std::runtime_error when a file cannot be read or written.
void run_floor(const std::filesystem::path& dat_dir, const std::filesystem::path& out_dir,
               const FloorSizes& sizes);

}  // namespace palmdex::bench
