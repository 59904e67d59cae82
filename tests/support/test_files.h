// Whole-file helpers for the tests: the bytes of a file, and bytes written as a file. Both go
// through open_file in binary mode, so a file holds exactly the bytes a test gave, on every host.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/file.h"

namespace palmdex::test {

// The bytes of the file at `path`, or nothing when it cannot be opened for reading.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  File file = open_file(path, "rb");
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
  return bytes;
}

// The bytes of the file at `path`; empty when it cannot be read (a missing file included).
inline std::string read_all(const std::filesystem::path& path) {
  return read_file(path).value_or(std::string());
}

// When the environment's PALMDEX_FIXTURE_DUMP names a folder, a copy of `bytes`, a database
// file a test writes, goes there too: named by a hash of the bytes, with `extension` (".GDB",
// say), so that each fixture lands there once whatever the test that wrote it. The differential
// test of the palmtop's builder (tests/indexer/) builds the index of every one of them with both
// builders.
inline void dump_fixture(std::string_view bytes, std::string_view extension) {
  const char* dir = std::getenv("PALMDEX_FIXTURE_DUMP");
  if (dir == nullptr || *dir == 0) return;
  char name[16];
  std::snprintf(name, sizeof name, "%08lX",
                static_cast<unsigned long>(std::hash<std::string_view>()(bytes) & 0xFFFFFFFFu));
  const std::filesystem::path path = std::filesystem::path(dir) / (name + std::string(extension));
  File file = open_file(path, "wb");
  if (file) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
}

// The extension of `path` in upper case when it names a database file (.adb, .pdb, .ndb, .gdb).
inline std::string database_extension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (extension == ".ADB" || extension == ".PDB" || extension == ".NDB" || extension == ".GDB")
    return extension;
  return std::string();
}

// Writes `bytes` as the whole file `path`, replacing what was there and making its parent
// directories first. Throws std::runtime_error when the file cannot be written, so that no test
// goes on over a fixture that is not there.
inline void write_all(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  File file = open_file(path, "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fflush(file.get()) != 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
  const std::string extension = database_extension(path);
  if (!extension.empty()) dump_fixture(bytes, extension);
}
// The same for a byte image (a database made by the database writer, say).
inline void write_all(const std::filesystem::path& path, std::span<const unsigned char> bytes) {
  write_all(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Writes `bytes` as the file `path` and opens it "rb", as the browsers open their files.
inline File file_with(const std::filesystem::path& path, std::string_view bytes) {
  write_all(path, bytes);
  return open_file(path, "rb");
}

}  // namespace palmdex::test
