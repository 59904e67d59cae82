/* The database export; see exporters.h. */
#include "palmtop/indexer/exporters.h"

#include <string.h>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/record_data.h"
#include "shared/file_layouts.h"

/* Walks the data slots of an open database file in slot order and writes one block per record
   found: header with title, the fields in definition order, an end mark. pdx_export_database
   fetches a record, export_record frames it, and a writer chosen by field type formats each value.
   Text comes straight from the window when that holds the record, otherwise through the
   pdx_record_data reads. Absent values write nothing and are no error; a real error or a stop
   travels up through the return values and ends the export. */
int pdx_log_step(const struct pdx_indexer_services *services, const char *text, unsigned length) {
  /* Asked before the write, so a stopped build gets no further mark in its log. */
  if (services->stop_requested(services->context)) return PDX_BUILD_STOPPED;
  services->write_log(services->context, text, length);
  return PDX_NO_ERROR;
}

static int is_text_field(int type) { return type >= 2 && type <= 6; }

/* Where the value of a text field points: its text's offset, or 0 with `present` 0. */
static unsigned text_at(struct pdx_record_data *data, const struct pdx_field *field, int *present) {
  char bytes[2];
  *present = pdx_data_read(data, field->value_at, bytes, 2);
  /* An offset of 0 can also be a stored value, so callers must test `present`, not the result. */
  return *present ? pdx_u16le(bytes) : 0u;
}

/* The title: the first 20 bytes of the first text field's text. */
static unsigned record_title(struct pdx_db_file *db, struct pdx_record_data *data, char *title) {
  const unsigned count = (unsigned)db->stored_field_count;
  unsigned j;
  for (j = 0; j < count; ++j) {
    struct pdx_field room;
    const struct pdx_field *field = pdx_db_stored_field(db, j, &room);
    int present;
    unsigned at;
    if (!is_text_field(field->type)) continue;
    at = text_at(data, field, &present);
    /* The search ends at the first text field even when its value is absent or its text empty; a
       later text field never supplies the title. */
    return present ? pdx_data_text(data, at, title, PALMDEX_TITLE_WIDTH) : 0u;
  }
  return 0;
}

/* A text field's text and a line feed, or nothing for an empty text. */
static int write_text_field(struct pdx_record_writer *writer, struct pdx_record_data *data,
                            const struct pdx_field *field) {
  int present;
  int written;
  const unsigned at = text_at(data, field, &present);
  int error;
  if (!present) return PDX_NO_ERROR;
  error = pdx_data_write_text(data, at, writer, &written);
  if (error != PDX_NO_ERROR || !written) return error;
  return pdx_record_writer_text(writer, "\n", 1);
}

/* The same for data that the window holds: the text in one piece, found in place. */
static int write_held_text_field(struct pdx_record_writer *writer, const char *bytes,
                                 unsigned length, unsigned value_at) {
  const char *text;
  const char *zero;
  unsigned at;
  unsigned left;
  /* The first test keeps the unsigned subtraction from wrapping. With length 10, value_at 8 leaves
     the two bytes needed, while 9 leaves one and counts as absent. */
  if (value_at > length || length - value_at < 2) return PDX_NO_ERROR;
  at = pdx_u16le(bytes + value_at);
  if (at >= length) return PDX_NO_ERROR;
  text = bytes + at;
  left = length - at;
  /* The search is bounded by the record: a text without a zero runs to the record's end. With
     length 40, offset 30 and a zero at 35, five bytes are written. */
  zero = (const char *)memchr(text, 0, left);
  if (zero != 0) left = (unsigned)(zero - text);
  if (left == 0) return PDX_NO_ERROR;
  return pdx_record_writer_line(writer, text, left);
}

static int write_time(struct pdx_record_writer *writer, unsigned raw) {
  /* The stored value is a signed 16-bit number, widened to long because 0x10000 does not fit a
     16-bit int: 0xFFA6 becomes -90. */
  const int minutes = raw >= 0x8000u ? (int)((long)raw - 0x10000L) : (int)raw;
  /* Division truncates toward zero, so -1 is written "00:-1". */
  const int magnitude = minutes < 0 ? -minutes : minutes;
  /* C89 leaves the rounding of negative operands to the compiler, so the magnitude is divided and
     the sign put back on both parts: -90 gives hours -1 and rest -30. */
  const int hours = minutes < 0 ? -(magnitude / 60) : magnitude / 60;
  const int rest = minutes < 0 ? -(magnitude % 60) : magnitude % 60;
  char text[16];
  unsigned length = pdx_decimal(text, hours, 2);
  text[length++] = ':';
  length += pdx_decimal(text + length, rest, 2);
  text[length++] = '\n';
  return pdx_record_writer_text(writer, text, length);
}

static int write_date(struct pdx_record_writer *writer, const char *bytes) {
  char text[20];
  /* The casts keep bytes above 127 from turning negative where char is signed. Bytes 99, 0, 14
     give "15.01.1999"; the width of 2 is a minimum, so the year keeps four digits. */
  unsigned length = pdx_decimal(text, (unsigned char)bytes[2] + 1, 2);
  text[length++] = '.';
  length += pdx_decimal(text + length, (unsigned char)bytes[1] + 1, 2);
  text[length++] = '.';
  length += pdx_decimal(text + length, (unsigned char)bytes[0] + 1900, 2);
  text[length++] = '\n';
  return pdx_record_writer_text(writer, text, length);
}

/* Copies note `number` from the file to the block: its bytes behind the header as they stand,
 * zero bytes included, then a line feed. */
