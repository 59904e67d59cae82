// The services of the palmtop's index builder over the host's files, for the native build that
// the tests run beside the desktop builder: the same working directory, the same drive map and
// directory search (the desktop builder's find_dos_files, so that "c:\_dat\*.adb" finds the same
// files; it gives them backwards, leaving their order to the build as a DOS directory does),
// memory blocks as plain memory within a byte budget (so that a test
// can send the sort through its run files), and a clock of the caller's choice.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builder/build_options.h"
#include "palmtop/indexer/indexer_services.h"

namespace palmdex {

class NativeIndexerHost {
 public:
  struct Options {
    std::filesystem::path working_dir = ".";
    DriveMap drives;
    // The block memory the build may hold at once; alloc_block says no beyond it.
    std::size_t memory_bytes = std::size_t{16} << 20;
    // The clock of the start and end lines; the host's local time when empty.
    std::function<ClockTime()> clock;
    // Gets every piece of the log as the build appends it (code page 850).
    std::function<void(std::string_view)> log;
    // Gets the database reader's diagnostics, a line each (code page 850, no line end).
    std::function<void(std::string_view)> diagnostic;
    // Set to stop the build at its next step. May be null.
    const std::atomic<bool>* stop = nullptr;
  };

  explicit NativeIndexerHost(Options options);
  ~NativeIndexerHost();
  NativeIndexerHost(const NativeIndexerHost&) = delete;
  NativeIndexerHost& operator=(const NativeIndexerHost&) = delete;

  // The services table, valid while the host lives.
  const pdx_indexer_services& services() const { return services_; }

  // The most block memory held at once so far, and what is held now.
  std::size_t peak_memory() const { return peak_; }
  std::size_t held_memory() const { return held_; }

 private:
  friend struct NativeCalls;

  std::filesystem::path host_path(const std::string& dos_path) const;

  Options options_;
  pdx_indexer_services services_{};
  // The last search's names, and where each found file lies on the host (by the DOS path the
  // build opens it by: the pattern's drive and directory and the found name).
  std::vector<std::string> found_;
  std::size_t next_found_ = 0;
  std::map<std::string, std::filesystem::path> found_paths_;
  std::map<void*, std::size_t> blocks_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
};

// What a native build tells its caller.
struct NativeBuildResult {
  int status = 0;               // pdx_run_build's answer
  std::size_t peak_memory = 0;  // the most block memory held at once
  std::size_t left_held = 0;    // block memory the build did not give back (0 unless a fault)
};

// Runs the palmtop's build with `options`.
NativeBuildResult run_native_build(const NativeIndexerHost::Options& options);

}  // namespace palmdex
