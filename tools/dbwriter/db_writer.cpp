// Writes database files in the layout described in db_writer.h.
#include "tools/dbwriter/db_writer.h"

#include <algorithm>
#include <map>
#include <utility>

namespace palmdex::dbwriter {
namespace {

constexpr std::uint8_t kTypeHeader = 0;
constexpr std::uint8_t kTypeCardDef = 4;
constexpr std::uint8_t kTypeCategories = 5;
constexpr std::uint8_t kTypeFieldDef = 6;
constexpr std::uint8_t kTypeViewPointDef = 7;
constexpr std::uint8_t kTypeNote = 9;
constexpr std::uint8_t kTypeViewPointTable = 10;
constexpr std::uint8_t kTypeData = 11;
constexpr std::uint8_t kTypeLinkDef = 12;
constexpr std::uint8_t kTypeLookup = 31;

// The length field is 16 bits wide and counts the 6 header bytes too, so a record's data can take
// at most 65,529 bytes.
constexpr std::size_t kMaxRecordLength = 0xFFFF;
constexpr std::uint16_t kNoNote = 0xFFFF;
constexpr std::uint16_t kNoTime = 0x8000;  // what the applications store for an empty time

void put_u16(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<unsigned char>(v & 0xFF);
  out[at + 1] = static_cast<unsigned char>(v >> 8);
}
void append_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void append_bytes(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
// Throws rather than letting a large value wrap: 65,536 would otherwise be stored as 0. The text
// in what begins the message.
std::uint16_t to_u16(std::size_t v, const char* what) {
  if (v > 0xFFFF) throw std::invalid_argument(std::string(what) + " does not fit in 16 bits");
  return static_cast<std::uint16_t>(v);
}

// One record on its way into the file.
struct Pending {
  std::uint8_t type;
  std::uint16_t number;
  Bytes data;            // the bytes behind the header
  bool deleted = false;  // an empty slot: a lookup entry only
};

// Bytes a field's value takes in the fixed part of a data record (0: it has no value).
std::size_t slot_size(std::uint8_t type) {
  switch (type) {
    case kByteBool: return 1;
    case kDate: return 3;
    case kCheckBox:
    case kString:
    case kPhone:
    case kNumber:
    case kCurrency:
    case kCategory:
    case kTime:
    case kRadio:
    case kNote: return 2;
    default: return 0;
  }
}
// An explicit mask wins even when it is 0, which the radio button "None" relies on. Only check
// boxes and radio buttons fall back to 1.
std::uint16_t mask_of(const FieldDescription& f) {
  if (f.mask) return *f.mask;
  return f.type == kCheckBox || f.type == kByteBool || f.type == kRadio ? 1 : 0;
}

// Depends on the text types having consecutive numbers in FieldType, 2 to 6.
bool is_text(std::uint8_t type) { return type >= kString && type <= kCategory; }

// Whether a value of `kind` can stand in a field of `type` (none stands anywhere).
bool fits(Value::Kind kind, std::uint8_t type) {
  // none suits every type because data_record has an empty form for each slot. A note field
  // accepts either the text of a new note or the number of a note.
  switch (kind) {
    case Value::Kind::none: return true;
    case Value::Kind::text: return is_text(type);
    case Value::Kind::time: return type == kTime;
    case Value::Kind::date: return type == kDate;
    case Value::Kind::note:
    case Value::Kind::note_number: return type == kNote;
    case Value::Kind::number: return type == kByteBool || type == kCheckBox || type == kRadio;
  }
  return false;
}

std::uint8_t default_flags(std::uint8_t type) {
  if (is_text(type)) return 0x20;
  if (type == kGroup || type == kLabel) return 0x80;
  if (type == kList) return 0x90;
  return 0;
}

// A field with its data offset settled.
struct PlacedField {
  FieldDescription description;
  std::uint16_t offset;
};

// Assigns data offsets: a field without one takes the next free byte of the fixed part.
// Returns the fields and the size of the fixed part.
std::pair<std::vector<PlacedField>, std::size_t> place_fields(
    const std::vector<FieldDescription>& fields) {
  // next is the end of the furthest slot so far. Without explicit offsets a string, a date and a
  // note land at 0, 2 and 5, and the fixed part is 7 bytes.
  std::vector<PlacedField> placed;
  std::size_t next = 0;
  for (const FieldDescription& f : fields) {
    std::size_t size = slot_size(f.type);
    std::size_t at = f.data_offset ? *f.data_offset : (size == 0 ? 0 : next);
    // Taking the maximum keeps an explicit offset that points back into earlier slots from
    // shrinking the fixed part, so several check boxes can share one byte or word.
    if (size != 0) next = std::max(next, at + size);
    placed.push_back({f, to_u16(at, "a field's data offset")});
  }
  return {placed, next};
}

Bytes field_definition(const PlacedField& f) {
  Bytes d;
  d.push_back(f.description.type);
  d.push_back(0);
  append_u16(d, f.offset);
  // An explicit flags value of 0 counts as given and suppresses the default, so a text field can
  // be written without 0x20.
  d.push_back(f.description.flags ? *f.description.flags : default_flags(f.description.type));
  append_u16(d, mask_of(f.description));
  append_bytes(d, f.description.name);
  d.push_back(0);
  return d;
}

// The card layout: one 20-byte window description per field.
Bytes card_definition(std::size_t field_count) {
  Bytes d;
  for (std::size_t i = 0; i < field_count; ++i) {
    // Byte 4 is the only one that differs between entries: it counts up from 2 in field order.
    const unsigned char entry[20] = {0x01, 0,    0,    0,    static_cast<unsigned char>(2 + i),
                                     0,    0x0D, 0,    0xFE, 0,
                                     0x0F, 0,    0x1F, 0,    0x01,
                                     0,    0,    0,    0xFF, 0xFF};
    d.insert(d.end(), std::begin(entry), std::end(entry));
  }
  return d;
}

// The view point "all entries, unsorted": a 32-byte name and a table column for the first field.
Bytes view_point_definition(std::string_view name) {
  Bytes d(92, 0);
  d[4] = 0x02;
  // The name starts at byte 7. Copying at most 31 characters leaves byte 38 zero, so the name
  // stays terminated within its 32 bytes.
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 31), d.begin() + 7);
  for (int i = 41; i < 45; ++i) d[static_cast<std::size_t>(i)] = 0xFF;
  d[45] = 0x01;
  d[53] = 0x20;  // column width
  d[54] = 0xFF;
  d[56] = 0xFF;
  return d;
}

// Turns a card name into the text in front of a value: hot key marks and trailing blanks go, and a
// colon is added unless there is one. "Start &Date " becomes "Start Date: ", "Repeat Status: "
// stays as it is, and an empty name gives a single blank.
std::string label_of(std::string_view name) {
  std::string label;
  for (char c : name)
    if (c != '&') label += c;
  while (!label.empty() && label.back() == ' ') label.pop_back();
  if (!label.empty() && label.back() != ':') label += ':';
  return label + ' ';
}

// A smart clip that lists every field with a value as "Name: value", one per line.
Bytes smart_clip(const std::vector<PlacedField>& fields) {
  Bytes text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (slot_size(fields[i].description.type) == 0) continue;
    std::string label = label_of(fields[i].description.name);
    append_bytes(text, label);
    // The token holds the length of the label just written and the field's index. The index counts
    // all fields, those skipped above included, so it matches the order of the field definitions.
    // For "&Name" as the first field the length is 6 and the index 0.
    const unsigned char token[] = {0xFF,
                                   0x0A,
                                   0x40,
                                   0x6F,
                                   0x00,
                                   static_cast<unsigned char>(label.size()),
                                   static_cast<unsigned char>(i),
                                   0x00,
                                   0x01,
                                   0x09,
                                   0xFF,
                                   0x0D,
                                   0x0A};
    text.insert(text.end(), std::begin(token), std::end(token));
  }
  Bytes d;
  // The length covers the clip's text alone, not the word and the 32-byte name that stand between
  // it and the text.
  append_u16(d, to_u16(text.size(), "a smart clip"));
  append_u16(d, 2);
  Bytes name(32, 0);
  const std::string_view clip_name = "All Fields";
  std::copy(clip_name.begin(), clip_name.end(), name.begin());
  d.insert(d.end(), name.begin(), name.end());
  d.insert(d.end(), text.begin(), text.end());
  return d;
}

