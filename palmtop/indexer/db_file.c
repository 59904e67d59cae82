/* The database file reader; the layout it reads is tabled in db_file.h. */
#include "palmtop/indexer/db_file.h"

#include <string.h>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/memory_blocks.h"

#define HEADER_BYTES_SIZE 25
#define LOOKUP_OFFSET_AT 14 /* in the header bytes */
#define LOOKUP_ENTRY_SIZE 8
#define STORED_ENTRY_SIZE 6 /* length (2), flags (1), offset (3) */
#define FIELD_DEFINITION_SIZE 33
#define FIELD_TYPE_AT 6
#define DATA_OFFSET_AT 8
#define STORED_FIELD_SIZE 3 /* field type (1), data offset (2) */
#define ENTRIES_PER_PASS 32

static const char signature[4] = {0x68, 0x63, 0x44, 0x00};

unsigned pdx_u16le(const char *bytes) {
  const unsigned char *p = (const unsigned char *)bytes;
  return (unsigned)(p[0] | (unsigned)p[1] << 8);
}

unsigned long pdx_u24le(const char *bytes) {
  const unsigned char *p = (const unsigned char *)bytes;
  return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16;
}

static unsigned long u32le(const char *bytes) {
  return pdx_u24le(bytes) | (unsigned long)(unsigned char)bytes[3] << 24;
}

/* A signed 16-bit number. */
static long s16le(const char *bytes) {
  const unsigned value = pdx_u16le(bytes);
  return value >= 0x8000u ? (long)value - 0x10000L : (long)value;
}

/* Loads the window from `at`; 0 when nothing can be read there. */
static int fill(struct pdx_db_file *db, unsigned long at) {
  unsigned wanted = PDX_DB_WINDOW_SIZE;
  /* Nothing lies there; the window is kept. */
  if (at >= db->size) return 0;
  if (db->size - at < (unsigned long)wanted) wanted = (unsigned)(db->size - at);
  db->window_start = at;
  db->window_length = 0;
  ++db->fills;
  if (!pdx_file_seek(db->file, at)) return 0;
  db->window_length = pdx_file_read(db->file, db->window, wanted);
  return db->window_length > 0;
}

void pdx_db_seek(struct pdx_db_file *db, unsigned long offset) { db->position = offset; }

const char *pdx_db_peek(struct pdx_db_file *db, unsigned *available) {
  const int in_window = db->position >= db->window_start &&
                        db->position - db->window_start < (unsigned long)db->window_length;
  unsigned from;
  if (!in_window && !fill(db, db->position)) {
    *available = 0;
    return db->window;
  }
  from = (unsigned)(db->position - db->window_start);
  *available = db->window_length - from;
  return db->window + from;
}

const char *pdx_db_hold(struct pdx_db_file *db, unsigned long start, unsigned length) {
  unsigned from;
  if (length > PDX_DB_WINDOW_SIZE) return 0;
  if (start < db->window_start || start - db->window_start > (unsigned long)db->window_length ||
      db->window_length - (unsigned)(start - db->window_start) < length) {
    if (!fill(db, start) || db->window_length < length) return 0;
  }
  from = (unsigned)(start - db->window_start);
  return db->window + from;
}

unsigned pdx_db_read(struct pdx_db_file *db, char *out, unsigned length) {
  unsigned done = 0;
  while (done < length) {
    unsigned available;
    const char *bytes = pdx_db_peek(db, &available);
    if (available == 0) break;
    if (available > length - done) available = length - done;
    memcpy(out + done, bytes, available);
    done += available;
    db->position += available;
  }
  return done;
}

static int read_exactly(struct pdx_db_file *db, char *out, unsigned length) {
  return pdx_db_read(db, out, length) == length;
}

int pdx_db_check_signature(struct pdx_db_file *db) {
  char bytes[4];
  if (!read_exactly(db, bytes, 4)) return PDX_ERROR_READ_SIGNATURE;
  if (memcmp(bytes, signature, 4) != 0) return PDX_ERROR_SIGNATURE_MISMATCH;
  return PDX_NO_ERROR;
}

unsigned pdx_decimal(char *out, int value, unsigned digits) {
  /* By subtraction: bcc divides in a library call. */
  unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
  unsigned written = 0;
  char digit;
  int started = 0;
  if (value < 0) {
    out[written++] = '-';
    digits = 1; /* no zeros in front of a negative value */
  }
  if (magnitude >= 1000) {
    /* Four or five digits: years, long times. */
    for (digit = '0'; magnitude >= 10000; magnitude -= 10000) ++digit;
    if (digit != '0') out[written++] = digit;
    for (digit = '0'; magnitude >= 1000; magnitude -= 1000) ++digit;
    out[written++] = digit;
    started = 1;
  }
  for (digit = '0'; magnitude >= 100; magnitude -= 100) ++digit;
  if (started || digit != '0') {
    out[written++] = digit;
    started = 1;
  }
  for (digit = '0'; magnitude >= 10; magnitude -= 10) ++digit;
  if (started || digit != '0' || digits > 1) out[written++] = digit;
  out[written++] = (char)('0' + magnitude);
  return written;
}

