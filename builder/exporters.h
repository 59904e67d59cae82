// The two exporters: each writes one block per exported record of an open database file to its
// output, and ". " to the progress log every 30 slots (generic) or records (appointment books).
// Every failure is a build error (thrown after logging); the blocks written before it stay in
// the record text file.
#pragma once

#include <string_view>

#include "builder/build_error.h"
#include "builder/db_file.h"
#include "shared/record_text.h"

namespace palmdex {

// Where an exporter writes the blocks of one database file.
struct BlockOutput {
  RecordTextWriter& writer;    // the record text file being written
  char application_code;       // written into every block header ('0'..'3')
  std::string_view file_name;  // the found name as written into every block header
  ProgressLog& log;            // the progress marks
};

// Phone books, NoteTaker files and every other database: by field definitions, in slot order.
// Errors: kOutOfMemory a record buffer cannot be made, kReadRecordFailed a data record or note
// cannot be read whole (or claims a length below its header's 6 bytes).
// Requires: `db` comes from db_open.
void export_database(DbFile& db, const BlockOutput& out);

// Appointment books: records in file order by the fixed appointment layout, from the start of
// the file to the lookup record. Errors: kSeekToLookupFailed the file cannot be positioned at its
// start, kReadSignatureFailed and kSignatureMismatch from its signature, the two above. A file
// that ends without a lookup record ends quietly.
// Requires: as above. Only db.file is used; its position is the export's own during the call.
void export_appointments(DbFile& db, const BlockOutput& out);

}  // namespace palmdex
