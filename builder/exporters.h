// The two exporters: each writes one block per exported record of an open database file
// to state.writer, and ". " to the progress log every 30 slots (generic) or records (appointment
// books). Every failure is a build error (thrown after logging); the blocks written before it
// stay in the record text file.
#pragma once

#include "builder/build.h"
#include "builder/db_file.h"

namespace palmdex {

// Phone books, NoteTaker files and every other database: by field definitions, in slot order.
// Errors: 2 a record buffer cannot be made, 6 a data record or note cannot be read whole (or
// claims a length below its header's 6 bytes).
// Requires: state.writer is set; `db` comes from db_open.
void export_database(BuildState& state, DbFile& db);

// Appointment books: records in file order by the fixed appointment layout, from the start of
// the file to the lookup record. Errors: 8 the file cannot be positioned at its start, 3 and 4
// from its signature, 2 and 6 as above. A file that ends without a lookup record ends quietly.
// Requires: as above. Only db.file is used; its position is the export's own during the call.
void export_appointments(BuildState& state, DbFile& db);

}  // namespace palmdex