void pdx_db_check_type(const struct pdx_db_file *db, int found_type, int expected_type) {
  static const char expected[] = "Expected record type ";
  static const char got[] = ", got ";
  char text[40];
  unsigned length;
  if (found_type == expected_type || db->services->write_diagnostic == 0) return;
  memcpy(text, expected, sizeof expected - 1);
  length = sizeof expected - 1;
  length += pdx_decimal(text + length, expected_type, 1);
  memcpy(text + length, got, sizeof got - 1);
  length += sizeof got - 1;
  length += pdx_decimal(text + length, found_type, 1);
  db->services->write_diagnostic(db->services->context, text, length);
}

int pdx_db_lookup_entry(struct pdx_db_file *db, long index, struct pdx_lookup_entry *entry) {
  char bytes[STORED_ENTRY_SIZE];
  const char *in_file;
  if (index < 0 || index >= db->lookup_entry_count) return 0;
  if (db->lookup != 0) {
    pdx_block_read(db->lookup, (unsigned)index * STORED_ENTRY_SIZE, bytes, STORED_ENTRY_SIZE);
    entry->length = pdx_u16le(bytes);
    entry->flags = (unsigned char)bytes[2];
    entry->offset = pdx_u24le(bytes + 3);
    return 1;
  }
  /* Not held: the entry where it lies in the file, which the open found to hold it. */
  in_file =
      pdx_db_hold(db, db->lookup_at + (unsigned long)index * LOOKUP_ENTRY_SIZE, LOOKUP_ENTRY_SIZE);
  if (in_file == 0) return 0; /* a read error: the slot reads as outside the table */
  entry->length = pdx_u16le(in_file);
  entry->flags = (unsigned char)in_file[4];
  entry->offset = pdx_u24le(in_file + 5);
  return 1;
}

long pdx_db_lookup_index(const struct pdx_db_file *db, int type, long number) {
  if (type < 0 || type >= PDX_TYPE_FIRST_COUNT) return -1;
  return db->type_first[type] + number;
}

long pdx_db_count_definitions(struct pdx_db_file *db, int type) {
  const long first = db->type_first[type];
  long last = db->type_first[type + 1] - 1L;
  /* Entries beyond the table hold no record: dropped at once. */
  if (last >= db->lookup_entry_count) last = db->lookup_entry_count - 1;
  while (last >= first && last >= 0) {
    struct pdx_lookup_entry entry;
    pdx_db_lookup_entry(db, last, &entry);
    if ((entry.flags & 0x80u) == 0) break;
    --last;
  }
  /* Below index 0 nothing is in the table either. */
  if (last < 0) return 0;
  return last >= first ? last - first + 1 : 0;
}

const struct pdx_field *pdx_db_stored_field(struct pdx_db_file *db, unsigned number,
                                            struct pdx_field *room) {
  char bytes[STORED_FIELD_SIZE];
  if (db->stored_field_count <= PDX_NEAR_FIELD_COUNT) return db->near_fields + number;
  if (db->fields == 0) {
    /* Not held: read from the definition where it lies in the file. */
    struct pdx_lookup_entry entry;
    const char *definition = 0;
    room->type = 0;
    room->value_at = 0;
    if (pdx_db_lookup_entry(db, db->first_stored_field + (long)number, &entry)) {
      definition =
          pdx_db_hold(db, entry.offset + FIELD_TYPE_AT, DATA_OFFSET_AT + 2 - FIELD_TYPE_AT);
    }
    if (definition != 0) {
      room->type = (unsigned char)definition[0];
      room->value_at = pdx_u16le(definition + (DATA_OFFSET_AT - FIELD_TYPE_AT));
    }
    return room;
  }
  pdx_block_read(db->fields, number * STORED_FIELD_SIZE, bytes, STORED_FIELD_SIZE);
  room->type = (unsigned char)bytes[0];
  room->value_at = pdx_u16le(bytes + 1);
  return room;
}

