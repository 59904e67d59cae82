// Placeholder until the exporters land: exports nothing.
#include "builder/exporters.h"

namespace palmdex {

void export_database(BuildState&, DbFile&) {}
void export_appointments(BuildState&, DbFile&) {}

}  // namespace palmdex
