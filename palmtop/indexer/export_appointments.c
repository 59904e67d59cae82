/* The appointment export: reads an appointment book's records one behind the other from the
 * start of the file up to the lookup record, and writes one block per exported entry.
 *
 *   Appointment data record, offsets from the record's byte 6 (D)
 *   offset  size  use
 *   4       2     offset (from D) of the second text, zero-terminated
 *   8       2     note link: number of a note record, FFFF none
 *   14      1     entry flags: 0 and 2 are not exported; 02h and 10h together select the
 *                 second date
 *   15      3     date: year-1900, month-1, day-1
 *   22      3     second date, same encoding
 *   27      ...   description, zero-terminated
 *
 * Block: header with the title (the description's first 12 characters, blank-filled to 12, then
 * the date as "%d%.2d%.2d" of year byte, month, day, cut to 20), then the description, one blank,
 * the second text and the note's text up to its first zero byte.
 *
 * Bytes of D beyond the record's data read as zero (a 16-bit value with only its first byte
 * inside reads as that byte), so a record too short for its flags is not exported. */
#include "palmtop/indexer/exporters.h"

#include <string.h>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/memory_blocks.h"
#include "palmtop/indexer/record_data.h"
#include "shared/file_layouts.h"

#define SECOND_TEXT_AT 4
#define NOTE_LINK_AT 8
#define FLAGS_AT 14
#define DATE_AT 15
#define SECOND_DATE_AT 22
#define DESCRIPTION_AT 27
#define DESCRIPTION_IN_TITLE 12

/* The note search of one file. A note with number n is the first note record carrying n in file
 * order from the start of the file up to the lookup record (or the end of the file). Every
 * search would read that same stretch from its start; instead it is read once, as far as the
 * export's own scan or a search needed it, and the offset of the first record of each number met
 * on the way is kept in pages of a table (NUMBERS_PER_PAGE numbers a page, 4 bytes each, in
 * memory blocks taken when a number of the page is first met). A search then reads at most the
 * records that neither it nor the scan passed before, plus its note, and a damaged record is
 * still met by the first reading that reaches it (the scan and a search check a record alike).
 * Where a page could not be had the search reads the passed stretch again from its first note
 * record: slower, the same note. */
#define NUMBERS_PER_PAGE 1024u
#define PAGE_COUNT 64 /* 65,536 numbers */
#define PAGE_BYTES (NUMBERS_PER_PAGE * 4u)

struct note_search {
  struct pdx_block *pages[PAGE_COUNT];
  unsigned char lost[PAGE_COUNT]; /* the page could not be had: its numbers are not kept */
  unsigned long first_note_at;    /* the first note record met; 0 before */
  unsigned long read_to;          /* behind the records passed so far (the signature at first) */
  int ended;                      /* the lookup record or the end of the file was met */
};

struct appointment_scan {
  struct pdx_db_file *db;
  const struct pdx_block_output *out;
  struct note_search notes;
};

struct record_header {
  int type;
  unsigned length;
  unsigned number;
};

/* Reads the record header at the position and passes over the record's data, which must lie
 * inside the file. 0 into `found` when the file ends before a whole header (which ends a scan
 * quietly); PDX_ERROR_READ_RECORD for a length below 6 or data cut short. */
static int pass_record(struct pdx_db_file *db, struct record_header *header, int *found) {
  char whole[PDX_RECORD_HEADER_SIZE];
  const char *bytes = pdx_db_hold(db, db->position, PDX_RECORD_HEADER_SIZE);
  unsigned data_length;
  *found = 0;
  if (bytes != 0) {
    db->position += PDX_RECORD_HEADER_SIZE;
  } else {
    if (pdx_db_read(db, whole, PDX_RECORD_HEADER_SIZE) != PDX_RECORD_HEADER_SIZE) {
      return PDX_NO_ERROR;
    }
    bytes = whole;
  }
  header->type = (unsigned char)bytes[0];
  header->length = pdx_u16le(bytes + 2);
  header->number = pdx_u16le(bytes + 4);
  if (header->length < PDX_RECORD_HEADER_SIZE) return PDX_ERROR_READ_RECORD;
  data_length = header->length - PDX_RECORD_HEADER_SIZE;
  if (db->position > db->size || db->size - db->position < (unsigned long)data_length) {
    return PDX_ERROR_READ_RECORD;
  }
  db->position += data_length;
  *found = 1;
  return PDX_NO_ERROR;
}

static int rewind_to_records(struct pdx_db_file *db) {
  pdx_db_seek(db, 0UL);
  return pdx_db_check_signature(db);
}

static void free_note_pages(struct appointment_scan *scan) {
  const struct pdx_indexer_services *services = scan->out->services;
  int page;
  for (page = 0; page < PAGE_COUNT; ++page) {
    if (scan->notes.pages[page] != 0) {
      services->free_block(services->context, scan->notes.pages[page]);
    }
  }
}

