// Reading the palmtop's database files (signature "hcD\0"). Skeleton: the reader fills it in.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "builder/build.h"
#include "shared/file.h"

namespace palmdex {

// One open database file with its loaded tables. Move-only; closes its file when destroyed.
struct DbFile {
  File file;
  ProgressLog* log = nullptr;  // where build errors and diagnostics go
};

// Opens `path` and loads its tables; every failure is a build error (thrown after logging).
DbFile db_open(ProgressLog& log, const std::filesystem::path& path);

// Closes the file and frees the tables.
void db_close(DbFile& db);

}  // namespace palmdex
