// Owned C stdio files. Every file of the system is opened through open_file so that it is
// closed on every path, an exception included, and so that paths work on every host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace palmdex {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept {
    if (file != nullptr) std::fclose(file);
  }
};

// A move-only owner of one open stdio stream.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with a stdio `mode` ("rb", "w+b", "a+b", ...). Returns an empty File on failure.
// Always use binary modes: line ends are written by the code itself, never by text translation.
File open_file(const std::filesystem::path& path, const char* mode);

// The size of an open file in bytes, found by positioning at its end (the position is left there).
// Returns -1 when the file cannot be positioned.
std::int64_t file_size(std::FILE* file);

// Positions `file` at the absolute `offset`. Returns false on failure.
bool seek_to(std::FILE* file, std::int64_t offset);

// Reads exactly `size` bytes at the absolute `offset` of a file opened for reading only. Returns
// false when fewer could be read. Where the host has positioned reads (POSIX pread) this is one
// system call that leaves the stream's own position and buffer alone; elsewhere it is seek_to
// and fread. Requires: `file` is not written while it is read this way.
bool read_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size);

// Reads up to `size` bytes at the absolute `offset` as read_at does, stopping early at the end of
// the file. Returns the number of bytes read (0 on failure).
std::size_t read_some_at(std::FILE* file, std::int64_t offset, void* out, std::size_t size);

}  // namespace palmdex

namespace palmdex {

// Whether opening follows a symbolic link at the name itself (links in the folders on the way
// are always followed).
enum class Links { follow, refuse };

// Opens `path` with a stdio `mode` ("rb", "a+b", ...) only when it is a regular file, and never
// blocks on the way: a FIFO, a device or a directory of that name gives an empty File, as a
// missing file does, and with Links::refuse so does a symbolic link. A mode that writes ("a..")
// creates a missing file.
File open_regular_file(const std::filesystem::path& path, const char* mode,
                       Links links = Links::follow);

// Creates `path` as a new, empty regular file and opens it "w+b". Fails (an empty File) when
// anything at all stands at that name, a dangling link included: the file is never one that
// was there before, and no link is followed. Remove a stale file first (remove_unless_directory).
File create_new_file(const std::filesystem::path& path);

// Removes whatever stands at `path` unless it is a directory: a file, a FIFO, or a symbolic
// link itself (never the file it points to). True when nothing but a directory stands there
// afterwards (a directory is left alone).
bool remove_unless_directory(const std::filesystem::path& path);

// Writes what the stream holds and asks the host to put the file's data on the disk. False on
// failure.
bool flush_to_disk(std::FILE* file);

// Asks the host to put the entries of directory `dir` (the names a rename changed) on the disk.
// Does nothing where the host offers no such call.
void flush_directory(const std::filesystem::path& dir);

// What stands at a name, a symbolic link not followed.
enum class Standing {
  nothing,  // no such name (or it cannot be looked at)
  file,     // a regular file, or a link (a rename replaces the link itself, never its target)
  other,    // a directory, a FIFO, a device, ...
};
Standing standing_at(const std::filesystem::path& path);

// Whether another program holds `path` open so that it cannot be replaced now: on Windows, a
// file opened without sharing its deletion (the index browser's files). A hold of a moment, such
// as a search's, is waited out for a few seconds. Always false on POSIX hosts, where a rename
// replaces a file that is open. Requires: the folder's IndexLock is held, for on Windows the
// file is opened for deletion meanwhile, which refuses a reader opening it then.
bool in_use_elsewhere(const std::filesystem::path& path);

// Renames `from` to `to`, replacing a file that stands at `to`, in one step. Where the host
// refuses to replace a file that another program has open for a moment (Windows), it tries
// again for a few seconds. False when the rename failed.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// What became of save_whole_file.
enum class FileSave {
  saved,       // the new contents stand at the name
  not_a_file,  // a link, FIFO, device or directory stands at the name: nothing was written
  failed,      // the file could not be replaced (a read-only file or folder, a full disk, ...):
               // the previous file, or none, stays as it was
};

// Replaces the regular file at `path` (or creates it) whole with `bytes`, so that a reader finds
// either the previous file or the new one and never a part: the bytes go to a temporary file
// beside it (its name with '~' after the stem, "palmdex~.cfg" for "palmdex.cfg"), created new
// after whatever a stopped save left at that name is removed, put on the disk and renamed over
// `path`. A file without write permission counts as protected and is not replaced.
FileSave save_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace palmdex
