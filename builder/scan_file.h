// The scan of the database files one pattern finds: which files, in which order, exported how
// (the application code and the export chosen by the first letter of the extension), and the
// export of one file into the record text file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"
#include "builder/build_options.h"
#include "shared/page_buffer.h"
#include "shared/record_text.h"

namespace palmdex {

// A database file that a pattern found, and how it is exported.
struct ScanFile {
  std::string found_name;                       // as found, for the "Scan" line
  std::filesystem::path path;                   // where to open it
  const palmdex_database_kind* kind = nullptr;  // its application code and export
  std::string header_name;                      // the name written into its block headers
};

// The files of one database pattern in the order they are scanned, each with the kind of the
// first letter of its extension (shared/database_kinds.h): A appointments ('0'), P phone book
// ('1'), N NoteTaker ('2'), anything else or no extension a database ('3'); X and Y (the
// builder's own files) are left out.
// A listing that fails is kOpenFileFailed, reported to `log`.
std::vector<ScanFile> scan_files(ProgressLog& log, std::string_view pattern,
                                 const BuildOptions& options);

// Where the scanned files go: the build's log, the writer of the record text file's blocks, the
// memory each file is read through (kept from file to file), and the count of files begun.
struct ScanOutput {
  ProgressLog& log;
  RecordTextWriter& writer;
  PageBuffer& window;
  int& files_scanned;
};

// Logs "\nScan <name> " for a file about to be exported and counts it in out.files_scanned.
void begin_file(const ScanOutput& out, const ScanFile& file);

// Opens one database file, exports its records to `writer` and closes it; errors go to `log`.
// `window`, when given, lends and takes back the memory the file is read through (db_open).
void export_file(ProgressLog& log, const ScanFile& file, RecordTextWriter& writer,
                 PageBuffer* window = nullptr);

// Scans the files of one database pattern (scan_files) and exports each in turn, its "Scan"
// line first.
void scan_pattern(const ScanOutput& out, std::string_view pattern, const BuildOptions& options);

}  // namespace palmdex