int pdx_db_fetch_record(struct pdx_db_file *db, int type, long number, int *found,
                        unsigned long *offset, unsigned *length) {
  struct pdx_lookup_entry entry;
  const char *held;
  char record_type;
  *found = 0;
  if (!pdx_db_lookup_entry(db, pdx_db_lookup_index(db, type, number), &entry) ||
      entry.length == 0) {
    return PDX_NO_ERROR;
  }
  /* A record that would run past the end of the file is refused before it is read. */
  if (entry.length < PDX_RECORD_HEADER_SIZE || entry.offset > db->size ||
      db->size - entry.offset < (unsigned long)entry.length) {
    return PDX_ERROR_READ_RECORD;
  }
  /* A record that fits is taken into the window whole, where its export reads it. */
  held = pdx_db_hold(db, entry.offset, entry.length);
  if (held != 0) {
    record_type = held[0];
  } else {
    pdx_db_seek(db, entry.offset);
    if (!read_exactly(db, &record_type, 1)) return PDX_ERROR_READ_RECORD;
  }
  pdx_db_check_type(db, (unsigned char)record_type, type);
  *found = 1;
  *offset = entry.offset;
  *length = entry.length;
  return PDX_NO_ERROR;
}

/* Reads the lookup record at the position into a memory block, whole entries only. */
static int load_lookup_table(struct pdx_db_file *db) {
  char header[PDX_RECORD_HEADER_SIZE];
  char entries[ENTRIES_PER_PASS * STORED_ENTRY_SIZE];
  unsigned length;
  unsigned count;
  unsigned done = 0;
  if (!read_exactly(db, header, PDX_RECORD_HEADER_SIZE)) return PDX_ERROR_READ_RECORD_HEADER;
  length = pdx_u16le(header + 2);
  /* A record shorter than its own header cannot be read whole, nor one that runs past the end
   * of the file: both are found before any memory is asked for. */
  if (length < PDX_RECORD_HEADER_SIZE) return PDX_ERROR_READ_RECORD;
  if (db->position > db->size ||
      db->size - db->position < (unsigned long)(length - PDX_RECORD_HEADER_SIZE)) {
    return PDX_ERROR_READ_RECORD;
  }
  db->lookup_at = db->position;
  /* At most 8,191 entries: (65,535 - 6) / 8. */
  count = (length - PDX_RECORD_HEADER_SIZE) / LOOKUP_ENTRY_SIZE;
  db->lookup_entry_count = (long)count;
  if (count > 0) {
    db->lookup = db->services->alloc_block(db->services->context, count * STORED_ENTRY_SIZE);
  }
  /* Without a block the entries are read where they lie, each time one is needed. */
  if (db->lookup == 0) {
    done = count;
    pdx_db_seek(db, db->lookup_at + (unsigned long)count * LOOKUP_ENTRY_SIZE);
  }
  while (done < count) {
    unsigned in_pass = 0;
    while (in_pass < ENTRIES_PER_PASS && done + in_pass < count) {
      char *stored = entries + in_pass * STORED_ENTRY_SIZE;
      unsigned available;
      const char *entry = pdx_db_peek(db, &available);
      char whole[LOOKUP_ENTRY_SIZE];
      if (available >= LOOKUP_ENTRY_SIZE) {
        db->position += LOOKUP_ENTRY_SIZE;
      } else {
        /* An entry across the window's end. */
        if (!read_exactly(db, whole, LOOKUP_ENTRY_SIZE)) return PDX_ERROR_READ_RECORD;
        entry = whole;
      }
      stored[0] = entry[0];
      stored[1] = entry[1];
      stored[2] = entry[4];
      stored[3] = entry[5];
      stored[4] = entry[6];
      stored[5] = entry[7];
      ++in_pass;
    }
    pdx_block_write(db->lookup, done * STORED_ENTRY_SIZE, entries, in_pass * STORED_ENTRY_SIZE);
    done += in_pass;
  }
  /* The bytes of a last, partial entry. */
  if (!read_exactly(db, entries, (length - PDX_RECORD_HEADER_SIZE) % LOOKUP_ENTRY_SIZE)) {
    return PDX_ERROR_READ_RECORD;
  }
  pdx_db_check_type(db, (unsigned char)header[0], PDX_LOOKUP_RECORD_TYPE);
  return PDX_NO_ERROR;
}

