// The two exporters: each writes one record block per exported record of an open database file.
#pragma once

#include "builder/build.h"
#include "builder/db_file.h"

namespace palmdex {

// Phone books, NoteTaker files and every other database: by field definitions, in slot order.
void export_database(BuildState& state, DbFile& db);

// Appointment books: records in file order by the fixed appointment layout.
void export_appointments(BuildState& state, DbFile& db);

}  // namespace palmdex
