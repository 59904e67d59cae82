// Placeholder until the reader lands: opens the file and checks nothing.
#include "builder/db_file.h"

namespace palmdex {

DbFile db_open(ProgressLog& log, const std::filesystem::path& path) {
  DbFile db;
  db.log = &log;
  db.file = open_file(path, "rb");
  if (!db.file) report_build_error(log, 0);
  return db;
}

void db_close(DbFile& db) { db.file.reset(); }

}  // namespace palmdex
