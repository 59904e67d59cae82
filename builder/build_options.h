// What the caller of a build chooses: the working directory, the drive map and the clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace palmdex {

// A local time of day as the start and end lines of the log show it.
struct ClockTime {
  int hours = 0;       // 0..23
  int minutes = 0;     // 0..59
  int seconds = 0;     // 0..59
  int hundredths = 0;  // 0..99
};

// The host's local time, to the hundredth of a second as its clock gives it (host part in
// posix/ or win32/).
ClockTime local_clock_time();

// The cores this process may run on, at least 1 (host part in posix/ or win32/).
unsigned usable_cores();

// Drive letters (upper case) mapped to host directories, for patterns such as "c:\_dat\*.adb"
// on hosts without drives. Unused on Windows, where drive letters are real.
using DriveMap = std::map<char, std::filesystem::path>;

struct BuildOptions {
  std::filesystem::path working_dir = ".";  // where palmdex.cfg, .xdb, .ydb and buckets lie
  DriveMap drives;
  // Told about a pattern whose drive is not mapped (the console tool prints it on stderr).
  std::function<void(std::string_view pattern)> unmapped_drive;
  // Told about a non-empty pattern that found no file, with the host folder it looked in (a
  // pattern whose drive is not mapped goes to unmapped_drive instead).
  std::function<void(std::string_view pattern, const std::filesystem::path& folder)> no_file_found;
  // The clock of the start and end lines; the host's local time when empty.
  std::function<ClockTime()> clock;
  // For tests: the size the record text file counts as holding before the first block, so that
  // its 4 GiB limit can be met without writing gigabytes. 0 in every real build.
  std::uint64_t record_text_size_before = 0;
  // For tests: called by the commit between replacing the word index and the record text file,
  // while it holds the folder's lock.
  std::function<void()> between_renames;
  // Another build in the same folder holds its build lock (shared/build_lock.h): this build
  // waits for it to end, at most this long when set (0: not at all), and then gives up touching
  // nothing (BuildSummary::other_build_running).
  std::optional<std::chrono::milliseconds> wait_for_other_build;
  // Told once when this build has to wait for another build in its folder.
  std::function<void()> waiting_for_other_build;
  // Set by the caller (from a signal or console event, say) to stop the build: it ends at its
  // next step, before its commit, as after a build error (the previous pair untouched, no
  // temporary, run or bucket file left) and throws BuildStopped. Once the commit has begun the
  // build ends as usual. May be null.
  const std::atomic<bool>* stop = nullptr;
  // Threads the build may keep busy at once: 0 for one per usable core, 1 for a build that runs
  // wholly in the calling thread. The output files and the log are the same whatever the number.
  unsigned threads = 0;
  // With more than one thread: the memory the database files exported ahead of the record text
  // file may hold at once (parallel_scan.h). Tests make it small to send files the other way.
  std::size_t export_ahead_memory = std::size_t{28} << 20;
};

}  // namespace palmdex
