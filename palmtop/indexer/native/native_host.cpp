/*
 * Backs the index builder's C service table with host files, malloc blocks and caller-supplied
 * callbacks. The constructor points the table at static functions and stores the host as their
 * context, so a call made deep inside pdx_run_build returns to the same object. A directory search
 * records where each found file really lies, and later opens, removals and renames look their DOS
 * path up there before falling back to the working directory. Block sizes are tracked on
 * allocation and release, which gives the budget check, the peak and the amount still held when
 * the build ends.
 */
#include "palmtop/indexer/native/native_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "builder/build_error.h"
#include "builder/dos_search.h"
#include "palmtop/core/stdio_files.h"
#include "palmtop/indexer/run_build.h"
#include "shared/file.h"
#include "shared/plain_file.h"

namespace palmdex {

namespace {

// A log that only takes the error of a failed listing.
class SilentLog : public ProgressLog {
 public:
  void append(std::string_view) override {}
  void diagnostic(std::string_view) override {}
  void hint(std::string_view) override {}
};

// The cast holds because the constructor stores `this` as the context. The host cannot be copied,
// so the pointer cannot end up naming another object.
NativeIndexerHost& host_of(void* context) { return *static_cast<NativeIndexerHost*>(context); }

}  // namespace

// Stands outside the unnamed namespace because the host's friend declaration names
// palmdex::NativeCalls; a type inside it would be a different one, without access to the private
// members.
struct NativeCalls {
  static palmtop_file* open_file(void* context, const char* path, int how);
  static int remove_file(void* context, const char* path) {
    const std::filesystem::path at = host_of(context).host_path(path);
    // std::filesystem::remove would also delete an empty directory, so the kind is checked first.
    if (!is_plain_file(at)) return 0;
    std::error_code error;
    return std::filesystem::remove(at, error) ? 1 : 0;
  }
  static int rename_file(void* context, const char* from, const char* to) {
    NativeIndexerHost& host = host_of(context);
    const std::filesystem::path source = host.host_path(from);
    const std::filesystem::path target = host.host_path(to);
    std::error_code error;
    if (!is_plain_file(source)) return 0;
    // A POSIX rename silently replaces an existing target, so anything but a clear "not found"
    // refuses, a failed query included. symlink_status does not follow links, so a dangling link
    // counts as standing there.
    if (std::filesystem::symlink_status(target, error).type() !=
        std::filesystem::file_type::not_found)
      return 0;
    std::filesystem::rename(source, target, error);
    // rename clears `error` when it succeeds, so nothing the status query left there for the
    // missing target can turn success into failure.
    return error ? 0 : 1;
  }
  static int plain_file_exists(void* context, const char* path) {
    return is_plain_file(host_of(context).host_path(path)) ? 1 : 0;
  }
  static int next_name(NativeIndexerHost& host, char* name) {
    while (host.next_found_ < host.found_.size()) {
      // The index moves on before the length test, so a skipped name is not met again. A name of
      // 12 characters still fits with its zero; one of 13 does not.
      const std::string& found = host.found_[host.next_found_++];
      // A DOS search never gives a longer name.
      if (found.size() >= PDX_FOUND_NAME_SIZE) continue;
      std::snprintf(name, PDX_FOUND_NAME_SIZE, "%s", found.c_str());
      return PDX_FOUND;
    }
    return PDX_NO_MORE_FILES;
  }
  static int find_first(void* context, const char* pattern, char* name) {
    NativeIndexerHost& host = host_of(context);
    // Emptied before the search runs, so after a failed one find_next answers PDX_NO_MORE_FILES
    // and not names of the previous pattern. found_paths_ is kept: files from earlier searches can
    // still be opened.
    host.found_.clear();
    host.next_found_ = 0;
    BuildOptions options;
    options.working_dir = host.options_.working_dir;
    options.drives = host.options_.drives;
    SilentLog log;
    std::vector<FoundFile> found;
    try {
      // The caller is C code that knows only result codes, so a BuildError has to be turned into
      // one here.
      found = find_dos_files(log, pattern, options);
    } catch (const BuildError&) {
      return PDX_SEARCH_FAILED;
    }
    // A DOS directory gives its files in the order they were made, not in the order the build
    // scans them: backwards, they leave the ordering to the build, as on the palmtop.
    std::reverse(found.begin(), found.end());
    const DosPath split = split_dos_path(pattern);
    for (FoundFile& file : found) {
      // The key is compared character by character, so the build must open the file with the drive
      // and directory spelled as in its pattern.
      host.found_paths_[split.drive + split.directory + file.name] = file.path;
      host.found_.push_back(file.name);
    }
    return next_name(host, name);
  }
  static int find_next(void* context, char* name) { return next_name(host_of(context), name); }
  static pdx_block* alloc_block(void* context, unsigned bytes) {
    NativeIndexerHost& host = host_of(context);
    if (bytes == 0 || bytes > PDX_BLOCK_MAX_BYTES) return nullptr;
    // The budget covers the sum of all live blocks: with 100000 bytes allowed and 65520 held, a
    // second block of 65520 is refused and the counters stay as they were.
    if (host.held_ + bytes > host.options_.memory_bytes) return nullptr;
    void* memory = std::malloc(bytes);
    if (memory == nullptr) return nullptr;
    host.blocks_[memory] = bytes;
    host.held_ += bytes;
    if (host.held_ > host.peak_) host.peak_ = host.held_;
    return static_cast<pdx_block*>(memory);
  }
  static void free_block(void* context, pdx_block* block) {
    NativeIndexerHost& host = host_of(context);
    // The size comes from the map, as the caller passes only the pointer. A null block is not in
    // the map either and aborts.
    const auto it = host.blocks_.find(block);
    if (it == host.blocks_.end()) std::abort();  // never a block of this host
    host.held_ -= it->second;
    host.blocks_.erase(it);
    std::free(block);
  }
  static void write_log(void* context, const char* text, unsigned length) {
    NativeIndexerHost& host = host_of(context);
    if (host.options_.log) host.options_.log(std::string_view(text, length));
  }
  static void write_diagnostic(void* context, const char* text, unsigned length) {
    NativeIndexerHost& host = host_of(context);
    if (host.options_.diagnostic) host.options_.diagnostic(std::string_view(text, length));
  }
  static void read_clock(void* context, int* hours, int* minutes, int* seconds, int* hundredths) {
    NativeIndexerHost& host = host_of(context);
    // Read once, so that the four parts belong to the same moment.
    const ClockTime now = host.options_.clock ? host.options_.clock() : local_clock_time();
    *hours = now.hours;
    *minutes = now.minutes;
    *seconds = now.seconds;
    *hundredths = now.hundredths;
  }
  static int stop_requested(void* context) {
    const std::atomic<bool>* stop = host_of(context).options_.stop;
    return stop != nullptr && stop->load() ? 1 : 0;
  }
};

palmtop_file* NativeCalls::open_file(void* context, const char* path, int how) {
  const std::filesystem::path at = host_of(context).host_path(path);
  File file;
  // Binary modes keep bytes and offsets exact on hosts that translate line ends, and "r+b" keeps
  // the contents that a "w" mode would empty.
  switch (how) {
    case PDX_OPEN_READ: file = open_regular_file(at, "rb"); break;
    case PDX_OPEN_NEW: file = create_new_file(at); break;
    case PDX_OPEN_WRITE: file = open_regular_file(at, "r+b", Links::refuse); break;
    default: break;
  }
  // release gives up the stream, so the local File does not close it on return.
  return pdx_file_of_stream(file.release());
}

NativeIndexerHost::NativeIndexerHost(Options options) : options_(std::move(options)) {
  services_.context = this;
  services_.open_file = &NativeCalls::open_file;
  services_.remove_file = &NativeCalls::remove_file;
  services_.rename_file = &NativeCalls::rename_file;
  services_.plain_file_exists = &NativeCalls::plain_file_exists;
  services_.find_first = &NativeCalls::find_first;
  services_.find_next = &NativeCalls::find_next;
  services_.alloc_block = &NativeCalls::alloc_block;
  services_.free_block = &NativeCalls::free_block;
  services_.write_log = &NativeCalls::write_log;
  services_.write_diagnostic = &NativeCalls::write_diagnostic;
  services_.read_clock = &NativeCalls::read_clock;
  services_.stop_requested = &NativeCalls::stop_requested;
}

NativeIndexerHost::~NativeIndexerHost() {
  // Frees the blocks the build did not give back; blocks released earlier have already left the
  // map.
  for (const auto& [memory, bytes] : blocks_) std::free(memory);
}

std::filesystem::path NativeIndexerHost::host_path(const std::string& dos_path) const {
  // The map goes first because a path with a DOS drive or directory means nothing to the host
  // until a search has tied it to a real file.
  const auto found = found_paths_.find(dos_path);
  if (found != found_paths_.end()) return found->second;
  // The build's own files: bare names in the working directory.
  return options_.working_dir / dos_path;
}

NativeBuildResult run_native_build(const NativeIndexerHost::Options& options) {
  NativeIndexerHost host(options);
  NativeBuildResult result;
  result.status = pdx_run_build(&host.services());
  result.peak_memory = host.peak_memory();
  // Taken while the host still lives and after the build has returned: what is held now was never
  // freed by the build.
  result.left_held = host.held_memory();
  return result;
}

}  // namespace palmdex
