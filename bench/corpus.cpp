/*
 * Fills a folder with database files of made-up but lifelike entries. generate_corpus empties the
 * folder, splits the requested total into four shares and hands each to write_kind, which starts a
 * new database description whenever the current one is full. Cards get their values field by field
 * from fill_card, appointments come from make_appointment, and write_file puts each finished
 * description on disk through the database writer. The four kinds share one TextModel, which they
 * only read, while each draws from its own random generator; the totals gather in one
 * CorpusSummary.
 */
#include "bench/corpus.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "bench/text_model.h"
#include "shared/file.h"
#include "tools/dbwriter/db_writer.h"

namespace palmdex::bench {
namespace {

namespace dbw = palmdex::dbwriter;

// Out of every 100 entries. With these texts the record text averages about 210 bytes.
constexpr std::uint64_t kPhoneShare = 35;
constexpr std::uint64_t kGeneralShare = 30;
constexpr std::uint64_t kNoteShare = 20;
// The rest are appointments.

// Records of a file (data records and notes; the definitions take a few dozen more slots).
constexpr std::size_t kRecordsPerFile = 7900;
constexpr std::size_t kAppointmentsPerFile = 5000;
// Record offsets in the lookup table have 24 bits: keep every file well below 16 MB.
constexpr std::size_t kMaxFileBytes = 12u << 20;

// Turns a stored field name into a form that has() can search: the '&' marks go and A to Z become
// lower case, so "C&ategory" gives "category". Other bytes pass unchanged.
std::string plain_name(std::string_view stored) {
  std::string out;
  for (char c : stored) {
    if (c == '&') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return out;
}

bool has(const std::string& name, std::string_view part) {
  return name.find(part) != std::string::npos;
}

// Days stop at 28 so that every month drawn gives a real date, February included.
dbw::DateBytes random_date(Rng& rng, int first_year, int last_year) {
  return dbw::date_of(rng.between(first_year, last_year), rng.between(1, 12), rng.between(1, 28));
}

// sentence() ends its text with '.' or '?'; short fields such as titles do without that mark. At
// most one is removed, and an empty string stays empty.
std::string without_full_stop(std::string s) {
  if (!s.empty() && (s.back() == '.' || s.back() == '?')) s.pop_back();
  return s;
}

// One value per field that has a slot in the data record, chosen by the field's type and name, as a
// user would fill the card in.
std::vector<dbw::Value> fill_card(const std::vector<dbw::FieldDescription>& fields,
                                  const TextModel& text, Rng& rng, dbw::DbKind kind) {
  // Values carry no field name and are matched by position, so each field that has a slot must
  // push exactly one value, an empty one if need be. Skipping one would put the later values
  // against the wrong fields.
  std::vector<dbw::Value> values;
  values.reserve(fields.size());
  int address_lines = 0;
  bool named = false;
  std::string person;
  for (const dbw::FieldDescription& field : fields) {
    // Groups, labels and lists have no slot in a data record, so they take no value.
    if (field.type == dbw::kGroup || field.type == dbw::kLabel || field.type == dbw::kList) {
      continue;
    }
    const std::string name = plain_name(field.name);
    switch (field.type) {
      case dbw::kString:
      case dbw::kPhone:
      case dbw::kNumber:
      case dbw::kCurrency: {
        std::string value;
        // The first matching test wins, so the order counts: a field whose name holds "phone" or
        // "fax" gets a number even when it is a plain string field.
        if (field.type == dbw::kPhone || has(name, "phone") || has(name, "fax")) {
          if (rng.percent(has(name, "fax") ? 25 : 65)) value = text.phone_number(rng);
        } else if (field.type == dbw::kNumber || field.type == dbw::kCurrency) {
          value = std::to_string(rng.below(5000)) + (rng.percent(50) ? ".00" : "");
        } else if (has(name, "name") && !named) {
          // Only the first name field gets the person. A later "Company Name" fails this test and
          // falls through to the company one. The name is kept for the e-mail address further
          // down.
          person = text.full_name(rng);
          value = person;
          named = true;
        } else if (has(name, "company")) {
          if (rng.percent(70)) value = text.company(rng);
        } else if (has(name, "title") && kind == dbw::DbKind::phone_book) {
          if (rng.percent(50)) value = text.sentence(rng, 1, 2);
        } else if (has(name, "address")) {
          // Address fields are told apart by their order alone: the first gets the street, the
          // second the city, and later ones stay empty except for a "c/o" line in 20 of 100.
          const int line = address_lines++;
          if (line == 0)
            value = text.street_address(rng);
          else if (line == 1)
            value = text.city_line(rng);
          else if (rng.percent(20))
            value = "c/o " + text.full_name(rng);
        } else if (has(name, "mail")) {
          // An empty name would give an address with nothing before the '@', so no address is made
          // while the card has no person.
          if (rng.percent(40) && !person.empty()) value = text.email(rng, person);
        } else if (has(name, "description")) {
          value = text.paragraph(rng, 1, 2);
        } else if (has(name, "title") || has(name, "subject")) {
          value = without_full_stop(text.sentence(rng, 2, 6));
        } else if (rng.percent(50)) {
          value = without_full_stop(text.sentence(rng, 1, 4));
        }
        values.push_back(dbw::text(value));
        break;
      }
      case dbw::kCategory:
        values.push_back(dbw::text(rng.percent(60) ? text.category(rng) : std::string()));
        break;
      case dbw::kTime:
        // Minutes after midnight in quarter hours, from 7:00 to 19:45: 7 * 60 + 15 * 3 is 465, or
        // 7:45.
        values.push_back(dbw::time_of(rng.between(7, 19) * 60 + 15 * rng.between(0, 3)));
        break;
      case dbw::kDate: values.push_back(dbw::date_value(random_date(rng, 1990, 1999))); break;
      case dbw::kNote: {
        const std::uint32_t chance = kind == dbw::DbKind::note_taker ? 100 : 20;
        if (rng.percent(chance)) {
          values.push_back(kind == dbw::DbKind::note_taker ? dbw::note(text.note(rng, 2, 10))
                                                           : dbw::note(text.note(rng, 1, 4)));
        } else {
          values.push_back(dbw::Value{});
        }
        break;
      }
      default: values.push_back(dbw::Value{}); break;
    }
  }
  return values;
}

// fill_card chooses texts by these names, so "&Subject" gets a short title and "D&escription" a
// paragraph; renaming a field changes what it receives. The single note field keeps a card within
// the two records that write_kind leaves room for.
std::vector<dbw::FieldDescription> general_fields() {
  std::vector<dbw::FieldDescription> fields(6);
  fields[0].type = dbw::kString;
  fields[0].name = "&Subject";
  fields[1].type = dbw::kCategory;
  fields[1].name = "C&ategory";
  fields[2].type = dbw::kDate;
  fields[2].name = "&Date";
  fields[3].type = dbw::kTime;
  fields[3].name = "&Time";
  fields[4].type = dbw::kString;
  fields[4].name = "D&escription";
  fields[5].type = dbw::kNote;
  fields[5].name = "&Note";
  return fields;
}

dbw::Appointment make_appointment(const TextModel& text, Rng& rng) {
  dbw::Appointment a;
  // One roll decides the kind of entry: 0 to 9 an open to-do, 10 to 13 a completed one, and the
  // remaining 86 of 100 an appointment.
  const std::uint32_t kind = rng.below(100);
  if (kind < 10) {
    a.flags = 0x10;  // to-do
    a.start_minutes = static_cast<std::int16_t>(rng.between(1, 9));
  } else if (kind < 14) {
    a.flags = 0x12;  // completed to-do: the completion date counts
    a.second_date = random_date(rng, 1994, 1999);
  } else {
    a.flags = rng.percent(30) ? 0x81 : 0x80;  // appointment, now and then with an alarm
    a.start_minutes = static_cast<std::int16_t>(rng.between(7, 19) * 60 + 30 * rng.between(0, 1));
    // The latest start is 19:30 and the longest duration two hours, so the end is at most 1170 +
    // 120 = 1290 minutes: before midnight and well within 16 bits.
    a.end_minutes = static_cast<std::int16_t>(a.start_minutes + 30 * rng.between(1, 4));
  }
  a.date = random_date(rng, 1993, 2001);
  a.description = without_full_stop(text.sentence(rng, 2, 6));
  if (rng.percent(45)) {
    a.location = rng.percent(50) ? text.city_line(rng) : "Room " + std::to_string(rng.below(400));
  }
  if (rng.percent(25)) a.category = text.category(rng);
  if (rng.percent(3)) a.note = text.note(rng, 1, 5);
  return a;
}

// A rough size, not the writer's exact layout: 40 bytes per card and 8 per value on top of the
// contents. Six values holding 100 bytes count as 40 + 48 + 100 = 188.
std::size_t estimated_bytes(const std::vector<dbw::Value>& values) {
  std::size_t n = 40;
  for (const auto& v : values) n += v.bytes.size() + 8;
  return n;
}

// The data record and its note, if it has one.
std::size_t records_of(const std::vector<dbw::Value>& values) {
  std::size_t n = 1;
  for (const auto& v : values) n += v.kind == dbw::Value::Kind::note ? 1 : 0;
  return n;
}

void write_file(const std::filesystem::path& path, const dbw::DatabaseDescription& description,
                CorpusSummary& summary) {
  // The whole file is built in memory and written in one call. The summary is updated only after
  // the write succeeded, so a file that failed is not counted.
  const dbw::Bytes image = dbw::write_database(description);
  File out = open_file(path, "wb");
  if (!out || std::fwrite(image.data(), 1, image.size(), out.get()) != image.size()) {
    throw std::runtime_error("cannot write " + path.string());
  }
  summary.files += 1;
  summary.database_bytes += image.size();
}

// Pads the number to three digits: "PHONE", 7 and "PDB" give "PHONE007.PDB". A five-letter stem
// thus fills the eight characters of an 8.3 name up to number 999.
std::string file_name(std::string_view stem, std::uint64_t number, std::string_view extension) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number));
  return std::string(stem) + digits + "." + std::string(extension);
}

