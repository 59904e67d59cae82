#include "palmtop/viewer/viewer.h"

namespace palmdex {

namespace {

// Closes the index files the core's state still holds when the run unwinds.
struct OpenIndexFiles {
  ::viewer_state state{};
  OpenIndexFiles() { ::pdx_init_viewer_state(&state); }
  ~OpenIndexFiles() { ::pdx_close_index_files(&state); }
  OpenIndexFiles(const OpenIndexFiles&) = delete;
  OpenIndexFiles& operator=(const OpenIndexFiles&) = delete;
};

}  // namespace

void set_up_screen(Toolkit& toolkit) { ::pdx_set_up_screen(toolkit.core()); }

void run_viewer(Toolkit& toolkit, const std::filesystem::path& dir) {
  toolkit.set_directory(dir);
  OpenIndexFiles files;
  ::pdx_run_viewer(toolkit.core(), &files.state);
  throw ProgramEnd{0};  // not reached: the core ends through leave_program
}

void show_help(Toolkit& toolkit) { ::pdx_show_help(toolkit.core()); }

void show_about(Toolkit& toolkit, std::int32_t entry_count) {
  ::pdx_show_about(toolkit.core(), entry_count);
}

std::string about_count_line(std::uint32_t entry_count) {
  char line[32];
  ::about_count_line(entry_count, line);
  return line;
}

}  // namespace palmdex
