#include "builder/merge_runs.h"

#include <algorithm>
#include <queue>
#include <vector>

#include "builder/entry_files.h"
#include "shared/page_buffer.h"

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
    readers.emplace_back(log, run.get(), kMergeReadEntries);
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

// The sorted runs of one bucket, merged as they come: 64 runs of one level become one run of the
// next, so that at most 63 files of each level are open at once (a host may limit the open
// files of a program, Windows' C runtime to 512, and several buckets are sorted at the same time).
class RunLevels {
 public:
  RunLevels(ProgressLog& log, ScratchFiles& files) : log_(log), files_(files) {}

  void add(File run) {
    for (std::size_t level = 0;; ++level) {
      if (levels_.size() <= level) levels_.resize(level + 1);
      levels_[level].push_back(std::move(run));
      if (levels_[level].size() < kMergeFanIn) return;
      run = merge_into_run(levels_[level]);
    }
  }

  // Merges every run into `out`. The order of the runs does not change the result: the entries
  // are in a total order.
  void merge_all(std::FILE* out) {
    std::vector<File> runs;
    for (std::vector<File>& level : levels_) {
      for (File& run : level) runs.push_back(std::move(run));
    }
    levels_.clear();
    while (runs.size() > kMergeFanIn) {
      std::vector<File> group;
      for (std::size_t i = 0; i < kMergeFanIn; ++i) group.push_back(std::move(runs[i]));
      runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(kMergeFanIn));
      runs.push_back(merge_into_run(group));
    }
    merge_runs(log_, runs, out);
  }

 private:
  // Merges `group` into a new run and closes the runs of the group.
  File merge_into_run(std::vector<File>& group) {
    File merged = files_.create();
    merge_runs(log_, group, merged.get());
    if (std::fflush(merged.get()) != 0) report_build_error(log_, BuildErrorCode::kCreateFileFailed);
    group.clear();
    return merged;
  }

  ProgressLog& log_;
  ScratchFiles& files_;
  std::vector<std::vector<File>> levels_;
};

}  // namespace

void sort_in_runs(ProgressLog& log, std::FILE* bucket, const BucketContents& known, std::FILE* out,
                  const std::filesystem::path& scratch_dir, char letter, std::size_t run_entries) {
  run_entries = std::max<std::size_t>(run_entries, 1);
  PageArray<EntryBytes> chunk(run_entries);
  ScratchFiles run_files(log, scratch_dir, letter);
  RunLevels runs(log, run_files);
  bool first = true;
  EntryReader reader(log, bucket, 0, known);
  reader.rewind();
  for (;;) {
    // A whole run at a time; the pass ends (and the bucket is checked) at the read that finds
    // nothing more.
    std::size_t got = 0;
    while (got < run_entries) {
      const std::size_t part = reader.read_into(chunk[got].data(), run_entries - got);
      if (part == 0) break;
      got += part;
    }
    if (got == 0) break;
    std::sort(chunk.begin(), chunk.begin() + got, [](const EntryBytes& a, const EntryBytes& b) {
      return entry_less(a.data(), b.data());
    });
    if (first && got < run_entries) {
      write_entries(log, out, chunk[0].data(), got);  // the whole bucket in one piece
      return;
    }
    first = false;
    File run = run_files.create();
    write_entries(log, run.get(), chunk[0].data(), got);
    if (std::fflush(run.get()) != 0) report_build_error(log, BuildErrorCode::kCreateFileFailed);
    runs.add(std::move(run));
    if (got < run_entries) break;
  }
  chunk = PageArray<EntryBytes>();
  runs.merge_all(out);
}

}  // namespace palmdex
