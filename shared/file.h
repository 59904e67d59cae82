// Owned C stdio files. Every file of the system is opened through open_file so that it is
// closed on every path, an exception included, and so that paths work on every host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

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
