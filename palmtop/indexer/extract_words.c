#include "palmtop/indexer/extract_words.h"

#include <string.h>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/build_files.h"
#include "palmtop/indexer/memory_blocks.h"
#include "palmtop/indexer/word_run.h"
#include "shared/folding_table.h"

/* A progress mark ". " every this many blocks. */
#define MARK_EVERY 30
/* Entries waiting per letter, tried from the most down to the fewest. */
#define MOST_WAITING 96u
#define FEWEST_WAITING 4u

static const unsigned char folded_upper_half[128] = PALMDEX_FOLDED_UPPER_HALF;

struct extraction {
  const struct pdx_indexer_services *services;
  struct pdx_build_workspace *workspace;
  struct palmtop_file *record_text;
  unsigned long size;
  long min_word_length;
  int long_minimum;       /* the minimum passes 65535: words are measured in 32 bits */
  unsigned short_minimum; /* else the minimum itself */
  int date_option;
  struct pdx_written_buckets *written;
  int read_failed;

  /* A byte as it stands in a word: folded and upper case for a letter, itself for a digit, 0
   * for a separator. Letters are above every digit: a byte begins a word when it is 'A' or
   * more. */
  unsigned char word_byte[256];

  /* The waiting entries: `waiting` per letter, letter by letter, in one block. */
  struct pdx_block *block;
  unsigned waiting;
  unsigned count[PALMDEX_LETTER_COUNT];
  char created[PALMDEX_LETTER_COUNT];

  char block_offset_bytes[4]; /* the block's offset as it stands in an entry */
  int has_date;
  char date[PALMDEX_DATE_SIZE];
  /* The word being collected, its entry's bytes: the word field first. Characters past the 18
   * land on the 19th, overwritten when the entry is completed. */
  char entry[PALMDEX_ENTRY_SIZE];
  /* The word's full length, however long it grows: 65536 times `length_wraps` and
   * `length`, counted in 16 bits (32-bit arithmetic costs the 8086 a call per character). */
  unsigned length;
  unsigned length_wraps;
  /* The word's offset in 16-bit halves (masked: natively an unsigned is wider): the sum of the
   * piece's start and the place in it is a call per word in 32 bits. */
  unsigned word_offset_low;
  unsigned word_offset_high;
  int letter;
  unsigned long blocks;
};

static void make_word_bytes(unsigned char *table) {
  int code;
  for (code = 0; code < 256; ++code) {
    int folded = code < 128 ? code : folded_upper_half[code - 128];
    if (folded == 0) folded = code;
    if (folded >= 'a' && folded <= 'z') {
      table[code] = (unsigned char)(folded - 'a' + 'A');
    } else if ((folded >= 'A' && folded <= 'Z') || (folded >= '0' && folded <= '9')) {
      table[code] = (unsigned char)folded;
    } else {
      table[code] = 0;
    }
  }
}

/* `value` little-endian into out[0..3], in 16-bit halves: bcc makes every 32-bit AND a call. */
static void put_u32(char *out, unsigned long value) {
  unsigned low = (unsigned)value;
  unsigned high = (unsigned)(value >> 16);
  out[0] = (char)low;
  out[1] = (char)(low >> 8);
  out[2] = (char)high;
  out[3] = (char)(high >> 8);
}

/* Reads up to `length` bytes at `offset`, no further than the record text's size; fewer than
 * the size holds there is a read failure, which ends the scan as its end would. */
static unsigned read_at(struct extraction *x, unsigned long offset, char *out, unsigned length) {
  unsigned long left;
  unsigned got;
  if (x->read_failed || offset >= x->size) return 0;
  left = x->size - offset;
  if ((unsigned long)length > left) length = (unsigned)left;
  if (!pdx_file_seek(x->record_text, offset)) {
    x->read_failed = 1;
    return 0;
  }
  got = pdx_file_read(x->record_text, out, length);
  if (got < length) {
    x->read_failed = 1;
    return 0;
  }
  return got;
}

/* Appends the waiting entries of `letter` to its bucket file: created by the first of them,
 * opened for the moment of the append after that. */