static int write_note(struct pdx_db_file *db, struct pdx_record_writer *writer, unsigned number) {
  const long note_slots = db->type_first[PDX_NOTE_TYPE + 1] - db->type_first[PDX_NOTE_TYPE];
  struct pdx_lookup_entry entry;
  char header[PDX_RECORD_HEADER_SIZE];
  unsigned length;
  unsigned left;
  if ((long)number >= note_slots) return PDX_NO_ERROR;
  if (!pdx_db_lookup_entry(db, pdx_db_lookup_index(db, PDX_NOTE_TYPE, (long)number), &entry) ||
      entry.length == 0) {
    return PDX_NO_ERROR;
  }
  pdx_db_seek(db, entry.offset);
  if (pdx_db_read(db, header, PDX_RECORD_HEADER_SIZE) != PDX_RECORD_HEADER_SIZE) {
    return PDX_ERROR_READ_RECORD;
  }
  /* The stored length includes the header: 50 means 44 bytes of note. A value below the header
     size would wrap the unsigned `left`. */
  length = pdx_u16le(header + 2);
  if (length < PDX_RECORD_HEADER_SIZE) return PDX_ERROR_READ_RECORD;
  left = length - PDX_RECORD_HEADER_SIZE;
  while (left != 0) {
    unsigned available;
    const char *bytes = pdx_db_peek(db, &available);
    int error;
    /* Nothing available with bytes still due means the note is cut short; without this test the
       loop would not end. */
    if (available == 0) return PDX_ERROR_READ_RECORD;
    /* The window can reach past the note, so the piece is cut to what remains of it. */
    if (available > left) available = left;
    error = pdx_record_writer_text(writer, bytes, available);
    if (error != PDX_NO_ERROR) return error;
    db->position += available;
    left -= available;
  }
  /* Written for a note with no bytes too, unlike an empty text field. */
  return pdx_record_writer_text(writer, "\n", 1);
}

static int write_field(struct pdx_db_file *db, struct pdx_record_writer *writer,
                       struct pdx_record_data *data, const struct pdx_field *field) {
  char bytes[3];
  if (is_text_field(field->type)) return write_text_field(writer, data, field);
  switch (field->type) {
    case 7: /* time */
      if (!pdx_data_read(data, field->value_at, bytes, 2)) return PDX_NO_ERROR;
      return write_time(writer, pdx_u16le(bytes));
    case 8: /* date */
      if (!pdx_data_read(data, field->value_at, bytes, 3)) return PDX_NO_ERROR;
      return write_date(writer, bytes);
    case 10: /* note link */
      if (!pdx_data_read(data, field->value_at, bytes, 2)) return PDX_NO_ERROR;
      if (pdx_u16le(bytes) == PDX_NO_NOTE_LINK) return PDX_NO_ERROR;
      /* This moves the file position away from the record; later fields are still found through
         their offsets in `data`. */
      return write_note(db, writer, pdx_u16le(bytes));
    default: return PDX_NO_ERROR;
  }
}

static int export_record(struct pdx_db_file *db, const struct pdx_block_output *out,
                         struct pdx_record_data *data) {
  char title[PALMDEX_TITLE_WIDTH];
  const unsigned title_length = record_title(db, data, title);
  const unsigned count = (unsigned)db->stored_field_count;
  unsigned j;
  /* The header precedes the fields in the block, which is why the title was fetched ahead of them. */
  int error = pdx_record_writer_block(out->writer, title, title_length, out->header_tail);
  for (j = 0; j < count && error == PDX_NO_ERROR; ++j) {
    struct pdx_field room;
    const struct pdx_field *field = pdx_db_stored_field(db, j, &room);
    const char *bytes;
    /* Most fields are texts of a record the window holds: those are written here at once. */
    if (is_text_field(field->type) && (bytes = pdx_data_held(data)) != 0) {
      error = write_held_text_field(out->writer, bytes, data->length, field->value_at);
    } else {
      /* Also takes the text fields of a record that the window does not hold. */
      error = write_field(db, out->writer, data, field);
    }
  }
  if (error != PDX_NO_ERROR) return error;
  return pdx_record_writer_end_mark(out->writer);
}

int pdx_export_database(struct pdx_db_file *db, const struct pdx_block_output *out) {
  /* Every data slot counts, trailing empty ones included. */
  const long count =
      db->type_first[PDX_DATA_RECORD_TYPE + 1] - db->type_first[PDX_DATA_RECORD_TYPE];
  /* A mark at slots 0, 30, 60 ... that hold a record: `slot_in_run` is the slot's index % 30. */
  unsigned slot_in_run = 0;
  long i;
  for (i = 0; i < count; ++i) {
    const int at_mark = slot_in_run == 0;
    struct pdx_record_data data;
    unsigned long offset;
    unsigned length;
    int found;
    int error = pdx_db_fetch_record(db, PDX_DATA_RECORD_TYPE, i, &found, &offset, &length);
    /* Steps before the empty-slot check, so empty slots count: if slot 30 is empty, the next
       possible mark is at slot 60. */
    if (++slot_in_run == PDX_PROGRESS_MARK_EVERY) slot_in_run = 0;
    if (error != PDX_NO_ERROR) return error;
    if (!found) continue;
    if (at_mark) {
      error = pdx_log_step(out->services, ". ", 2);
      if (error != PDX_NO_ERROR) return error;
    }
    /* Field offsets count from behind the record header, so both start and length leave it out. */
    pdx_data_start(&data, db, offset + PDX_RECORD_HEADER_SIZE, length - PDX_RECORD_HEADER_SIZE);
    error = export_record(db, out, &data);
    if (error != PDX_NO_ERROR) return error;
  }
  return PDX_NO_ERROR;
}
