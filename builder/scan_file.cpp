/*
 * Lists all files of a pattern before the first is opened, then exports them one by one. A single
 * window buffer travels through the exports: moved into the DbFile on opening, handed back by
 * db_close. begin_file has to come before export_file, so that whatever the export logs follows
 * its own "Scan" line.
 */
#include "builder/scan_file.h"

#include <utility>

#include "builder/db_file.h"
#include "builder/dos_search.h"
#include "builder/exporters.h"
#include "shared/ascii.h"

namespace palmdex {

std::vector<ScanFile> scan_files(ProgressLog& log, std::string_view pattern,
                                 const BuildOptions& options) {
  std::vector<ScanFile> files;
  for (const FoundFile& found : find_dos_files(log, pattern, options)) {
    const std::string_view extension = name_extension(found.name);
    // Upper-casing makes "a" and "A" choose the same kind; '\0' keeps an empty extension from
    // being indexed.
    const char first = extension.empty() ? '\0' : ascii_upper(extension[0]);
    if (skipped_extension_letter(first)) continue;  // the builder's own files
    files.push_back(
        {found.name, found.path, &database_kind_of(first), header_file_name(found.name)});
  }
  return files;
}

void export_file(ProgressLog& log, const ScanFile& file, RecordTextWriter& writer,
                 PageBuffer* window) {
  // The caller's buffer stays moved-from until db_close; without a window, reading starts from an
  // empty one.
  DbFile db = db_open(log, file.path, window != nullptr ? std::move(*window) : PageBuffer());
  const BlockOutput out{writer, file.kind->application_code, file.header_name, log};
  if (file.kind->appointments != 0) {
    export_appointments(db, out);
  } else {
    export_database(db, out);
  }
  db_close(db, window);
}

void begin_file(const ScanOutput& out, const ScanFile& file) {
  append_log(out.log, "\nScan ");
  append_log(out.log, file.found_name);
  append_log(out.log, " ");
  ++out.files_scanned;
}

void scan_pattern(const ScanOutput& out, std::string_view pattern, const BuildOptions& options) {
  for (const ScanFile& file : scan_files(out.log, pattern, options)) {
    begin_file(out, file);
    export_file(out.log, file, out.writer, &out.window);
  }
}

}  // namespace palmdex
