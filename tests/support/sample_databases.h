// Small databases made with the database writer, for tests that need real files to scan.
// Requires linking palmdex_dbwriter.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/test_files.h"
#include "tools/dbwriter/db_writer.h"

namespace palmdex::test {

// The image of a database of `kind` with one record whose first text is `text`. In an
// appointment book the record is an appointment on 5 March 1995 with `text` as its description;
// a general database gets one string field "Name"; the other kinds get their own fields.
inline dbwriter::Bytes one_record_database(dbwriter::DbKind kind, const std::string& text) {
  namespace db = palmdex::dbwriter;
  db::DatabaseDescription description;
  description.kind = kind;
  if (kind == db::DbKind::appointment_book) {
    db::Appointment appointment;
    appointment.date = db::date_of(1995, 3, 5);
    appointment.description = text;
    description.appointments.push_back(appointment);
  } else {
    if (kind == db::DbKind::general) {
      db::FieldDescription field;
      field.type = db::kString;
      field.name = "Name";
      description.fields.push_back(field);
    }
    db::Record record;
    record.values.push_back(db::text(text));
    description.records.push_back(record);
  }
  return db::write_database(description);
}

// Writes one_record_database(kind, text) as `path`, making its parent directories.
inline void write_one_record_database(const std::filesystem::path& path, dbwriter::DbKind kind,
                                      const std::string& text) {
  write_all(path, one_record_database(kind, text));
}

}  // namespace palmdex::test
