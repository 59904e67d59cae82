// libFuzzer target: the fuzzer's bytes are one database file, indexed by both builders, the
// desktop builder (run_build) and the palmtop's (pdx_run_build, the C89 code of PALMIDX.COM),
// each in a working folder of its own. Both must end the same: the same log, the same build error
// or none, the same palmdex.xdb and palmdex.ydb, the same files left in the folder. Any
// difference aborts (and libFuzzer keeps the input); so does any crash, leak or read outside a
// buffer. The palmtop's builder has ample block memory, or barely more than its word extraction
// needs, or less than that: then, where the desktop builds the file, its log up to "Generate
// index" followed by "Out of memory" and nothing written, and otherwise the desktop's outcome.
//
// The file's kind follows its header's file type byte ('2' appointments, 'P' phone book, 'N'
// NoteTaker, anything else a general database), so that every exporter is reached.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "builder/build.h"
#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/native/native_host.h"
#include "shared/file.h"

namespace {

namespace fs = std::filesystem;

constexpr palmdex::ClockTime kClock{12, 34, 56, 78};

class StringLog : public palmdex::ProgressLog {
 public:
  void append(std::string_view text) override { text_.append(text); }
  void diagnostic(std::string_view) override {}
  void hint(std::string_view text) override { text_.append("\n").append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The two working folders, made once per process under TMPDIR and removed at its end.
class Folders {
 public:
  Folders() {
    std::string pattern = (fs::temp_directory_path() / "palmidx-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~Folders() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;

  // An empty folder `name` holding _dat/<file_name> with `data`.
  fs::path fresh(const char* name, const std::string& file_name, const std::uint8_t* data,
                 std::size_t size) const {
    const fs::path folder = root_ / name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder / "_dat");
    palmdex::File file = palmdex::open_file(folder / "_dat" / file_name, "wb");
    if (!file || std::fwrite(data, 1, size, file.get()) != size) std::abort();
    return folder;
  }

 private:
  fs::path root_;
};

Folders& folders() {
  static Folders made;
  return made;
}

std::string file_name_for(const std::uint8_t* data, std::size_t size) {
  const char type = size > 6 ? static_cast<char>(data[6]) : 0;
  switch (type) {
    case '2': return "FUZZ.ADB";
    case 'P': return "FUZZ.PDB";
    case 'N': return "FUZZ.NDB";
    default: return "FUZZ.GDB";
  }
}

// Every file of `folder` by its relative name, with its bytes.
std::vector<std::pair<std::string, std::string>> contents(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes;
    palmdex::File file = palmdex::open_file(entry.path(), "rb");
    char chunk[4096];
    std::size_t got = 0;
    while (file && (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
      bytes.append(chunk, got);
    files.emplace_back(fs::relative(entry.path(), folder).string(), std::move(bytes));
  }
  std::sort(files.begin(), files.end());
  return files;
}

void differ(const char* what, const std::string& desk, const std::string& ours) {
  std::fprintf(stderr, "The builders differ in %s:\n--- desktop\n%s\n--- palmtop\n%s\n", what,
               desk.c_str(), ours.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = file_name_for(data, size);
  const fs::path desk = folders().fresh("desk", name, data, size);
  const fs::path ours = folders().fresh("ours", name, data, size);

  StringLog desk_log;
  palmdex::BuildOptions options;
  options.working_dir = desk;
  options.drives['C'] = desk;
  options.clock = [] { return kClock; };
  options.threads = 1;
  int desk_status = PDX_NO_ERROR;
  try {
    palmdex::run_build(desk_log, options);
  } catch (const palmdex::BuildError& error) {
    desk_status = error.number();
  }

  std::string our_log;
  palmdex::NativeIndexerHost::Options our_options;
  our_options.working_dir = ours;
  our_options.drives['C'] = ours;
  our_options.clock = [] { return kClock; };
  // Less block memory for two inputs in three: the exports and the sort work in what they can
  // have, or, in the least, the word extraction cannot begin.
  constexpr std::size_t kMemories[] = {std::size_t{16} << 20, 3000, 1000};
  const bool too_little = size % 3 == 2;
  our_options.memory_bytes = kMemories[size % 3];
  our_options.log = [&our_log](std::string_view text) { our_log.append(text); };
  const palmdex::NativeBuildResult result = palmdex::run_native_build(our_options);

  if (result.left_held != 0) differ("block memory given back", "all", "not all");
  if (too_little && desk_status == PDX_NO_ERROR) {
    const std::string generate = "\nGenerate index ";
    const std::size_t at = desk_log.text().find(generate);
    const std::string expected =
        at == std::string::npos
            ? desk_log.text()
            : desk_log.text().substr(0, at + generate.size()) + "\nError: Out of memory";
    if (result.status != PDX_ERROR_OUT_OF_MEMORY)
      differ("outcome short of memory", std::to_string(PDX_ERROR_OUT_OF_MEMORY),
             std::to_string(result.status));
    if (our_log != expected) differ("log short of memory", expected, our_log);
    // Nothing written: the folder holds the database file alone.
    if (contents(ours).size() != 1) differ("files short of memory", "the database", "more");
    return 0;
  }
  if (desk_status != result.status)
    differ("outcome", std::to_string(desk_status), std::to_string(result.status));
  if (desk_log.text() != our_log) differ("log", desk_log.text(), our_log);
  const auto desk_files = contents(desk);
  const auto our_files = contents(ours);
  if (desk_files != our_files) {
    std::string a;
    std::string b;
    for (const auto& [file, bytes] : desk_files)
      a += file + " " + std::to_string(bytes.size()) + "\n";
    for (const auto& [file, bytes] : our_files)
      b += file + " " + std::to_string(bytes.size()) + "\n";
    differ("files", a, b);
  }
  return 0;
}
