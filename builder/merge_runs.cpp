#include "builder/merge_runs.h"

#include <algorithm>
#include <queue>
#include <vector>

#include "builder/entry_files.h"

namespace palmdex {

namespace {

constexpr std::size_t kMergeFanIn = 64;
constexpr std::size_t kMergeReadEntries = std::size_t{1} << 12;  // per run being merged

// Merges sorted runs into `out`.
void merge_runs(ProgressLog& log, std::vector<File>& runs, std::FILE* out) {
  std::vector<EntryReader> readers;
  readers.reserve(runs.size());
  std::vector<std::size_t> counts(runs.size());
  std::vector<std::size_t> cursors(runs.size());
  for (File& run : runs) {
    readers.emplace_back(run.get(), kMergeReadEntries);
    readers.back().rewind();
  }
  auto current = [&](std::size_t run) { return readers[run].item(cursors[run]); };
  // Smallest entry on top; equal entries by run order, so the merge is deterministic.
  auto later = [&](std::size_t a, std::size_t b) {
    if (entry_less(current(b), current(a))) return true;
    if (entry_less(current(a), current(b))) return false;
    return a > b;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  for (std::size_t run = 0; run < runs.size(); ++run) {
    counts[run] = readers[run].next();
    if (counts[run] > 0) heap.push(run);
  }
  while (!heap.empty()) {
    const std::size_t run = heap.top();
    heap.pop();
    write_entries(log, out, current(run), 1);
    if (++cursors[run] == counts[run]) {
      cursors[run] = 0;
      counts[run] = readers[run].next();
      if (counts[run] == 0) continue;
    }
    heap.push(run);
  }
}

}  // namespace

void sort_in_runs(ProgressLog& log, std::FILE* bucket, std::FILE* out,
                  const std::filesystem::path& scratch_dir, std::size_t run_entries) {
  run_entries = std::max<std::size_t>(run_entries, 1);
  std::vector<EntryBytes> chunk(run_entries);
  ScratchFiles run_files(log, scratch_dir);
  std::vector<File> runs;
  if (!seek_to(bucket, 0)) return;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), kEntrySize, run_entries, bucket);
    if (got == 0) break;
    std::sort(
        chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got),
        [](const EntryBytes& a, const EntryBytes& b) { return entry_less(a.data(), b.data()); });
    if (runs.empty() && got < run_entries) {
      write_entries(log, out, chunk.front().data(), got);  // the whole bucket in one piece
      return;
    }
    File run = run_files.create();
    write_entries(log, run.get(), chunk.front().data(), got);
    if (std::fflush(run.get()) != 0) report_build_error(log, BuildErrorCode::kCreateFileFailed);
    runs.push_back(std::move(run));
    if (got < run_entries) break;
  }
  chunk = {};
  // Merge in levels until one merge can write the output.
  while (runs.size() > kMergeFanIn) {
    std::vector<File> group;
    for (std::size_t i = 0; i < kMergeFanIn; ++i) group.push_back(std::move(runs[i]));
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(kMergeFanIn));
    File merged = run_files.create();
    merge_runs(log, group, merged.get());
    if (std::fflush(merged.get()) != 0) report_build_error(log, BuildErrorCode::kCreateFileFailed);
    runs.push_back(std::move(merged));
  }
  merge_runs(log, runs, out);
}

}  // namespace palmdex