static int flush_letter(struct extraction *x, int letter) {
  const struct pdx_indexer_services *s = x->services;
  char name[PDX_BUCKET_NAME_SIZE];
  struct palmtop_file *bucket;
  unsigned done = 0;
  unsigned count = x->count[letter];
  int ok = 1;
  if (count == 0) return PDX_NO_ERROR;
  pdx_bucket_name(letter, name);
  if (!x->created[letter]) {
    bucket = s->open_file(s->context, name, PDX_OPEN_NEW);
    if (bucket == 0) return PDX_ERROR_CREATE_FILE;
    x->created[letter] = 1;
  } else {
    bucket = s->open_file(s->context, name, PDX_OPEN_WRITE);
    if (bucket == 0) return PDX_ERROR_CREATE_FILE;
    ok = pdx_file_seek(bucket, x->written->entries[letter] * PALMDEX_ENTRY_SIZE);
  }
  while (ok && done < count) {
    unsigned part = count - done;
    if (part > PDX_TRANSFER_ENTRIES) part = PDX_TRANSFER_ENTRIES;
    pdx_block_read(x->block, ((unsigned)letter * x->waiting + done) * PALMDEX_ENTRY_SIZE,
                   x->workspace->transfer, part * PALMDEX_ENTRY_SIZE);
    ok = pdx_file_write(bucket, x->workspace->transfer, part * PALMDEX_ENTRY_SIZE);
    done += part;
  }
  if (!pdx_file_close(bucket)) ok = 0;
  if (!ok) return PDX_ERROR_CREATE_FILE;
  x->written->entries[letter] += count;
  x->count[letter] = 0;
  return PDX_NO_ERROR;
}

static int finish_word(struct extraction *x) {
  int letter = x->letter;
  if (x->long_minimum
          ? ((unsigned long)x->length_wraps << 16 | x->length) < (unsigned long)x->min_word_length
          : x->length_wraps == 0 && x->length < x->short_minimum)
    return PDX_NO_ERROR;
  if (x->has_date) memcpy(x->entry + PALMDEX_DATED_WORD_SIZE, x->date, PALMDEX_DATE_SIZE);
  memcpy(x->entry + PALMDEX_BLOCK_OFFSET_AT, x->block_offset_bytes, 4);
  x->entry[PALMDEX_WORD_OFFSET_AT] = (char)x->word_offset_low;
  x->entry[PALMDEX_WORD_OFFSET_AT + 1] = (char)(x->word_offset_low >> 8);
  x->entry[PALMDEX_WORD_OFFSET_AT + 2] = (char)x->word_offset_high;
  x->entry[PALMDEX_WORD_OFFSET_AT + 3] = (char)(x->word_offset_high >> 8);
  pdx_block_write(x->block, ((unsigned)letter * x->waiting + x->count[letter]) * PALMDEX_ENTRY_SIZE,
                  x->entry, PALMDEX_ENTRY_SIZE);
  if (++x->count[letter] == x->waiting) return flush_letter(x, letter);
  return PDX_NO_ERROR;
}

/* Takes the block header at `at`: from the piece when it lies inside it, else read on its own.
 * 0 when the record text ends before the header is complete. */
static int take_header(struct extraction *x, unsigned long piece_start, unsigned piece_length,
                       unsigned long at) {
  char header[PALMDEX_BLOCK_HEADER_SIZE];
  const char *bytes;
  if (at >= piece_start && at - piece_start + PALMDEX_BLOCK_HEADER_SIZE <= piece_length) {
    bytes = x->workspace->area.piece + (unsigned)(at - piece_start);
  } else {
    if (read_at(x, at, header, PALMDEX_BLOCK_HEADER_SIZE) != PALMDEX_BLOCK_HEADER_SIZE) return 0;
    bytes = header;
  }
  x->has_date = x->date_option && bytes[PALMDEX_APPLICATION_CODE_AT] == '0';
  if (x->has_date) memcpy(x->date, bytes + PALMDEX_TITLE_DATE_AT, PALMDEX_DATE_SIZE);
  return 1;
}

/* Every local at the function's top: with the word's locals declared in its nested blocks,
 * bcc wrote wrong word offsets on DOS (the 32-bit sum of the piece's start and the place). */