static int load_field_definitions(struct pdx_db_file *db) {
  const long first = db->type_first[PDX_FIELD_DEFINITION_TYPE];
  const long count = pdx_db_count_definitions(db, PDX_FIELD_DEFINITION_TYPE);
  long j;
  if (count == 0) return PDX_ERROR_NO_FIELD_DEFINITIONS;
  db->field_count = count;
  /* Definitions whose index lies below the table (a damaged type-first table) hold field type
   * 0, which has no value: only those from index 0 on are kept. */
  db->stored_field_count = first >= 0 ? count : count + first;
  if (db->stored_field_count < 0) db->stored_field_count = 0;
  db->first_stored_field = first + (count - db->stored_field_count);
  /* Without a block the definitions are read where they lie whenever an export needs one; all
   * of them are still read here, so that a damaged one is found as it is without the block. */
  if (db->stored_field_count > PDX_NEAR_FIELD_COUNT) {
    db->fields = db->services->alloc_block(db->services->context,
                                           (unsigned)db->stored_field_count * STORED_FIELD_SIZE);
  }
  for (j = 0; j < db->stored_field_count; ++j) {
    struct pdx_lookup_entry entry;
    char definition[FIELD_DEFINITION_SIZE];
    char stored[STORED_FIELD_SIZE];
    pdx_db_lookup_entry(db, db->first_stored_field + j, &entry);
    /* 33 bytes are read whatever the record's own length: the definition's tail is not used. */
    pdx_db_seek(db, entry.offset);
    if (!read_exactly(db, definition, FIELD_DEFINITION_SIZE)) return PDX_ERROR_READ_RECORD;
    pdx_db_check_type(db, (unsigned char)definition[0], PDX_FIELD_DEFINITION_TYPE);
    if (db->stored_field_count <= PDX_NEAR_FIELD_COUNT) {
      db->near_fields[j].type = (unsigned char)definition[FIELD_TYPE_AT];
      db->near_fields[j].value_at = pdx_u16le(definition + DATA_OFFSET_AT);
      continue;
    }
    if (db->fields == 0) continue;
    stored[0] = definition[FIELD_TYPE_AT];
    stored[1] = definition[DATA_OFFSET_AT];
    stored[2] = definition[DATA_OFFSET_AT + 1];
    pdx_block_write(db->fields, (unsigned)j * STORED_FIELD_SIZE, stored, STORED_FIELD_SIZE);
  }
  return PDX_NO_ERROR;
}

/* The link definitions are used by no export: each is checked as a fetch would check it. */
static int check_link_definitions(struct pdx_db_file *db) {
  const long count = pdx_db_count_definitions(db, PDX_LINK_DEFINITION_TYPE);
  long j;
  for (j = 0; j < count; ++j) {
    int found;
    unsigned long offset;
    unsigned length;
    const int error =
        pdx_db_fetch_record(db, PDX_LINK_DEFINITION_TYPE, j, &found, &offset, &length);
    if (error != PDX_NO_ERROR) return error;
  }
  return PDX_NO_ERROR;
}

int pdx_db_open(struct pdx_db_file *db, const struct pdx_indexer_services *services,
                const char *path) {
  char header_bytes[HEADER_BYTES_SIZE];
  char type_first[PDX_TYPE_FIRST_COUNT * 2];
  unsigned long lookup_offset;
  int error;
  int t;
  db->services = services;
  db->position = 0;
  db->window_start = 0;
  db->window_length = 0;
  db->fills = 0;
  db->lookup = 0;
  db->lookup_at = 0;
  db->lookup_entry_count = 0;
  db->fields = 0;
  db->first_stored_field = 0;
  db->field_count = 0;
  db->stored_field_count = 0;
  db->file = services->open_file(services->context, path, PDX_OPEN_READ);
  if (db->file == 0) return PDX_ERROR_OPEN_FILE;
  if (!pdx_file_length(db->file, &db->size)) return PDX_ERROR_READ_SIGNATURE;

  error = pdx_db_check_signature(db);
  if (error != PDX_NO_ERROR) return error;
  if (!read_exactly(db, header_bytes, HEADER_BYTES_SIZE)) return PDX_ERROR_READ_RECORD;
  pdx_db_check_type(db, (unsigned char)header_bytes[0], PDX_HEADER_RECORD_TYPE);

  lookup_offset = u32le(header_bytes + LOOKUP_OFFSET_AT);
  if (lookup_offset == 0) return PDX_ERROR_MISSING_LOOKUP_TABLE;
  if (lookup_offset > db->size) return PDX_ERROR_SEEK_TO_LOOKUP;
  pdx_db_seek(db, lookup_offset);
  error = load_lookup_table(db);
  if (error != PDX_NO_ERROR) return error;

  if (!read_exactly(db, type_first, sizeof type_first)) return PDX_ERROR_READ_TYPE_FIRST;
  for (t = 0; t < PDX_TYPE_FIRST_COUNT; ++t) db->type_first[t] = s16le(type_first + 2 * t);

  error = load_field_definitions(db);
  if (error != PDX_NO_ERROR) return error;
  return check_link_definitions(db);
}

void pdx_db_close(struct pdx_db_file *db) {
  const struct pdx_indexer_services *services = db->services;
  if (db->fields != 0) services->free_block(services->context, db->fields);
  if (db->lookup != 0) services->free_block(services->context, db->lookup);
  if (db->file != 0) pdx_file_close(db->file);
  db->fields = 0;
  db->lookup = 0;
  db->file = 0;
}