static void encode_u32(char *bytes, unsigned long value) {
  bytes[0] = (char)(value & 0xFFu);
  bytes[1] = (char)(value >> 8 & 0xFFu);
  bytes[2] = (char)(value >> 16 & 0xFFu);
  bytes[3] = (char)(value >> 24 & 0xFFu);
}

static unsigned long decode_u32(const char *bytes) {
  return pdx_u24le(bytes) | (unsigned long)(unsigned char)bytes[3] << 24;
}

/* The kept offset of the first note record numbered `number`; 0 when none is kept. */
static unsigned long kept_note(const struct note_search *notes, unsigned number) {
  const struct pdx_block *page = notes->pages[number / NUMBERS_PER_PAGE];
  char bytes[4];
  if (page == 0) return 0;
  pdx_block_read(page, number % NUMBERS_PER_PAGE * 4u, bytes, 4);
  return decode_u32(bytes);
}

/* Keeps `at` as the first note record numbered `number`, unless one is kept already. */
static void keep_note(struct appointment_scan *scan, unsigned number, unsigned long at) {
  const struct pdx_indexer_services *services = scan->out->services;
  struct note_search *notes = &scan->notes;
  const unsigned page = number / NUMBERS_PER_PAGE;
  char bytes[4];
  if (notes->lost[page]) return;
  if (notes->pages[page] == 0) {
    static const char zeros[64] = {0};
    unsigned done;
    notes->pages[page] = services->alloc_block(services->context, PAGE_BYTES);
    if (notes->pages[page] == 0) {
      notes->lost[page] = 1;
      return;
    }
    for (done = 0; done < PAGE_BYTES; done += sizeof zeros) {
      pdx_block_write(notes->pages[page], done, zeros, sizeof zeros);
    }
  }
  if (kept_note(notes, number) != 0) return;
  encode_u32(bytes, at);
  pdx_block_write(notes->pages[page], number % NUMBERS_PER_PAGE * 4u, bytes, 4);
}

/* Reads the passed stretch again for the first note record numbered `number` (its page was
 * lost): its offset, or 0. The records there were all read whole before. */
static unsigned long find_passed_note(struct appointment_scan *scan, unsigned number) {
  struct pdx_db_file *db = scan->db;
  if (scan->notes.first_note_at == 0) return 0;
  pdx_db_seek(db, scan->notes.first_note_at);
  while (db->position < scan->notes.read_to) {
    const unsigned long at = db->position;
    struct record_header header;
    int found;
    if (pass_record(db, &header, &found) != PDX_NO_ERROR || !found) break;
    if (header.type == PDX_NOTE_TYPE && header.number == number) return at;
  }
  return 0;
}

/* Takes in the record at `at` that a reading passed at the end of the stretch passed so far. */
static void pass_in_stretch(struct appointment_scan *scan, unsigned long at,
                            const struct record_header *header) {
  struct note_search *notes = &scan->notes;
  notes->read_to = scan->db->position;
  if (header->type == PDX_NOTE_TYPE) {
    if (notes->first_note_at == 0) notes->first_note_at = at;
    keep_note(scan, header->number, at);
  } else if (header->type == PDX_LOOKUP_RECORD_TYPE) {
    notes->ended = 1;
  }
}

/* Finds the first note record carrying `number`: its header's offset into `at`, 0 when none
 * stands in front of the lookup record. */
static int find_note(struct appointment_scan *scan, unsigned number, unsigned long *at) {
  struct pdx_db_file *db = scan->db;
  struct note_search *notes = &scan->notes;
  *at = kept_note(notes, number);
  if (*at == 0 && notes->lost[number / NUMBERS_PER_PAGE]) *at = find_passed_note(scan, number);
  if (*at != 0) return PDX_NO_ERROR;
  pdx_db_seek(db, notes->read_to);
  while (!notes->ended) {
    const unsigned long record_at = db->position;
    struct record_header header;
    int found;
    const int error = pass_record(db, &header, &found);
    if (error != PDX_NO_ERROR) return error;
    if (!found) {
      notes->ended = 1;
      break;
    }
    pass_in_stretch(scan, record_at, &header);
    /* No record of this number was passed before: this is the first. */
    if (header.type == PDX_NOTE_TYPE && header.number == number) {
      *at = record_at;
      break;
    }
  }
  return PDX_NO_ERROR;
}

/* Writes the text of note `number`, up to its first zero byte, and puts the position back. */
static int write_note(struct appointment_scan *scan, unsigned number) {
  struct pdx_db_file *db = scan->db;
  const unsigned long remembered = db->position;
  unsigned long at;
  int error = find_note(scan, number, &at);
  if (error == PDX_NO_ERROR && at != 0) {
    struct record_header header;
    int found;
    pdx_db_seek(db, at);
    error = pass_record(db, &header, &found);
    if (error == PDX_NO_ERROR && found) {
      struct pdx_record_data note;
      int written;
      pdx_data_start(&note, db, at + PDX_RECORD_HEADER_SIZE,
                     header.length - PDX_RECORD_HEADER_SIZE);
      error = pdx_data_write_text(&note, 0, scan->out->writer, &written);
    }
  }
  pdx_db_seek(db, remembered);
  return error;
}

