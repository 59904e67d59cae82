#include "shared/file.h"

#include <system_error>

// The host calls (opening by path, 64-bit positions, positioned reads, creating without following
// links) live in shared/posix/ and shared/win32/; what is built from them here is portable.

namespace palmdex {

Standing standing_at(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  switch (status.type()) {
    case std::filesystem::file_type::not_found: return Standing::nothing;
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::symlink: return Standing::file;
    default: return error ? Standing::nothing : Standing::other;
  }
}

bool read_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size) {
  return read_some_at(file, offset, out, size) == size;
}

namespace {

namespace fs = std::filesystem;

std::filesystem::path temporary_beside(const fs::path& path) {
  fs::path name = path.stem();
  name += "~";
  name += path.extension();
  return path.parent_path() / name;
}

// Writes `bytes` to the new file `path` and puts it on the disk; false on any failure.
bool write_new_file(const fs::path& path, std::string_view bytes) {
  File file = create_new_file(path);
  if (!file) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  if (!flush_to_disk(file.get())) return false;
  return std::fclose(file.release()) == 0;
}

}  // namespace

FileSave save_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  // The name itself, a link not followed: a rename would replace the link, but the user who
  // put one there meant the file behind it, which is never written.
  const fs::file_status standing = fs::symlink_status(path, error);
  if (standing.type() != fs::file_type::not_found) {
    if (error) return FileSave::failed;
    if (standing.type() != fs::file_type::regular) return FileSave::not_a_file;
    if ((standing.permissions() & fs::perms::owner_write) == fs::perms::none)
      return FileSave::failed;
  }
  const fs::path temporary = temporary_beside(path);
  if (!remove_unless_directory(temporary)) return FileSave::failed;
  if (!write_new_file(temporary, bytes) || !replace_file(temporary, path)) {
    remove_unless_directory(temporary);
    return FileSave::failed;
  }
  flush_directory(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  return FileSave::saved;
}

}  // namespace palmdex