// Numbers the records of each type in the order they are added.
class RecordList {
 public:
  // The returned number is what other records use to refer to this one: notes from data records,
  // and data records from the view point table.
  std::uint16_t add(std::uint8_t type, Bytes data) {
    std::uint16_t number = next_number(type);
    records_.push_back({type, number, std::move(data)});
    return number;
  }
  // A deleted slot uses up a number like a stored record, so the records of its type added after
  // it are numbered past the gap.
  void add_deleted(std::uint8_t type) {
    std::uint16_t number = next_number(type);
    records_.push_back({type, number, {}, true});
  }
  std::uint16_t count(std::uint8_t type) const {
    auto it = counts_.find(type);
    return it == counts_.end() ? 0 : it->second;
  }
  const std::vector<Pending>& records() const { return records_; }

 private:
  std::uint16_t next_number(std::uint8_t type) {
    // A type seen for the first time starts at 0 through the map's value initialization. The
    // counter cannot wrap in a written file, since the lookup table's 16-bit length allows at most
    // 8191 entries.
    std::uint16_t& n = counts_[type];
    return n++;
  }
  std::vector<Pending> records_;
  std::map<std::uint8_t, std::uint16_t> counts_;
};

// Builds the fixed part and the texts side by side and joins them at the end. A note value is
// added to the list from here, so the caller must add the returned data afterwards for the note to
// stand in front of it.
Bytes data_record(const std::vector<PlacedField>& fields, std::size_t fixed_size,
                  const Record& record, RecordList& list) {
  // Values are matched to the fields that have a slot. A group, label or list between two fields
  // does not use up a value.
  std::vector<const PlacedField*> valued;
  for (const PlacedField& f : fields)
    if (slot_size(f.description.type) != 0) valued.push_back(&f);
  if (record.values.size() > valued.size())
    throw std::invalid_argument("a record has more values than the database has fields");

  // The zero fill is the stored form of unset check boxes and radio buttons; the other types write
  // their own empty value below.
  Bytes d(fixed_size, 0);
  Bytes texts;
  for (std::size_t i = 0; i < valued.size(); ++i) {
    const PlacedField& f = *valued[i];
    // Stands in for a value the record leaves out. It lives for the whole pass of the loop, so the
    // reference v stays valid.
    const Value none;
    const Value& v = i < record.values.size() ? record.values[i] : none;
    const std::size_t at = f.offset;
    const std::uint8_t type = f.description.type;
    if (!fits(v.kind, type))
      throw std::invalid_argument("value " + std::to_string(i) + " does not suit its field's type");
    const std::uint16_t mask = mask_of(f.description);
    if (is_text(type)) {
      // The offset is taken before the text is appended. With two text fields and a fixed part of
      // 4 bytes, "ab" and "c" get the offsets 4 and 7. An empty text still gets its own offset and
      // zero byte.
      put_u16(d, at, to_u16(fixed_size + texts.size(), "a text offset"));
      if (v.kind == Value::Kind::text) append_bytes(texts, v.bytes);
      texts.push_back(0);
    } else if (type == kTime) {
      // A negative time is stored in two's complement, so -1 becomes 0xFFFF and stays distinct
      // from the empty time 0x8000.
      put_u16(d, at, v.kind == Value::Kind::time ? static_cast<std::uint16_t>(v.minutes) : kNoTime);
    } else if (type == kDate) {
      const DateBytes& date = v.kind == Value::Kind::date ? v.date : kNoDate;
      std::copy(date.begin(), date.end(), d.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (type == kNote) {
      std::uint16_t n = kNoNote;
      if (v.kind == Value::Kind::note) {
        // The range copy keeps zero bytes inside the note; its length is held by the record
        // header, not by a terminator.
        Bytes note(v.bytes.begin(), v.bytes.end());
        n = list.add(kTypeNote, std::move(note));
      } else if (v.kind == Value::Kind::note_number) {
        n = v.number;
      }
      put_u16(d, at, n);
    } else if (type == kByteBool) {
      // The number only says whether the box is set; the mask says which bit. Or-ing keeps the
      // bits of other boxes in the same byte: masks 0x01 and 0x04 together give 0x05.
      if (v.number != 0) d[at] = static_cast<unsigned char>(d[at] | (mask & 0xFF));
    } else if (type == kCheckBox) {
      if (v.number != 0)
        put_u16(d, at, static_cast<std::uint16_t>((d[at] | d[at + 1] << 8) | mask));
    } else if (type == kRadio) {
      // Radio buttons of one group share an offset and the chosen button's mask replaces the whole
      // word. If several are set, the last one in field order wins.
      if (v.number != 0) put_u16(d, at, mask);
    }
  }
  // Texts follow the fixed part, which place_fields made large enough for every slot, those
  // placed by an explicit offset included.
  d.insert(d.end(), texts.begin(), texts.end());
  return d;
}

// Packs an appointment into 27 fixed bytes and three texts. Like data_record it may add a note
// record first, so its result has to be added after it returns.
Bytes appointment_record(const Appointment& a, RecordList& list) {
  std::uint16_t note = kNoNote;
  // When both are given, the note text takes precedence and the link is ignored.
  if (a.note)
    note = list.add(kTypeNote, Bytes(a.note->begin(), a.note->end()));
  else if (a.note_link)
    note = *a.note_link;

  // Bytes that are not set below, the consecutive days at 20 and the repeat status at 26 among
  // them, remain 0.
  Bytes d(27, 0);
  append_bytes(d, a.description);
  d.push_back(0);
  const std::size_t category_at = d.size();
  append_bytes(d, a.category);
  d.push_back(0);
  const std::size_t location_at = d.size();
  append_bytes(d, a.location);
  d.push_back(0);
  // With the texts "Dentist", "Health" and "Main St" the category starts at 27 + 8 = 35, the
  // location at 35 + 7 = 42, and the data ends at 50. Empty texts still take their zero byte, so
  // the offsets stay distinct.
  const std::uint16_t end = to_u16(d.size(), "an appointment");

  put_u16(d, 0, end);
  put_u16(d, 2, to_u16(category_at, "an appointment"));
  put_u16(d, 4, to_u16(location_at, "an appointment"));
  put_u16(d, 6, end);
  put_u16(d, 8, note);
  put_u16(d, 10, 0xFFFF);
  put_u16(d, 12, 0xFFFF);
  d[14] = a.flags;
  std::copy(a.date.begin(), a.date.end(), d.begin() + 15);
  put_u16(d, 18, static_cast<std::uint16_t>(a.start_minutes));
  // To-dos and other entries use the same bytes differently: the completion date covers 22 to 24,
  // where other entries have the end time and the first byte of the lead time. Only one of the two
  // forms may be written.
  if (a.flags & 0x10) {
    std::copy(a.second_date.begin(), a.second_date.end(), d.begin() + 22);
  } else {
    put_u16(d, 22, static_cast<std::uint16_t>(a.end_minutes));
    put_u16(d, 24, static_cast<std::uint16_t>(a.lead_minutes));
  }
  return d;
}

std::uint8_t file_type_of(DbKind kind) {
  switch (kind) {
    case DbKind::phone_book: return 'P';
    case DbKind::note_taker: return 'N';
    case DbKind::appointment_book: return '2';
    case DbKind::general: break;
  }
  return 'D';
}

std::string_view view_point_name(DbKind kind) {
  switch (kind) {
    case DbKind::phone_book: return "All Entries";
    case DbKind::note_taker: return "All Notes";
    default: return "All Items";
  }
}

// Bounds are checked here because the damage helpers follow offsets read from the image itself,
// which may point anywhere.
std::uint16_t le16(const Bytes& image, std::size_t at) {
  if (at + 2 > image.size()) throw std::invalid_argument("offset beyond the image");
  return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

}  // namespace

DateBytes date_of(int year, int month, int day) {
  return {static_cast<std::uint8_t>(year - 1900), static_cast<std::uint8_t>(month - 1),
          static_cast<std::uint8_t>(day - 1)};
}

FieldDescription field(std::uint8_t type, std::string_view name,
                       std::optional<std::uint16_t> data_offset,
                       std::optional<std::uint16_t> mask) {
  FieldDescription f;
  f.type = type;
  f.name = std::string(name);
  f.data_offset = data_offset;
  f.mask = mask;
  return f;
}

Record record(std::vector<Value> values) {
  Record r;
  r.values = std::move(values);
  return r;
}

Record deleted_record() {
  Record r;
  r.deleted = true;
  return r;
}

Value text(std::string_view bytes) {
  Value v;
  v.kind = Value::Kind::text;
  v.bytes = std::string(bytes);
  return v;
}
Value time_of(int minutes) {
  Value v;
  v.kind = Value::Kind::time;
  v.minutes = static_cast<std::int16_t>(minutes);
  return v;
}
Value date_value(DateBytes date) {
  Value v;
  v.kind = Value::Kind::date;
  v.date = date;
  return v;
}
Value note(std::string_view bytes) {
  Value v;
  v.kind = Value::Kind::note;
  v.bytes = std::string(bytes);
  return v;
}
Value note_number(std::uint16_t n) {
  Value v;
  v.kind = Value::Kind::note_number;
  v.number = n;
  return v;
}
Value number(std::uint16_t value) {
  Value v;
  v.kind = Value::Kind::number;
  v.number = value;
  return v;
}

// Fields with an empty data offset are placed by place_fields in list order, so reordering them
// changes the stored layout. An explicit mask of 0 is given throughout where no bit applies.
std::vector<FieldDescription> standard_fields(DbKind kind) {
  switch (kind) {
    case DbKind::general: return {};
    // The three valued fields get the offsets 0, 2 and 4, so the first text of a record starts at
    // byte 6.
    case DbKind::note_taker:
      return {{kString, "&Title", {}, {}, 0},
              {kNote, "&Note", {}, {}, 0},
              {kCategory, "&Category", {}, {}, 0},
              {kList, "", 0, {}, 0}};
    case DbKind::phone_book:
      return {{kString, "&Name", {}, {}, 0},    {kString, "&Title", {}, {}, 0},
              {kString, "C&ompany", {}, {}, 0}, {kPhone, "&Business", {}, {}, 0},
              {kPhone, "&Home", {}, {}, 0},     {kPhone, "&Alt", {}, {}, 0},
              {kPhone, "&Fax", {}, {}, 0},      {kString, "A&ddress", {}, {}, 0},
              {kString, "&City", {}, {}, 0},    {kCategory, "Cate&gory", {}, {}, 0},
              {kNote, "N&ote", {}, {}, 0},      {kList, "", 0, {}, 0}};
    case DbKind::appointment_book: break;
  }
  // The appointment book's fields, placed on the fixed appointment layout. The entry flags
  // byte 14 holds several check boxes, byte 26 the repeat rule's radio buttons.
  const std::uint8_t kApptDate = 0x13, kApptRepeat = 0x12, kApptDays = 0x17, kApptLead = 0x18,
                     kApptDue = 0x14, kApptPriority = 0x16;
  // The offsets must agree with appointment_record. The description's offset 27 is the text
  // itself, whereas those of location and category, 4 and 2, hold the offset of a text. The
  // special types 0x12 to 0x18 have no slot size, so the smart clip leaves them out.
  return {{kString, "Desc&ription", 27, 0, 0},
          {kApptDate, "Start &Date ", 15, {}, 0},
          {kTime, "Start &Time ", 18, {}, 0},
          {kTime, "End T&ime   ", 22, {}, 0},
          {kString, "Lo&cation   ", 4, {}, 0},
          {kApptDays, "#Consecutive Days", 20, {}, 0},
          {kByteBool, "Alarm", 14, {}, 0x01},
          {kApptLead, "&Leadtime", 24, {}, 0},
          {kApptDue, "D&ue Date   ", 20, {}, 0},
          {kDate, "Completion Date", 22, {}, 0},
          {kApptPriority, "&Priority   ", 18, {}, 0},
          {kByteBool, "&Carry Forward", 14, {}, 0x04},
          {kNote, "&Note", 8, {}, 0},
          {kApptRepeat, "Repeat Status: ", 26, {}, 0},
          {kByteBool, "Shows in Week View", 14, {}, 0x04},
          {kByteBool, "Shows in Month View", 14, {}, 0x02},
          {kCategory, "Cate&gory", 2, {}, 0},
          {kRadio, "None   ", 26, {}, 0x00},
          {kRadio, "Daily  ", 26, {}, 0x01},
          {kRadio, "Weekly ", 26, {}, 0x02},
          {kRadio, "Monthly", 26, {}, 0x03},
          {kRadio, "Yearly ", 26, {}, 0x04},
          {kRadio, "Custom ", 26, {}, 0x05},
          {kByteBool, "Event", 14, {}, 0x20},
          {kByteBool, "Appointment", 14, {}, 0x80},
          {kByteBool, "ToDo", 14, {}, 0x10},
          {kByteBool, "Completed ToDo", 14, {}, 0x02}};
}

// Collects every record in a list, appends the stored ones to the image, and then writes the
// lookup tables from the offsets noted on the way. The order of the add calls is the file order.
Bytes write_database(const DatabaseDescription& description) {
  const bool appointments = description.kind == DbKind::appointment_book;
  if (appointments && !description.records.empty())
    throw std::invalid_argument("an appointment book holds appointments, not records");
  if (!appointments && !description.appointments.empty())
    throw std::invalid_argument("only an appointment book holds appointments");

  // Fields passed in for an appointment book are ignored, because its entries have a fixed layout.
  // A general database without fields gets none, and then a record with any value is refused.
  std::vector<FieldDescription> field_descriptions = appointments || description.fields.empty()
                                                         ? standard_fields(description.kind)
                                                         : description.fields;
  auto [fields, fixed_size] = place_fields(field_descriptions);

  RecordList list;
  list.add(kTypeHeader, Bytes(19, 0));  // filled in once the lookup offset is known
  if (!appointments) {
    std::string joined;
    // "Work" and "Home" are stored as "Work;Home" and a zero byte; without categories only the
    // zero byte is left.
    for (const std::string& c : description.categories) joined += (joined.empty() ? "" : ";") + c;
    Bytes categories(joined.begin(), joined.end());
    categories.push_back(0);
    list.add(kTypeCategories, std::move(categories));
    list.add(kTypeCardDef, card_definition(fields.size()));
  }
  for (const PlacedField& f : fields) list.add(kTypeFieldDef, field_definition(f));
  if (!appointments)
    list.add(kTypeViewPointDef, view_point_definition(view_point_name(description.kind)));
  if (description.smart_clip) list.add(kTypeLinkDef, smart_clip(fields));
  for (const ExtraRecord& extra : description.extra_records) list.add(extra.type, extra.data);

  // Holds the numbers that add returned rather than a running count, because deleted slots and
  // extra records of the data type take numbers without being listed.
  std::vector<std::uint16_t> shown;  // data record numbers for the view point table
  for (const Record& r : description.records) {
    if (r.deleted) {
      list.add_deleted(kTypeData);
      continue;
    }
    // Raw data bypasses the field checks and is stored as given. The data is built before add is
    // called, which puts a note created on the way in front of it.
    Bytes data = r.raw_data ? *r.raw_data : data_record(fields, fixed_size, r, list);
    shown.push_back(list.add(kTypeData, std::move(data)));
  }
  for (const Appointment& a : description.appointments)
    shown.push_back(list.add(kTypeData, appointment_record(a, list)));
  Bytes table;
  for (std::uint16_t n : shown) append_u16(table, n);
  list.add(kTypeViewPointTable, std::move(table));

  // Lay the records out in file order and remember where each one went.
  const std::vector<Pending>& records = list.records();
  Bytes image = {'h', 'c', 'D', 0};
  // Deleted records are not stored, so their offset keeps this initial 0 and goes into their
  // lookup entry.
  std::vector<std::size_t> offsets(records.size(), 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Pending& r = records[i];
    if (r.deleted) continue;
    const std::size_t length = r.data.size() + 6;
    // Checked before the narrowing casts here and in the lookup entries, which would otherwise cut
    // the length off silently.
    if (length > kMaxRecordLength)
      throw std::invalid_argument("a record is longer than 65,535 bytes");
    offsets[i] = image.size();
    image.push_back(r.type);
    image.push_back(r.type == kTypeHeader ? 0x00 : 0x02);
    append_u16(image, static_cast<std::uint16_t>(length));
    append_u16(image, r.number);
    image.insert(image.end(), r.data.begin(), r.data.end());
  }
  // Lookup entries hold record offsets in three bytes, so the records have to end within 24 bits.
  if (image.size() > 0xFFFFFF) throw std::invalid_argument("the file is larger than 16 MB");

  // The lookup table: entries grouped by type, within a type by record number. The records of
  // a type were numbered in the order they were added, so a stable sort by type suffices.
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return records[a].type < records[b].type; });
  const std::size_t entry_count = order.size();
  const std::size_t lookup_at = image.size();
  // 6 header bytes and 8 per entry: 8 entries make 70. The length must fit in 16 bits, which
  // limits a file to 8191 entries, deleted slots included.
  const std::size_t lookup_length = 6 + 8 * entry_count;
  if (lookup_length > kMaxRecordLength) throw std::invalid_argument("too many records");

  // Header record: format release, file type, entry count, lookup offset, time of change.
  image[10] = 0x02;
  image[11] = 0x01;
  image[12] = file_type_of(description.kind);
  // The header's data begins at file offset 10, behind 4 signature bytes and 6 header bytes, so
  // its byte 6 lies at 16. This holds only while the header is the first record added.
  put_u16(image, 16, static_cast<std::uint16_t>(entry_count));
  put_u16(image, 18, static_cast<std::uint16_t>(lookup_at & 0xFFFF));
  put_u16(image, 20, static_cast<std::uint16_t>(lookup_at >> 16));
  std::copy(description.stamp_date.begin(), description.stamp_date.end(), image.begin() + 22);
  put_u16(image, 25, description.stamp_minutes);
  put_u16(image, 27, 0x8525);

  // The lookup record is appended by hand and has no entry of its own; readers find it through the
  // header's offset.
  image.push_back(kTypeLookup);
  image.push_back(0x00);
  append_u16(image, static_cast<std::uint16_t>(lookup_length));
  append_u16(image, 0);
  for (std::size_t i : order) {
    const Pending& r = records[i];
    append_u16(image, r.deleted ? 0 : static_cast<std::uint16_t>(r.data.size() + 6));
    append_u16(image, r.type == kTypeHeader ? 0xFFFF : 0xFFFE);
    image.push_back(r.deleted ? 0xC0 : 0x00);
    image.push_back(static_cast<unsigned char>(offsets[i] & 0xFF));
    image.push_back(static_cast<unsigned char>((offsets[i] >> 8) & 0xFF));
    image.push_back(static_cast<unsigned char>((offsets[i] >> 16) & 0xFF));
  }
  // Type-first table.
  std::size_t index = 0;
  // index only moves forward, as the entries are sorted by type. A type without records gets the
  // index of the next higher type, so the entries of type t run from its value up to that of t +
  // 1. With the types 0, 4, 5 and 6 once each, the table begins 0, 1, 1, 1, 1, 2, 3, 4.
  for (int t = 0; t < 32; ++t) {
    while (index < order.size() && records[order[index]].type < t) ++index;
    append_u16(image, static_cast<std::uint16_t>(index));
  }
  return image;
}