/* A 16-bit value of the fixed part. */
static unsigned u16_at(const unsigned char *fixed, unsigned at) {
  return fixed[at] | (unsigned)fixed[at + 1] << 8;
}

static int export_entry(struct appointment_scan *scan, struct pdx_record_data *data) {
  struct pdx_record_writer *writer = scan->out->writer;
  /* The fixed part, read once; its bytes beyond the data are zero, so that a 16-bit value with
   * only its first byte inside reads as that byte. */
  unsigned char fixed[DESCRIPTION_AT];
  const unsigned fixed_length = data->length < DESCRIPTION_AT ? data->length : DESCRIPTION_AT;
  unsigned date_at;
  char title[DESCRIPTION_IN_TITLE + 12];
  unsigned length;
  unsigned note;
  int written;
  int error;
  memset(fixed, 0, sizeof fixed);
  pdx_data_read(data, 0, (char *)fixed, fixed_length);
  if (fixed[FLAGS_AT] == 0 || fixed[FLAGS_AT] == 2) return PDX_NO_ERROR;
  date_at = (fixed[FLAGS_AT] & 0x12u) == 0x12u ? SECOND_DATE_AT : DATE_AT;

  length = pdx_data_text(data, DESCRIPTION_AT, title, DESCRIPTION_IN_TITLE);
  memset(title + length, ' ', DESCRIPTION_IN_TITLE - length);
  length = DESCRIPTION_IN_TITLE;
  length += pdx_decimal(title + length, fixed[date_at], 1);
  length += pdx_decimal(title + length, fixed[date_at + 1] + 1, 2);
  length += pdx_decimal(title + length, fixed[date_at + 2] + 1, 2);
  /* Only month or day bytes beyond their range make the date string long enough to be cut. */
  if (length > PALMDEX_TITLE_WIDTH) length = PALMDEX_TITLE_WIDTH;

  error = pdx_record_writer_block(writer, title, length, scan->out->header_tail);
  if (error == PDX_NO_ERROR) error = pdx_data_write_text(data, DESCRIPTION_AT, writer, &written);
  if (error == PDX_NO_ERROR) error = pdx_record_writer_text(writer, " ", 1);
  if (error == PDX_NO_ERROR) {
    error = pdx_data_write_text(data, u16_at(fixed, SECOND_TEXT_AT), writer, &written);
  }
  note = u16_at(fixed, NOTE_LINK_AT);
  if (error == PDX_NO_ERROR && note != PDX_NO_NOTE_LINK) error = write_note(scan, note);
  if (error != PDX_NO_ERROR) return error;
  return pdx_record_writer_end_mark(writer);
}

static int scan_records(struct appointment_scan *scan) {
  struct pdx_db_file *db = scan->db;
  /* Records of every type are counted, the header record included; a mark every 30th. */
  unsigned to_mark = PDX_PROGRESS_MARK_EVERY;
  int error = rewind_to_records(db);
  while (error == PDX_NO_ERROR) {
    const unsigned long start = db->position + PDX_RECORD_HEADER_SIZE;
    struct record_header header;
    int found;
    error = pass_record(db, &header, &found);
    if (error != PDX_NO_ERROR || !found) break;
    if (start - PDX_RECORD_HEADER_SIZE == scan->notes.read_to) {
      pass_in_stretch(scan, start - PDX_RECORD_HEADER_SIZE, &header);
    }
    if (--to_mark == 0) to_mark = PDX_PROGRESS_MARK_EVERY;
    if (header.type == PDX_DATA_RECORD_TYPE) {
      const unsigned long next = db->position;
      struct pdx_record_data data;
      if (to_mark == PDX_PROGRESS_MARK_EVERY) {
        error = pdx_log_step(scan->out->services, ". ", 2);
        if (error != PDX_NO_ERROR) break;
      }
      pdx_data_start(&data, db, start, header.length - PDX_RECORD_HEADER_SIZE);
      error = export_entry(scan, &data);
      pdx_db_seek(db, next);
    } else if (header.type == PDX_LOOKUP_RECORD_TYPE) {
      break;
    }
  }
  return error;
}

int pdx_export_appointments(struct pdx_db_file *db, const struct pdx_block_output *out) {
  struct appointment_scan scan;
  int page;
  int error;
  scan.db = db;
  scan.out = out;
  for (page = 0; page < PAGE_COUNT; ++page) {
    scan.notes.pages[page] = 0;
    scan.notes.lost[page] = 0;
  }
  scan.notes.first_note_at = 0;
  scan.notes.read_to = (unsigned long)PDX_SIGNATURE_SIZE;
  scan.notes.ended = 0;
  error = scan_records(&scan);
  free_note_pages(&scan);
  return error;
}