static int scan(struct extraction *x) {
  const unsigned char *word_byte = x->word_byte;
  const unsigned char *bytes = (const unsigned char *)x->workspace->area.piece;
  unsigned long position = PALMDEX_BLOCK_HEADER_SIZE;
  unsigned long piece_start;
  unsigned piece_low;
  unsigned piece_high;
  unsigned long block;
  unsigned length;
  unsigned at;
  unsigned word_length;
  unsigned run;
  unsigned char c;
  unsigned char b;
  int in_word = 0;
  int after_ampersand = 0;
  int status;
  put_u32(x->block_offset_bytes, 0L);
  if (!take_header(x, 0L, 0, 0L)) return PDX_NO_ERROR;
  for (;;) {
    piece_start = position;
    piece_low = (unsigned)piece_start & 0xFFFFu;
    piece_high = (unsigned)(piece_start >> 16);
    length = read_at(x, position, x->workspace->area.piece, PDX_PIECE_SIZE);
    at = 0;
    while (at < length) {
      if (in_word) {
        word_length = x->length;
        if (x->length_wraps == 0 && word_length <= 0xFFFFu - PDX_PIECE_SIZE) {
          /* No wrap of the length within the piece: its bytes up to the word's 18th. */
          run = word_length < PALMDEX_WORD_SIZE
                    ? pdx_word_run(bytes + at, length - at, word_byte, x->entry + word_length,
                                   PALMDEX_WORD_SIZE - word_length)
                    : pdx_word_run(bytes + at, length - at, word_byte, x->entry, 0);
          word_length += run;
          at += run;
        } else {
          while (at < length && (b = word_byte[bytes[at]]) != 0) {
            if (word_length < PALMDEX_WORD_SIZE) x->entry[word_length] = (char)b;
            if (++word_length == 0) ++x->length_wraps;
            ++at;
          }
        }
        x->length = word_length;
        if (at == length) break; /* the word goes on in the next piece */
        after_ampersand = bytes[at] == '&';
        ++at;
        in_word = 0;
        status = finish_word(x);
        if (status != PDX_NO_ERROR) return status;
        continue;
      }
      c = bytes[at++];
      if (word_byte[c] >= 'A') {
        in_word = 1;
        x->word_offset_low = (piece_low + (at - 1)) & 0xFFFFu;
        x->word_offset_high = piece_high + (x->word_offset_low < piece_low);
        x->length = 1;
        x->length_wraps = 0;
        x->letter = word_byte[c] - 'A';
        memset(x->entry, ' ', PALMDEX_WORD_SIZE);
        x->entry[0] = (char)word_byte[c];
        continue;
      }
      if (c == '@' && after_ampersand) {
        block = piece_start + at;
        after_ampersand = 0;
        ++x->blocks;
        if (x->blocks % MARK_EVERY == 0) {
          status = pdx_log(x->services, ". ");
          if (status != PDX_NO_ERROR) return status;
        }
        /* The next block begins right behind the end mark; its header is never scanned. */
        put_u32(x->block_offset_bytes, block);
        if (!take_header(x, piece_start, length, block)) return PDX_NO_ERROR;
        /* The header may reach past the piece: the next piece then begins behind it. */
        at += PALMDEX_BLOCK_HEADER_SIZE;
        continue;
      }
      after_ampersand = c == '&';
    }
    /* A word that reaches the end of the record text is never finished: only a separator
     * ends a word. */
    if (length < PDX_PIECE_SIZE) return PDX_NO_ERROR;
    position = piece_start + at;
  }
}

/* The block of waiting entries: as many per letter as it can have, halved down to the fewest
 * (which the halving itself may step over: it is tried last). */
static int take_waiting_block(struct extraction *x) {
  unsigned waiting = MOST_WAITING;
  for (;;) {
    x->block = x->services->alloc_block(x->services->context,
                                        PALMDEX_LETTER_COUNT * waiting * PALMDEX_ENTRY_SIZE);
    if (x->block != 0) {
      x->waiting = waiting;
      return PDX_NO_ERROR;
    }
    if (waiting == FEWEST_WAITING) return PDX_ERROR_OUT_OF_MEMORY;
    waiting = waiting / 2 > FEWEST_WAITING ? waiting / 2 : FEWEST_WAITING;
  }
}

int pdx_extract_words(const struct pdx_indexer_services *services,
                      struct pdx_build_workspace *workspace, struct palmtop_file *record_text,
                      unsigned long size, long min_word_length, int date_option,
                      struct pdx_written_buckets *written) {
  struct extraction x;
  int letter;
  int status;
  memset(&x, 0, sizeof x);
  memset(written, 0, sizeof *written);
  x.services = services;
  x.workspace = workspace;
  x.record_text = record_text;
  x.size = size;
  x.min_word_length = min_word_length < 0 ? 0 : min_word_length;
  x.long_minimum = x.min_word_length > 0xFFFFL;
  x.short_minimum = x.long_minimum ? 0 : (unsigned)x.min_word_length;
  x.date_option = date_option;
  x.written = written;
  status = pdx_log(services, "\nGenerate index ");
  if (status != PDX_NO_ERROR) return status;
  /* Buckets left behind by a build that ended on an error would join this index. */
  for (letter = 0; letter < PALMDEX_LETTER_COUNT; ++letter) {
    char name[PDX_BUCKET_NAME_SIZE];
    pdx_bucket_name(letter, name);
    pdx_remove_if_there(services, name);
  }
  status = take_waiting_block(&x);
  if (status != PDX_NO_ERROR) return status;
  make_word_bytes(x.word_byte);
  status = scan(&x);
  /* What could not be read would be missing from the index. */
  if (status == PDX_NO_ERROR && x.read_failed) status = PDX_ERROR_CREATE_FILE;
  for (letter = 0; status == PDX_NO_ERROR && letter < PALMDEX_LETTER_COUNT; ++letter)
    status = flush_letter(&x, letter);
  services->free_block(services->context, x.block);
  return status;
}
