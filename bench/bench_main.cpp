// palmdex-bench: our build and lookups side by side with SQLite FTS5 and a plain in-memory
// program, over generated corpora of three sizes. Prints one table; asserts nothing.
//
//   palmdex-bench [--root DIR] [--sizes 10000,100000,1000000] [--repeat N] [--lookups N]
//                 [--regenerate]
//
// The steps that are timed as a whole (builds, corpus generation) each run in a child process
// of this same program, so that each reports its own peak memory:
//   palmdex-bench generate DAT_DIR RECORDS SEED
//   palmdex-bench build-ours CORPUS_DIR WORK_DIR [THREADS [CORES]]
//   palmdex-bench floor DAT_DIR OUT_DIR XDB_BYTES YDB_BYTES BUCKET_BYTES,...(26)
//   palmdex-bench build-fts5 RECORD_TEXT DATABASE default|prefix
//   palmdex-bench build-memory RECORD_TEXT WORD_INDEX
// and, by hand, only our lookups over an index already built:
//   palmdex-bench lookups WORK_DIR [SEARCHES]

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/corpus.h"
#include "bench/floor.h"
#include "bench/measure.h"
#include "bench/peers.h"
#include "bench/text_model.h"
#include "builder/build.h"
#include "shared/ascii.h"
#include "shared/browser_view.h"
#include "shared/file.h"
#include "shared/lookup.h"
#include "shared/settings.h"

namespace fs = std::filesystem;
using namespace palmdex;
using namespace palmdex::bench;

namespace {

// Runs each build as a child process of this same program and compares the results in one table.
// main either carries out one child step or hands over to run_all, which calls run_size once per
// corpus size and then print_table. The children answer in key=value text that field_of reads
// back. Within run_size the order matters: the one-thread build supplies the reference files, and
// our last build leaves the record text and word index that the floor, the peers and the lookups
// read. The fixed seed gives each run the same corpora and searches.
constexpr std::uint64_t kSeed = 20240501;

// ---------------------------------------------------------------------------------------------
// Child steps

// Shows nothing, but notes when the extraction and the sort announce themselves, which splits
// the build into its three stages.
class StageLog : public ProgressLog {
 public:
  // The match is on the start of the text, newline included, so the heading has to arrive at the
  // front of one append call. If a heading came twice, the later time would stand.
  void append(std::string_view text) override {
    if (text.starts_with("\nGenerate index")) extract_start = Clock::now();
    if (text.starts_with("\nSort index")) sort_start = Clock::now();
  }
  void diagnostic(std::string_view) override {}

  // Taken when the log is constructed, just before run_build, so the export stage leaves out
  // process start and the writing of the settings.
  Clock::time_point start = Clock::now();
  // Holds the clock's epoch until the heading is seen, so the stage lengths mean something only
  // after a build that announced both stages.
  Clock::time_point extract_start;
  Clock::time_point sort_start;
};

// The printed counts go into the parent's stamp file, from which run_size also reads them on later
// runs that reuse the corpus.
int child_generate(const fs::path& dat_dir, std::uint64_t records, std::uint64_t seed) {
  const CorpusSummary s = generate_corpus(dat_dir, records, seed);
  std::cout << "records=" << s.records << " files=" << s.files << " bytes=" << s.database_bytes
            << "\n";
  return 0;
}

// Keeps this process on the first `cores` of the cores it may use, as `taskset -c 0,1` does
// for 2.
void keep_to_cores(unsigned cores) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Process id 0 stands for the calling thread. Threads started afterwards inherit its mask, so
  // this has to happen before the build starts any.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
    throw std::runtime_error("sched_getaffinity failed");
  cpu_set_t kept;
  CPU_ZERO(&kept);
  unsigned taken = 0;
  // Walks the cores in number order and picks only allowed ones: with cores 1, 3 and 5 allowed and
  // `cores` 2, it keeps 1 and 3. If fewer are allowed than asked for, it keeps them all.
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &kept);
      ++taken;
    }
  }
  if (sched_setaffinity(0, sizeof kept, &kept) != 0)
    throw std::runtime_error("sched_setaffinity failed");
}

// Runs one build of ours and prints its stage times. A `cores` of 0 leaves the affinity alone;
// `threads` is passed on to the build unchanged.
int child_build_ours(const fs::path& corpus_dir, const fs::path& work_dir, unsigned threads,
                     unsigned cores) {
  // Comes before run_build, so that the build's threads inherit the narrowed mask.
  if (cores > 0) keep_to_cores(cores);
  fs::create_directories(work_dir);
  // The settings a user keeps: the four default patterns on drive C, minimum length 3, dates on.
  write_settings(
      work_dir,
      Settings{
          {"c:\\_dat\\*.adb", "c:\\_dat\\*.pdb", "c:\\_dat\\*.ndb", "c:\\_dat\\*.gdb"}, "3", "1"});
  BuildOptions options;
  options.working_dir = work_dir;
  // Drive C stands for the corpus directory, so the patterns under c:\_dat refer to its _dat
  // folder, where run_size has the databases generated.
  options.drives['C'] = corpus_dir;
  options.threads = threads;
  StageLog log;
  try {
    run_build(log, options);
  } catch (const BuildError& e) {
    // Goes to standard output like the normal result, so that measure_build can show it with the
    // failure message.
    std::cout << "error=" << e.number() << "\n";
    return 1;
  }
  // Read once run_build has returned, so the sort stage also covers whatever the build does after
  // sorting.
  const auto end = Clock::now();
  // The cast cuts off fractions of a millisecond: 1234.9 ms is reported as 1234.
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
  };
  // The parent finds these values by key: run_size reads `cores`, and print_table's stages reads
  // the three times. A renamed key would read as 0 there.
  std::cout << "cores=" << usable_cores() << " export_ms=" << ms(log.start, log.extract_start)
            << " extract_ms=" << ms(log.extract_start, log.sort_start)
            << " sort_ms=" << ms(log.sort_start, end) << "\n";
  return 0;
}