// Writes `count` entries of one kind into as many files as they need.
void write_kind(const std::filesystem::path& dat_dir, dbw::DbKind kind, std::uint64_t count,
                const TextModel& text, std::uint64_t seed, CorpusSummary& summary) {
  struct Naming {
    const char* stem;
    const char* extension;
  };
  const Naming naming = kind == dbw::DbKind::phone_book   ? Naming{"PHONE", "PDB"}
                        : kind == dbw::DbKind::note_taker ? Naming{"NOTES", "NDB"}
                        : kind == dbw::DbKind::general    ? Naming{"DATA", "GDB"}
                                                          : Naming{"APPT", "ADB"};
  // Each kind starts its own random sequence, so a different count of one kind leaves the texts of
  // the others as they were. The + 1 keeps an enumerator of value 0 from leaving the seed unmixed,
  // which would repeat the sequence the vocabulary is built from.
  Rng rng(seed ^ (static_cast<std::uint64_t>(kind) + 1) * 0xD1B54A32D192ED03ull);
  std::uint64_t written = 0;
  std::uint64_t file_number = 0;
  while (written < count) {
    dbw::DatabaseDescription description;
    description.kind = kind;
    description.categories = {"Business", "Personal", "Family", "Clients", "Travel"};
    if (kind == dbw::DbKind::general) description.fields = general_fields();
    // Only a general database carries its field list in the description. For the other kinds the
    // standard list is fetched just to know which values to fill in.
    const std::vector<dbw::FieldDescription> fields =
        kind == dbw::DbKind::general ? description.fields : dbw::standard_fields(kind);
    std::size_t bytes = 0;
    std::size_t file_records = 0;
    if (kind == dbw::DbKind::appointment_book) {
      while (written < count && description.appointments.size() < kAppointmentsPerFile) {
        description.appointments.push_back(make_appointment(text, rng));
        ++written;
      }
    } else {
      // The + 2 leaves room for a data record and its note: a card still goes in at 7898 records,
      // but not at 7899. The byte limit is tested before a card is added, so a file may pass it by
      // one card; the gap between 12 and 16 MB absorbs that.
      while (written < count && file_records + 2 <= kRecordsPerFile && bytes < kMaxFileBytes) {
        dbw::Record record;
        record.values = fill_card(fields, text, rng, kind);
        bytes += estimated_bytes(record.values);
        file_records += records_of(record.values);
        description.records.push_back(std::move(record));
        ++written;
      }
    }
    write_file(dat_dir / file_name(naming.stem, file_number++, naming.extension), description,
               summary);
  }
  summary.records += written;
}

}  // namespace

