/* The lookup; see index_lookup.h. */
#include "shared/index_lookup.h"

#include <string.h>

static int read_exactly_at(const struct pdx_reader *reader, unsigned long offset, char *out,
                           unsigned size) {
  /* Some bytes may already be in the buffer when this is false, so a caller must not use them. */
  return reader->read_at(reader->file, offset, out, size) == size;
}

static unsigned long entry_offset(long position) {
  /* Widened before multiplying: with 16-bit ints, position 3000 would overflow, since 3000 * 26 =
     78000. */
  return (unsigned long)position * (unsigned long)PALMDEX_ENTRY_SIZE;
}

static unsigned long decode_u32le(const unsigned char *bytes) {
  /* Each byte is widened before its shift, because shifting a 16-bit int by 16 or more is
     undefined. Bytes 10h 02h 00h 00h give 210h, which is 528. */
  return (unsigned long)bytes[0] | (unsigned long)bytes[1] << 8 | (unsigned long)bytes[2] << 16 |
         (unsigned long)bytes[3] << 24;
}

static unsigned char fold_search_byte(unsigned char c) {
  /* Codes from 80h up pass through unchanged, so accented letters must be folded before the text
     gets here. */
  return (unsigned char)(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

/* How `search_text` sorts against the beginning of an 18-byte word: -1 before it, 0 the word
 * begins with it, 1 after it. Past the 18 word bytes stands the reader's terminating zero. */
static int compare_prefix(const char *search_text, const char *word) {
  unsigned i;
  for (i = 0; search_text[i] != 0; ++i) {
    unsigned char typed = fold_search_byte((unsigned char)search_text[i]);
    /* A search text longer than 18 characters meets a zero here, sorts after the word and so never
       matches it. */
    unsigned char stored =
        (unsigned char)(i < PALMDEX_WORD_SIZE ? fold_search_byte((unsigned char)word[i]) : 0);
    /* Both sides are unsigned, as in the file's sort order; with signed chars, codes from 80h up
       would sort before the letters and mislead the halving. */
    if (typed != stored) return typed < stored ? -1 : 1;
  }
  return 0;
}

/* The word at `position` into `word` (18 bytes); a word that cannot be read, or the part of it
 * that cannot, is zero bytes. */
static void read_word_bytes(const struct pdx_reader *word_index, long position, char *word) {
  /* Cleared first because the read may deliver fewer bytes or none. The zeros sort before any
     search text, so the halving moves on to higher positions. */
  memset(word, 0, PALMDEX_WORD_SIZE);
  word_index->read_at(word_index->file, entry_offset(position), word, PALMDEX_WORD_SIZE);
}

/* The text of a fixed-width header field up to its first zero byte, without leading blanks. */
static void header_field(const char *bytes, unsigned width, char *out) {
  unsigned end = 0;
  unsigned begin = 0;
  while (end < width && bytes[end] != 0) ++end;
  while (begin < end && bytes[begin] == ' ') ++begin;
  /* Needs room for width + 1 bytes in `out`. A field of blanks only leaves begin equal to end and
     gives an empty text. */
  memcpy(out, bytes + begin, end - begin);
  out[end - begin] = 0;
}

long pdx_entry_count(unsigned long length) {
  unsigned long count = length / (unsigned long)PALMDEX_ENTRY_SIZE;
  /* The limit is applied before the conversion, so the result fits a long. A length of 60 gives 2
     entries. */
  return count > (unsigned long)PALMDEX_MAX_ENTRY_COUNT ? PALMDEX_MAX_ENTRY_COUNT : (long)count;
}

long pdx_prefix_search(const struct pdx_reader *word_index, const char *search_text,
                       long last_position, char *window, unsigned window_size) {
  /* A window smaller than one entry counts as 0 entries and is never used. */
  long window_entries = window != 0 ? (long)(window_size / PALMDEX_ENTRY_SIZE) : 0;
  long window_first = -1; /* the position of the window's first entry; -1 while none is read */
  long low = 0;
  long high = last_position;
  long mid = 0;
  while (low <= high) {
    char word[PALMDEX_WORD_SIZE];
    int order;
    mid = low + (high - low) / 2;
    /* A window of 512 bytes holds 19 entries, so it is filled once high - low is 18 or less. If
       that read fails, window_first stays -1: this step reads its single word, and the next,
       narrower range tries the window again. */
    if (window_first < 0 && high - low < window_entries) {
      unsigned size = (unsigned)(high - low + 1) * PALMDEX_ENTRY_SIZE;
      if (read_exactly_at(word_index, entry_offset(low), window, size)) window_first = low;
    }
    if (window_first >= 0) {
      /* The range only shrinks after the window is filled, so mid stays inside it. */
      memcpy(word, window + (unsigned)(mid - window_first) * PALMDEX_ENTRY_SIZE, PALMDEX_WORD_SIZE);
    } else {
      read_word_bytes(word_index, mid, word);
    }
    order = compare_prefix(search_text, word);
    if (order < 0) {
      high = mid - 1;
    } else if (order > 0) {
      low = mid + 1;
    } else {
      break;
    }
  }
  /* Without a match this is merely where the halving ended, and with one it need not be the first
     match, so a caller must check the word itself. */
  return mid;
}

long pdx_first_position_with_prefix(const struct pdx_reader *word_index, const char *search_text,
                                    long last_position) {
  /* The smallest position whose word does not sort before the search text. */
  char word[PALMDEX_WORD_SIZE];
  long low = 0;
  /* One past the end, so that low can finish there when every word sorts before the text. For an
     empty index, last_position -1 makes this 0 and the loop is skipped. */
  long high = last_position + 1;
  while (low < high) {
    long mid = low + (high - low) / 2;
    read_word_bytes(word_index, mid, word);
    if (compare_prefix(search_text, word) > 0) {
      low = mid + 1;
    } else {
      /* A matching mid stays in range, as an earlier word may match too. For "BA" in ABLE, BAKE,
         BALL, CAT, mid goes 2, 1, 0 and low ends at 1, BAKE. */
      high = mid;
    }
  }
  if (low > last_position) return -1;
  /* The buffer holds the last midpoint, which may not be low, so the word is read again, and this
     time a short read means no match. */
  if (!read_exactly_at(word_index, entry_offset(low), word, PALMDEX_WORD_SIZE)) return -1;
  return compare_prefix(search_text, word) == 0 ? low : -1;
}

int pdx_read_word(const struct pdx_reader *word_index, long position, char *word) {
  /* A negative position, such as the -1 of a failed search, would become a huge unsigned offset. */
  if (position < 0 ||
      !read_exactly_at(word_index, entry_offset(position), word, PALMDEX_WORD_SIZE)) {
    word[0] = 0;
    return 0;
  }
  word[PALMDEX_WORD_SIZE] = 0;
  return 1;
}

int pdx_read_entry(const struct pdx_reader *word_index, long position, struct index_entry *entry) {
  unsigned char bytes[PALMDEX_ENTRY_SIZE];
  /* Read into a local buffer first, so the caller's entry is unchanged on failure. */
  if (position < 0 ||
      !read_exactly_at(word_index, entry_offset(position), (char *)bytes, PALMDEX_ENTRY_SIZE)) {
    return 0;
  }
  memcpy(entry->word, bytes, PALMDEX_WORD_SIZE);
  entry->word[PALMDEX_WORD_SIZE] = 0;
  entry->block_offset = decode_u32le(bytes + PALMDEX_BLOCK_OFFSET_AT);
  entry->word_offset = decode_u32le(bytes + PALMDEX_WORD_OFFSET_AT);
  return 1;
}

int pdx_read_block_header(const struct pdx_reader *record_text, unsigned long block_offset,
                          struct block_header *header) {
  char bytes[PALMDEX_BLOCK_HEADER_SIZE];
  if (!read_exactly_at(record_text, block_offset, bytes, PALMDEX_BLOCK_HEADER_SIZE)) return 0;
  header_field(bytes + PALMDEX_TITLE_AT, PALMDEX_TITLE_WIDTH, header->title);
  header->application_code = bytes[PALMDEX_APPLICATION_CODE_AT];
  header_field(bytes + PALMDEX_FILE_NAME_AT, PALMDEX_FILE_NAME_WIDTH, header->file_name);
  return 1;
}

void pdx_search_form(const struct pdx_reader *word_index, long position, char *form) {
  char word[PALMDEX_WORD_SIZE + 1];
  unsigned i;
  pdx_read_word(word_index, position, word);
  /* Ends a word without blanks after 17 characters, so that `form` needs no more than 18 bytes. A
     failed read left word[0] zero and gives an empty form. */
  word[PALMDEX_WORD_SIZE - 1] = 0;
  /* The word ends at its first blank (and, as the reader's copy, at a zero byte). */
  for (i = 0; word[i] != 0 && word[i] != ' '; ++i) form[i] = word[i];
  form[i] = 0;
}

unsigned long pdx_excerpt_start(unsigned long block_offset, unsigned long word_offset,
                                unsigned long back_distance) {
  /* The sum is capped instead of wrapping past 32 bits to a small offset. */
  unsigned long text_start = block_offset > 0xFFFFFFFFUL - PALMDEX_BLOCK_HEADER_SIZE
                                 ? 0xFFFFFFFFUL
                                 : block_offset + PALMDEX_BLOCK_HEADER_SIZE;
  /* The first test keeps the unsigned subtraction from wrapping. With block 1000 and distance 100,
     the text starts at 1034: word 1200 gives 1100, but word 1050 gives 1034. */
  if (word_offset >= back_distance && word_offset - back_distance > text_start) {
    return word_offset - back_distance;
  }
  return text_start;
}