// The sizes are those of a finished build of ours, passed as text, so the floor writes as many
// bytes as the real build did.
int child_floor(const fs::path& dat_dir, const fs::path& out_dir, const std::string& xdb,
                const std::string& ydb, const std::string& buckets) {
  FloorSizes sizes;
  sizes.record_text = std::stoull(xdb);
  sizes.word_index = std::stoull(ydb);
  std::stringstream in(buckets);
  std::string item;
  // Stops at the end of the array or of the list, whichever comes first. Testing the index first
  // keeps a longer list from writing past the array; a shorter one leaves the remaining buckets as
  // FloorSizes initialised them.
  for (std::size_t i = 0; i < sizes.buckets.size() && std::getline(in, item, ','); ++i)
    sizes.buckets[i] = std::stoull(item);
  run_floor(dat_dir, out_dir, sizes);
  return 0;
}

int child_build_fts5(const fs::path& record_text, const fs::path& database, bool prefix) {
  std::cout << "rows=" << build_fts5(record_text, database, prefix) << "\n";
  return 0;
}

int child_build_memory(const fs::path& record_text, const fs::path& word_index) {
  std::cout << "entries=" << build_in_memory(record_text, word_index) << "\n";
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Measuring

struct BuildMeasure {
  std::string name;
  double seconds = 0;  // median over the repeats
  double peak_mb = 0;  // largest over the repeats
  // Filled in by the caller after measure_build returns, since only the caller knows which output
  // file counts as the index.
  double index_mb = 0;
  // When false, `seconds` is still 0 and `output` empty, so print_table tests this before it
  // prints a row's figures.
  bool ok = true;
  std::string output;  // of the run whose time is the median
};

// Runs one contender `repeat` times. The files of `outputs` are removed before each run, and
// what waits to be written to the disk is written, outside the time taken, so that no contender
// pays for what an earlier run left. The time is the median of the runs, or with `fastest` the
// fastest (for the floor, a bound that the host's moods should not raise).
BuildMeasure measure_build(const std::string& name, const std::vector<std::string>& args,
                           int repeat, const std::vector<fs::path>& outputs, bool fastest = false) {
  BuildMeasure m;
  m.name = name;
  std::vector<ChildResult> runs;
  // Each round deletes the files of the one before, so what the caller finds on disk afterwards
  // comes from the last run, even when the time reported is another run's.
  for (int i = 0; i < repeat; ++i) {
    for (const fs::path& output : outputs) {
      std::error_code ignored;
      // The error_code form does not throw, so a file that cannot be removed does not end the
      // benchmark here.
      fs::remove(output, ignored);
    }
    // Every contender starts with nothing of an earlier one waiting to be written to the disk:
    // the host would make it pay for that (it slows writers down once much is waiting).
    ::sync();
    ChildResult r = run_self(args);
    // One failed run ends the contender: the remaining repeats are skipped and the times already
    // taken are dropped.
    if (r.exit_status != 0) {
      std::cerr << name << " failed (status " << r.exit_status << "): " << r.output << "\n";
      m.ok = false;
      return m;
    }
    // Memory is judged by the worst run and time by the middle one, so the two figures in a row
    // may come from different runs.
    m.peak_mb = std::max(m.peak_mb, r.peak_rss_mb);
    runs.push_back(std::move(r));
  }
  std::sort(runs.begin(), runs.end(),
            [](const ChildResult& a, const ChildResult& b) { return a.seconds < b.seconds; });
  // With 3 runs this takes index 1, the true median; with 4 it takes index 2, the slower of the
  // two middle ones. `repeat` must be at least 1, or there is no element to refer to; run_all
  // enforces that.
  const ChildResult& middle = fastest ? runs.front() : runs[runs.size() / 2];
  m.seconds = middle.seconds;
  // Taken from the same run as the time, so that the stage times belong to the total printed
  // beside them.
  m.output = middle.output;
  return m;
}

// Counts in units of 1,048,576 bytes, so 3,145,728 bytes give 3.0. A file whose size cannot be
// read gives 0 instead of an exception.
double file_mb(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  return ec ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0);
}

bool same_contents(const fs::path& a, const fs::path& b) {
  File fa = open_file(a, "rb");
  File fb = open_file(b, "rb");
  // A file that cannot be opened counts as different, so a missing output can never pass as
  // identical.
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa.get());
    const std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb.get());
    // The counts are compared first, so memcmp only sees bytes that both reads filled. Files of
    // different length part at the first chunk where the counts differ.
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    // Both files ended together with no difference found. Two empty files get here on the first
    // round and count as the same.
    if (na == 0) return true;
  }
}