// ---------------------------------------------------------------------------------------------
// Damage

void set_byte(Bytes& image, std::size_t offset, std::uint8_t value) {
  if (offset >= image.size()) throw std::invalid_argument("offset beyond the image");
  image[offset] = value;
}

void set_u16(Bytes& image, std::size_t offset, std::uint16_t value) {
  // Both bytes must lie inside the image; otherwise nothing is written.
  if (offset + 2 > image.size()) throw std::invalid_argument("offset beyond the image");
  put_u16(image, offset, value);
}

// Only ever shortens: a size at or beyond the end leaves the image as it is, with no padding.
void truncate_to(Bytes& image, std::size_t size) {
  if (size < image.size()) image.resize(size);
}

// Joins the two halves that write_database stored, low word first: 0x2345 at 18 and 0x0001 at 20
// give 0x12345.
std::uint32_t lookup_offset(const Bytes& image) {
  return static_cast<std::uint32_t>(le16(image, 18)) | static_cast<std::uint32_t>(le16(image, 20))
                                                           << 16;
}

// The helpers below find their place through this offset, so after a change they follow the new
// value. Any damage inside the lookup tables has to be done first.
void set_lookup_offset(Bytes& image, std::uint32_t offset) {
  set_u16(image, 18, static_cast<std::uint16_t>(offset & 0xFFFF));
  set_u16(image, 20, static_cast<std::uint16_t>(offset >> 16));
}