// The "v1" belongs to the texts produced: raise it when a change here alters the output, or a
// folder with the old texts would still match the stamp and be reused.
std::string corpus_stamp(std::uint64_t records, std::uint64_t seed) {
  return "palmdex bench corpus v1 records=" + std::to_string(records) +
         " seed=" + std::to_string(seed);
}

CorpusSummary generate_corpus(const std::filesystem::path& dat_dir, std::uint64_t records,
                              std::uint64_t seed) {
  // This deletes everything in the folder, not only database files, so dat_dir must be a folder of
  // the corpus's own.
  std::filesystem::remove_all(dat_dir);
  std::filesystem::create_directories(dat_dir);
  const TextModel text(seed);
  CorpusSummary summary;
  const std::uint64_t phones = records * kPhoneShare / 100;
  const std::uint64_t generals = records * kGeneralShare / 100;
  const std::uint64_t notes = records * kNoteShare / 100;
  // Taking the remainder instead of a fourth percentage keeps the total exact: 101 records split
  // into 35, 30, 20 and 16.
  const std::uint64_t appointments = records - phones - generals - notes;
  write_kind(dat_dir, dbw::DbKind::phone_book, phones, text, seed, summary);
  write_kind(dat_dir, dbw::DbKind::general, generals, text, seed, summary);
  write_kind(dat_dir, dbw::DbKind::note_taker, notes, text, seed, summary);
  write_kind(dat_dir, dbw::DbKind::appointment_book, appointments, text, seed, summary);
  return summary;
}

}  // namespace palmdex::bench