// Search texts: the first three letters of words drawn alike from the vocabulary (the words of
// plain ASCII letters), lower case as a user types them.
std::vector<std::string> make_prefixes(std::size_t count) {
  // Seeded with the constant, so each call with the same count returns the same list, for all
  // sizes and for the separate lookups command.
  const TextModel text(kSeed);
  // Starts the draws from a value other than the one given to the text model.
  Rng rng(kSeed ^ 0x5EA5C4ull);
  std::vector<std::string> prefixes;
  // Draws until enough have passed, so the vocabulary must hold at least one word that starts with
  // three letters from a to z. The same text may come up repeatedly.
  while (prefixes.size() < count) {
    const std::string_view w = text.vocabulary().uniform(rng);
    if (w.size() < 3) continue;
    std::string p(w.substr(0, 3));
    // Only the three letters kept are tested; what follows them in the word does not matter.
    if (std::all_of(p.begin(), p.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      prefixes.push_back(std::move(p));
    }
  }
  return prefixes;
}

// One row of the lookup table: the spread of single-search times in microseconds, with the number
// of hits as a check that contenders answered alike.
struct LookupMeasure {
  std::string name;
  Percentiles micros;
  std::size_t found = 0;  // searches that found a word beginning with the text
};

// Times each search on its own, so that a median and a 99th percentile can be given and not just a
// mean. `lookup` is a template parameter, which spares each timed call the indirection of a
// std::function.
template <typename Fn>
LookupMeasure time_lookups(const std::string& name, const std::vector<std::string>& prefixes,
                           Fn&& lookup) {
  // One untimed pass first, so that every contender runs with its files in the page cache.
  for (std::size_t i = 0; i < std::min<std::size_t>(prefixes.size(), 1000); ++i)
    lookup(prefixes[i]);
  LookupMeasure m;
  m.name = name;
  std::vector<double> sample;
  sample.reserve(prefixes.size());
  for (const std::string& p : prefixes) {
    const auto start = Clock::now();
    const bool found = lookup(p);
    // The elapsed time is computed before push_back runs, so storing the sample is not part of it.
    // 0.0000042 s is stored as 4.2.
    sample.push_back(seconds_since(start) * 1e6);
    // Counted outside the timed span.
    if (found) ++m.found;
  }
  m.micros = percentiles(std::move(sample));
  return m;
}

// Folds only the prefix, so the word has to be in upper case already: "ABLE" matches "abl", but
// "able" does not. An empty prefix matches every word.
bool starts_with_folded(std::string_view word, std::string_view prefix) {
  if (word.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (word[i] != ascii_upper(prefix[i])) return false;
  }
  return true;
}

// Our lookup rows over a built index (kOurLookupRows of them, in this order).
constexpr std::size_t kOurLookupRows = 3;

// Times three lookups of growing extent over the same open files. print_table addresses the rows
// by position, so their order must stay as it is.
std::vector<LookupMeasure> time_our_lookups(const fs::path& xdb, const fs::path& ydb,
                                            const std::vector<std::string>& prefixes) {
  std::vector<LookupMeasure> rows;
  File word_index = open_file(ydb, "rb");
  File record_text = open_file(xdb, "rb");
  if (!word_index || !record_text) throw std::runtime_error("cannot open the built index");
  // Holds plain pointers into the two File owners above, which therefore have to live until the
  // last row is timed.
  const IndexFiles files{word_index.get(), record_text.get()};
  // Counted once, outside the timed searches, as the upper bound for each prefix_search below.
  const EntryCount count = count_entries(files.word_index);
  // What the lookup goal names: the position, its word, its entry and the block header.
  rows.push_back(time_lookups(
      "palmdex lookup (position, word, entry, header)", prefixes, [&](const std::string& p) {
        // The position alone does not prove a hit, so the word read there is compared with the
        // search text at the end.
        const std::int32_t pos = prefix_search(files.word_index, p, count.last_position);
        const std::string word = read_word(files.word_index, pos);
        const std::optional<IndexEntry> entry = read_entry(files.word_index, pos);
        if (!entry) return false;
        // The entry's block offset is the link from the word index into the record text.
        const std::optional<BlockHeader> header =
            read_block_header(files.record_text, entry->block_offset);
        return header.has_value() && starts_with_folded(word, p);
      }));
  // The same with the excerpt: from its start through word offset + 200, up to the end mark,
  // with its marker.
  rows.push_back(time_lookups("palmdex lookup and excerpt", prefixes, [&](const std::string& p) {
    const std::int32_t pos = prefix_search(files.word_index, p, count.last_position);
    // This row takes the word from the entry itself, where the first row reads it separately, and
    // so does without one read.
    const std::optional<IndexEntry> entry = read_entry(files.word_index, pos);
    if (!entry) return false;
    const std::optional<BlockHeader> header =
        read_block_header(files.record_text, entry->block_offset);
    const std::uint32_t start =
        excerpt_start(entry->block_offset, entry->word_offset, kExcerptBackDistance);
    // One past the last byte wanted: with a forward distance of 200, a word at offset 1000 gives
    // 1201. Widening before the addition keeps the sum from wrapping near the top of the 32-bit
    // range.
    const std::uint64_t end = std::uint64_t{entry->word_offset} + kExcerptForwardDistance + 1;
    const std::string excerpt =
        take_excerpt(files.record_text, start, entry->word_offset, end, kExcerptMarker);
    return header.has_value() && !excerpt.empty() && starts_with_folded(entry->word_view(), p);
  }));
  rows.push_back(time_lookups(
      "palmdex full answer (nine words, header, excerpt)", prefixes, [&](const std::string& p) {
        const BrowserView view = answer_search(files, p, count.last_position);
        // Index 4 is the middle of the nine words, where the match itself is expected, with four
        // neighbours on either side.
        return starts_with_folded(view.words[4], p);
      }));
  return rows;
}

// ---------------------------------------------------------------------------------------------
// One corpus size

struct SizeResult {
  std::uint64_t records = 0;
  std::uint64_t files = 0;
  double database_mb = 0;
  double record_text_mb = 0;
  std::uint64_t entries = 0;
  double generate_seconds = -1;      // -1: reused
  std::vector<BuildMeasure> builds;  // by the row numbers below
  // Empty means that the comparison was not made, which is kept apart from a comparison that found
  // a difference.
  std::optional<bool> memory_index_identical;
  // Whether our builds on all cores and on 2 wrote the same two files as our build on 1 thread.
  std::optional<bool> all_cores_identical;
  std::optional<bool> two_cores_identical;
  unsigned cores = 0;  // the cores our default build had
  // Our three rows come first, then FTS5 without and with its prefix index. The goals in
  // print_table pick rows by these positions.
  std::vector<LookupMeasure> lookups;
};

// The rows of SizeResult::builds.
enum BuildRow : std::size_t {
  kOurs = 0,  // our build on every core the run has
  kFts5 = 1,
  kFts5Prefix = 2,
  kInMemory = 3,
  kOursOneThread = 4,  // the build wholly in one thread: the known-good output
  kOursTwoCores = 5,   // our build kept to 2 cores
  kFloor = 6,
  // The number of rows, used to size the vector, so it has to stay one above the last row. A new
  // row also needs a place in kPrintOrder, or it is measured but not shown.
  kBuildRows = 7,
};
// The order they are printed in.
constexpr BuildRow kPrintOrder[] = {kOurs, kOursTwoCores, kOursOneThread, kFloor,
                                    kFts5, kFts5Prefix,   kInMemory};

std::string size_label(std::uint64_t n) {
  // Only whole multiples are shortened: 1000000 becomes "1M", 1500000 becomes "1500k" and 1234
  // stays "1234".
  if (n >= 1000000 && n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n >= 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

std::string read_text_file(const fs::path& p) {
  File f = open_file(p, "rb");
  // A missing file reads as empty text, which cannot match a stamp, so run_size takes it as a
  // corpus still to be generated.
  if (!f) return {};
  std::string s;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) s.append(buf, n);
  return s;
}

void write_text_file(const fs::path& p, const std::string& text) {
  File f = open_file(p, "wb");
  if (f) std::fwrite(text.data(), 1, text.size(), f.get());
}

// Finds the first "key=" and reads the digits behind it: for "files" in "records=10000 files=3" it
// returns 3. A missing key gives 0. The search is for plain text, so a key that is the tail of an
// earlier one would match that one instead.
std::uint64_t field_of(const std::string& output, const std::string& key) {
  const auto at = output.find(key + "=");
  return at == std::string::npos ? 0 : std::stoull(output.substr(at + key.size() + 1));
}

// Measures everything for one corpus size, in a fixed order, because later steps use files that
// earlier ones leave in the work directory.
SizeResult run_size(const fs::path& root, std::uint64_t records, int repeat,
                    std::size_t lookup_count, bool regenerate) {
  SizeResult result;
  const fs::path corpus = root / ("corpus-" + std::to_string(records));
  const fs::path dat = corpus / "_dat";
  const fs::path work = corpus / "work";
  const fs::path stamp_file = corpus / "corpus.stamp";
  const std::string stamp = corpus_stamp(records, kSeed);

  std::cerr << "[" << size_label(records) << "] corpus\n";
  std::string summary_line = read_text_file(stamp_file);
  // rfind from position 0 tests only the start of the text. The newline makes the whole first line
  // match, so a stamp that is merely the beginning of a longer one is not accepted.
  if (regenerate || summary_line.rfind(stamp + "\n", 0) != 0) {
    fs::create_directories(corpus);
    const ChildResult r =
        run_self({"generate", dat.string(), std::to_string(records), std::to_string(kSeed)});
    if (r.exit_status != 0) throw std::runtime_error("corpus generation failed: " + r.output);
    result.generate_seconds = r.seconds;
    // The stamp goes first and the child's counts after it, so a later run can test the one and
    // read the other without generating again.
    summary_line = stamp + "\n" + r.output;
    write_text_file(stamp_file, summary_line);
  }
  result.records = field_of(summary_line, "records");
  result.files = field_of(summary_line, "files");
  result.database_mb = static_cast<double>(field_of(summary_line, "bytes")) / (1024.0 * 1024.0);

  const fs::path xdb = work / kRecordTextFileName;
  const fs::path ydb = work / kWordIndexFileName;
  // All rows exist from here on, so each build can be stored by its row number, whatever order
  // they run in.
  result.builds.resize(kBuildRows);
  // All our variants write to the same two paths, and each run removes them first. A result that
  // is needed later therefore has to be moved away or compared before the next call.
  const auto build_ours = [&](const std::string& name, const std::string& threads,
                              const std::string& cores) {
    return measure_build(name, {"build-ours", corpus.string(), work.string(), threads, cores},
                         repeat, {xdb, ydb});
  };
  // One build untimed first: the corpus is read into the host's cache, and the disk has taken the
  // files of a build once (on this virtual machine the first large writes after a while take
  // several times as long as every one after them).
  std::cerr << "[" << size_label(records) << "] our build, untimed\n";
  // The returned measure is dropped on purpose and does not appear in the table.
  build_ours("untimed", "0", "0");
  // The build in one thread first: its two files are the known-good output that the threaded
  // builds are checked against.
  std::cerr << "[" << size_label(records) << "] our build in one thread\n";
  const fs::path one_xdb = corpus / "one-thread.xdb";
  const fs::path one_ydb = corpus / "one-thread.ydb";
  result.builds[kOursOneThread] = build_ours("palmdex build in 1 thread", "1", "0");
  result.builds[kOursOneThread].index_mb = file_mb(ydb);
  // Moved aside, since the next build would delete the files under their usual names.
  fs::rename(xdb, one_xdb);
  fs::rename(ydb, one_ydb);
  // Compares whatever is at the usual paths at the time of the call, so it belongs directly after
  // the build being checked.
  const auto same_as_one_thread = [&] {
    return same_contents(xdb, one_xdb) && same_contents(ydb, one_ydb);
  };

  std::cerr << "[" << size_label(records) << "] our build on 2 cores\n";
  result.builds[kOursTwoCores] = build_ours("palmdex build on 2 cores (taskset -c 0,1)", "0", "2");
  result.builds[kOursTwoCores].index_mb = file_mb(ydb);
  if (result.builds[kOursTwoCores].ok) result.two_cores_identical = same_as_one_thread();

  std::cerr << "[" << size_label(records) << "] our build\n";
  // Last of our builds, because its files stay in place as input for the floor, the peers and the
  // lookups.
  BuildMeasure ours = build_ours("palmdex build (export, extract, sort)", "0", "0");
  ours.index_mb = file_mb(ydb);
  if (ours.ok) result.all_cores_identical = same_as_one_thread();
  result.cores = static_cast<unsigned>(field_of(ours.output, "cores"));
  // The reference files are of no use after the last comparison and would only take up disk space.
  fs::remove(one_xdb);
  fs::remove(one_ydb);
  result.record_text_mb = file_mb(xdb);
  // The word index is an array of entries of one fixed size, so its length gives their number
  // without reading it.
  result.entries = static_cast<std::uint64_t>(fs::file_size(ydb) / kEntrySize);
  result.builds[kOurs] = ours;

  std::cerr << "[" << size_label(records) << "] floor\n";
  {
    const fs::path floor_dir = corpus / "floor";
    fs::create_directories(floor_dir);
    std::string buckets;
    // Joins the sizes with commas and puts none in front: 10, 0 and 7 become "10,0,7", the form
    // child_floor splits again.
    for (const std::uint64_t size : bucket_sizes_of(ydb))
      buckets += (buckets.empty() ? "" : ",") + std::to_string(size);
    // These names have to match what the floor writes, because measure_build can only clear away
    // the files listed here before each run.
    std::vector<fs::path> floor_files = {floor_dir / "floor.xdb", floor_dir / "floor.ydb"};
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      floor_files.push_back(floor_dir / ("floor-" + std::string(1, letter) + ".ydb"));
    // Runs at least three times even where the builds run once, as at 1M records, because the
    // fastest of several is wanted.
    BuildMeasure floor = measure_build(
        "floor: read the databases, write the files' sizes",
        {"floor", dat.string(), floor_dir.string(), std::to_string(fs::file_size(xdb)),
         std::to_string(fs::file_size(ydb)), buckets},
        std::max(repeat, 3), floor_files, true);
    floor.index_mb = file_mb(floor_dir / "floor.ydb");
    fs::remove_all(floor_dir);
    result.builds[kFloor] = floor;
  }

  std::cerr << "[" << size_label(records) << "] FTS5 builds\n";
  const fs::path fts_default = corpus / "fts5.db";
  const fs::path fts_prefix = corpus / "fts5-prefix.db";
  // The peers read the record text of our build, so they index the same text, and the time of our
  // export is not part of theirs.
  BuildMeasure f1 =
      measure_build("SQLite FTS5", {"build-fts5", xdb.string(), fts_default.string(), "default"},
                    repeat, {fts_default});
  f1.index_mb = file_mb(fts_default);
  result.builds[kFts5] = f1;
  BuildMeasure f2 = measure_build("SQLite FTS5 prefix='2 3'",
                                  {"build-fts5", xdb.string(), fts_prefix.string(), "prefix"},
                                  repeat, {fts_prefix});
  f2.index_mb = file_mb(fts_prefix);
  result.builds[kFts5Prefix] = f2;

  std::cerr << "[" << size_label(records) << "] in-memory build\n";
  const fs::path memory_ydb = corpus / "in-memory.ydb";
  BuildMeasure mem =
      measure_build("in-memory extract + std::sort",
                    {"build-memory", xdb.string(), memory_ydb.string()}, repeat, {memory_ydb});
  mem.index_mb = file_mb(memory_ydb);
  // Compared byte for byte, so it confirms our sort as well as our extraction by a much plainer
  // program.
  if (mem.ok) result.memory_index_identical = same_contents(ydb, memory_ydb);
  fs::remove(memory_ydb);
  result.builds[kInMemory] = mem;

  std::cerr << "[" << size_label(records) << "] lookups\n";
  const std::vector<std::string> prefixes = make_prefixes(lookup_count);
  result.lookups = time_our_lookups(xdb, ydb, prefixes);
  // The prefix database must come second: print_table takes its row as kOurLookupRows + 1.
  for (const auto& [label, path] : {std::pair{"FTS5 MATCH 'abc*' LIMIT 1", fts_default},
                                    std::pair{"FTS5 prefix='2 3' MATCH 'abc*'", fts_prefix}}) {
    // A missing database leaves its row out. The goals are then not printed, since they need all
    // five rows.
    if (!fs::exists(path)) continue;
    // Opened once per database, outside the timing, and closed at the end of each round, before
    // the files are removed below.
    Fts5Searcher searcher(path);
    result.lookups.push_back(time_lookups(
        label, prefixes, [&](const std::string& p) { return searcher.first_match(p) >= 0; }));
  }
  // Only the peers' databases go. The corpus and our index stay, for later runs and for the
  // lookups command.
  fs::remove(fts_default);
  fs::remove(fts_prefix);
  return result;
}

// ---------------------------------------------------------------------------------------------
// The table

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

void print_table(const std::vector<SizeResult>& results, int repeat_small, std::size_t lookups) {
  std::printf(
      "Palmdex benchmark: %u hardware threads, %u usable cores; builds are the median of %d "
      "run(s) below 1M records, 1 run at 1M\n\n",
      std::thread::hardware_concurrency(), usable_cores(), repeat_small);
  std::printf("%-8s %10s %6s %12s %15s %12s\n", "corpus", "records", "files", "database MB",
              "record text MB", "entries");
  for (const SizeResult& r : results) {
    // The casts make the arguments fit %llu on platforms where std::uint64_t is unsigned long.
    std::printf("%-8s %10llu %6llu %12.1f %15.1f %12llu\n", size_label(r.records).c_str(),
                static_cast<unsigned long long>(r.records),
                static_cast<unsigned long long>(r.files), r.database_mb, r.record_text_mb,
                static_cast<unsigned long long>(r.entries));
  }

  // The text starts with the bare export time, so the caller's format has to supply the word
  // "export". 1500 ms becomes "1.500 s".
  const auto stages = [](const BuildMeasure& b) {
    const std::string& out = b.output;
    return fixed(static_cast<double>(field_of(out, "export_ms")) / 1000.0, 3) + " s, extraction " +
           fixed(static_cast<double>(field_of(out, "extract_ms")) / 1000.0, 3) + " s, sort " +
           fixed(static_cast<double>(field_of(out, "sort_ms")) / 1000.0, 3) + " s";
  };
  // Three outcomes: no comparison made, the same, or different, with the last in capitals so that
  // it stands out.
  const auto identical = [](const std::optional<bool>& same) {
    return !same ? "not checked" : *same ? "yes" : "NO";
  };
  for (const SizeResult& r : results) {
    const std::string title = "Build, " + size_label(r.records) + " records";
    std::printf("\n%-50s %9s %9s %9s %10s\n", title.c_str(), "time s", "peak MB", "index MB",
                "ours x");
    const double ours = r.builds[kOurs].seconds;
    for (const BuildRow row : kPrintOrder) {
      const BuildMeasure& b = r.builds[row];
      if (!b.ok) {
        std::printf("  %-48s %9s\n", b.name.c_str(), "failed");
        continue;
      }
      std::string name = b.name;
      // Replaces the stored name, because the number of cores is known only from the child's
      // output.
      if (row == kOurs)
        name = "palmdex build on " + std::to_string(r.cores) + " cores (export, extract, sort)";
      // A peer that takes 12 s against our 3 s shows "4.00x". Our own row stays blank, as does the
      // column when our build has no time to divide by.
      const std::string ratio = row == kOurs || ours <= 0 ? "" : fixed(b.seconds / ours, 2) + "x";
      std::printf("  %-48s %9.3f %9.1f %9.1f %10s\n", name.c_str(), b.seconds, b.peak_mb,
                  b.index_mb, ratio.c_str());
    }
    if (r.builds[kOurs].ok && ours > 0) {
      std::printf(
          "  our build: %.2fx the floor; FTS5 takes %.2fx as long, the in-memory sort %.2fx; %u "
          "cores\n",
          r.builds[kFloor].seconds > 0 ? ours / r.builds[kFloor].seconds : 0.0,
          r.builds[kFts5].seconds / ours, r.builds[kInMemory].seconds / ours, r.cores);
      std::printf(
          "  our build by stage: export %s (each file's words extracted with its export, then what "
          "is left of it)\n",
          stages(r.builds[kOurs]).c_str());
    }
    if (r.builds[kOursOneThread].ok) {
      std::printf("  in 1 thread by stage: export %s\n", stages(r.builds[kOursOneThread]).c_str());
    }
    std::printf(
        "  palmdex.xdb and palmdex.ydb identical to the 1-thread build's: on %u cores %s, on 2 "
        "cores %s\n",
        r.cores, identical(r.all_cores_identical), identical(r.two_cores_identical));
    if (r.memory_index_identical) {
      std::printf("  in-memory word index identical to ours: %s\n",
                  *r.memory_index_identical ? "yes" : "NO");
    }
  }

  for (const SizeResult& r : results) {
    const std::string title = "Lookups, " + size_label(r.records) + " records (" +
                              std::to_string(lookups) + " searches of 3 letters)";
    std::printf("\n%-58s %9s %9s %8s %10s\n", title.c_str(), "median us", "p99 us", "found",
                "ours x");
    // The plain lookup, our first row, is the measure for the peers, not the rows that also fetch
    // an excerpt.
    const double ours = r.lookups.empty() ? 0 : r.lookups[0].micros.median;
    for (std::size_t i = 0; i < r.lookups.size(); ++i) {
      const LookupMeasure& l = r.lookups[i];
      // Our other two rows do more work than a lookup, so a ratio to the first would compare
      // unlike things.
      const std::string ratio =
          i < kOurLookupRows || ours <= 0 ? "" : fixed(l.micros.median / ours, 1) + "x";
      std::printf("  %-56s %9.2f %9.2f %8zu %10s\n", l.name.c_str(), l.micros.median, l.micros.p99,
                  l.found, ratio.c_str());
    }
  }

  // Growth from the middle size to the largest.
  if (results.size() >= 2) {
    // The results keep the order given to --sizes, so "middle" and "largest" hold only when the
    // sizes are listed in ascending order.
    const SizeResult& mid = results[results.size() - 2];
    const SizeResult& big = results.back();
    // Both times are divisors below, and a failed build leaves 0.
    if (mid.builds[kOurs].seconds > 0 && mid.builds[kFts5].seconds > 0) {
      std::printf(
          "\nGrowth %s -> %s records (x%.1f data): our build time x%.2f, peak memory "
          "%.1f -> %.1f MB; FTS5 build time x%.2f\n",
          size_label(mid.records).c_str(), size_label(big.records).c_str(),
          static_cast<double>(big.records) / static_cast<double>(mid.records),
          big.builds[kOurs].seconds / mid.builds[kOurs].seconds, mid.builds[kOurs].peak_mb,
          big.builds[kOurs].peak_mb, big.builds[kFts5].seconds / mid.builds[kFts5].seconds);
    }
  }
  // The goals of the largest size, reported (never enforced).
  if (!results.empty() && results.back().lookups.size() >= kOurLookupRows + 2) {
    const SizeResult& big = results.back();
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    const double ours = big.builds[kOurs].seconds;
    const double vs_fts5 = big.builds[kFts5].seconds / ours;
    // Turned the other way round from the FTS5 ratio, so here a small value is good. With ours at
    // 3 s, FTS5 at 30 s and the floor at 1.5 s, the two give 10.00x and 2.00x, and both goals are
    // met.
    const double vs_floor = ours / big.builds[kFloor].seconds;
    const double two_cores_vs_fts5 = big.builds[kFts5].seconds / big.builds[kOursTwoCores].seconds;
    // The memory goal holds for any number of cores, so the largest of our three builds decides.
    const double peak = std::max({big.builds[kOurs].peak_mb, big.builds[kOursTwoCores].peak_mb,
                                  big.builds[kOursOneThread].peak_mb});
    // A comparison that was not made counts as a difference, so this goal is met only by two
    // comparisons that both succeeded.
    const bool same =
        big.all_cores_identical.value_or(false) && big.two_cores_identical.value_or(false);
    const std::string cores = std::to_string(big.cores) + " cores:";
    std::printf("\nGoals at %s records:\n", size_label(big.records).c_str());
    std::printf("  build >= 8x faster than FTS5 on %-13s %6.2fx  %s\n", cores.c_str(), vs_fts5,
                verdict(vs_fts5 >= 8.0));
    std::printf("  build within 3x of the floor:              %6.2fx  %s\n", vs_floor,
                verdict(vs_floor <= 3.0));
    std::printf("  build peak memory <= 64 MB (any cores):    %6.1f MB %s\n", peak,
                verdict(peak <= 64.0));
    std::printf("  build >= 5x faster than FTS5 on 2 cores:   %6.2fx  %s\n", two_cores_vs_fts5,
                verdict(two_cores_vs_fts5 >= 5.0));
    if (results.size() >= 2) {
      const SizeResult& mid = results[results.size() - 2];
      // With the default sizes the data grows tenfold, so the limit of 11 leaves a tenth above
      // linear growth.
      const double growth = ours / mid.builds[kOurs].seconds;
      std::printf("  build time growth from %s <= 11x:        %6.2fx  %s\n",
                  size_label(mid.records).c_str(), growth, verdict(growth <= 11.0));
    }
    std::printf("  output identical to the 1-thread build:    %6s   %s\n", same ? "yes" : "no",
                verdict(same));
    std::printf("  build no slower than the in-memory sort:  %6.2fx  %s\n",
                big.builds[kInMemory].seconds / ours,
                verdict(ours <= big.builds[kInMemory].seconds));
    const double lookup = big.lookups[0].micros.median;
    std::printf("  lookup median <= 10 us:                    %6.2f us %s\n", lookup,
                verdict(lookup <= 10.0));
    // kOurLookupRows + 1 is the FTS5 row with the prefix index, the faster design for such
    // searches and so the stricter comparison.
    std::printf("  lookup no slower than FTS5 prefix index:  %6.2fx  %s\n",
                big.lookups[kOurLookupRows + 1].micros.median / lookup,
                verdict(lookup <= big.lookups[kOurLookupRows + 1].micros.median));
    std::printf("  full answer median <= 50 us:               %6.2f us %s\n",
                big.lookups[2].micros.median, verdict(big.lookups[2].micros.median <= 50.0));
  }
  std::printf(
      "\n\"ours x\": the peer's time divided by ours (above 1: ours is faster). Peak MB: the "
      "process's peak resident set. Index MB: palmdex.ydb, the FTS5 database file, the "
      "in-memory program's sorted entries, the floor's file of the word index's size.\n");
  std::fflush(stdout);
}

// "10000,100000" gives two sizes. An item without leading digits makes std::stoull throw, which
// main reports, while "10k" is read as 10.
std::vector<std::uint64_t> parse_sizes(const std::string& text) {
  std::vector<std::uint64_t> sizes;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) sizes.push_back(std::stoull(item));
  return sizes;
}

// Only our lookup rows, over the index already built in WORK_DIR: for trying a change of the
// lookup without the builds.
int lookups_only(const fs::path& work_dir, std::size_t count) {
  // The same count gives the same searches as a full run, so the figures can be set beside that
  // run's table.
  const std::vector<std::string> prefixes = make_prefixes(count);
  for (const LookupMeasure& l :
       time_our_lookups(work_dir / kRecordTextFileName, work_dir / kWordIndexFileName, prefixes)) {
    std::printf("  %-56s %9.2f %9.2f %8zu\n", l.name.c_str(), l.micros.median, l.micros.p99,
                l.found);
  }
  return 0;
}

int run_all(int argc, char** argv) {
  fs::path root = "build/bench";
  std::vector<std::uint64_t> sizes = {10000, 100000, 1000000};
  int repeat = 3;
  std::size_t lookups = 10000;
  bool regenerate = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but comes last matches none of the branches below and ends in
    // the usage text.
    const bool has_value = i + 1 < argc;
    if (a == "--root" && has_value) {
      root = argv[++i];
    } else if (a == "--sizes" && has_value) {
      sizes = parse_sizes(argv[++i]);
    } else if (a == "--repeat" && has_value) {
      // At least one run, because measure_build picks its result from a list that must not be
      // empty.
      repeat = std::max(1, std::stoi(argv[++i]));
    } else if (a == "--lookups" && has_value) {
      // At least one search, so that the percentiles are taken from a sample that is not empty.
      lookups = std::max<std::size_t>(1, std::stoul(argv[++i]));
    } else if (a == "--regenerate") {
      regenerate = true;
    } else {
      std::cerr << "usage: palmdex-bench [--root DIR] [--sizes N,N,...] [--repeat N] "
                   "[--lookups N] [--regenerate]\n";
      // Status 2 marks a wrong command line, apart from the 1 that main returns for a failure
      // while running.
      return 2;
    }
  }
  fs::create_directories(root);
  // The paths passed to the children come from this one, and as absolute paths they do not depend
  // on the working directory.
  root = fs::absolute(root);
  std::vector<SizeResult> results;
  for (std::uint64_t n : sizes) {
    // From a million records on, each build runs once whatever --repeat says, as the table's
    // heading states.
    results.push_back(run_size(root, n, n >= 1000000 ? 1 : repeat, lookups, regenerate));
  }
  // Printed only after all sizes are done, so an exception in a later size means no table for the
  // earlier ones either.
  print_table(results, repeat, lookups);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    // Each child step needs its exact number of arguments. With another number the word falls
    // through to run_all, which does not know it and prints the usage.
    if (command == "generate" && argc == 5) {
      return child_generate(argv[2], std::stoull(argv[3]), std::stoull(argv[4]));
    }
    if (command == "build-ours" && argc >= 4 && argc <= 6) {
      return child_build_ours(argv[2], argv[3],
                              argc >= 5 ? static_cast<unsigned>(std::stoul(argv[4])) : 0,
                              argc >= 6 ? static_cast<unsigned>(std::stoul(argv[5])) : 0);
    }
    if (command == "floor" && argc == 7)
      return child_floor(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (command == "build-fts5" && argc == 5) {
      // Only the exact word "prefix" turns the prefix index on; anything else builds the default
      // one.
      return child_build_fts5(argv[2], argv[3], std::string(argv[4]) == "prefix");
    }
    if (command == "build-memory" && argc == 4) return child_build_memory(argv[2], argv[3]);
    if (command == "lookups" && (argc == 3 || argc == 4)) {
      return lookups_only(argv[2], argc == 4 ? std::stoul(argv[3]) : 10000);
    }
    return run_all(argc, argv);
  } catch (const std::exception& e) {
    // In a child this message and the status of 1 are how the parent learns of a failure, since
    // run_self hands back the exit status.
    std::cerr << "palmdex-bench: " << e.what() << "\n";
    return 1;
  }
}