std::uint16_t lookup_record_length(const Bytes& image) {
  return le16(image, lookup_offset(image) + 2);
}

// The stored length already includes the 6 header bytes, so adding it to the record's start gives
// the first byte behind it.
std::size_t type_first_offset(const Bytes& image) {
  return lookup_offset(image) + static_cast<std::size_t>(lookup_record_length(image));
}

std::int16_t type_first(const Bytes& image, int type) {
  return static_cast<std::int16_t>(
      le16(image, type_first_offset(image) + 2 * static_cast<std::size_t>(type)));
}

void set_type_first(Bytes& image, int type, std::int16_t value) {
  set_u16(image, type_first_offset(image) + 2 * static_cast<std::size_t>(type),
          static_cast<std::uint16_t>(value));
}

// Skips the record header and the entries before it: entry 3 lies 6 + 24 = 30 bytes into the
// lookup record. The index is not checked against the number of entries.
std::size_t lookup_entry_offset(const Bytes& image, int index) {
  return lookup_offset(image) + 6 + 8 * static_cast<std::size_t>(index);
}

void flag_all_field_definitions(Bytes& image) {
  // The type-first values of types 6 and 7 bound the entries as a half-open range, so equal values
  // change nothing. Byte 4 of an entry is its flag byte, and it is overwritten, not or-ed. The
  // loop leaves the type-first table alone, so its bounds stay fixed.
  for (int i = type_first(image, kTypeFieldDef); i < type_first(image, kTypeFieldDef + 1); ++i)
    set_byte(image, lookup_entry_offset(image, i) + 4, 0x80);
}

Bytes damaged_for_error(const Bytes& valid, int error) {
  Bytes image = valid;
  switch (error) {
    case 3: truncate_to(image, 3); break;
    case 4: set_byte(image, 3, 0x01); break;
    // Three bytes remain from there to the end, half of the 6 that a record header needs.
    case 5: set_lookup_offset(image, static_cast<std::uint32_t>(image.size() - 3)); break;
    case 6:
      // The record now claims 65,535 bytes. The cut at one byte less makes it overrun even in a
      // file with plenty of data behind the lookup record; a shorter file is not changed by it.
      set_u16(image, lookup_offset(image) + 2, 0xFFFF);
      truncate_to(image, lookup_offset(image) + 0xFFFF - 1);
      break;
    case 8: set_lookup_offset(image, static_cast<std::uint32_t>(image.size() + 16)); break;
    case 7: set_lookup_offset(image, 0); break;
    // The table takes 64 bytes, so this leaves its last value with one byte.
    case 9: truncate_to(image, type_first_offset(image) + 63); break;
    // Moves the start of type 6 up to that of type 7, which makes the range of field definitions
    // empty while their records and lookup entries stay in place.
    case 10: set_type_first(image, kTypeFieldDef, type_first(image, kTypeFieldDef + 1)); break;
    default:
      throw std::invalid_argument("no damage to an image gives build error " +
                                  std::to_string(error));
  }
  return image;
}

}  // namespace palmdex::dbwriter
