/* The lookup; see lookup.h. */
#include "palmtop/core/lookup.h"

#include <string.h>

static int read_exactly_at(struct palmtop_file *file, unsigned long offset, char *out,
                           unsigned size) {
  return pdx_read_some_at(file, offset, out, size) == size;
}

unsigned pdx_read_some_at(struct palmtop_file *file, unsigned long offset, char *out,
                          unsigned size) {
  if (file == 0 || !pdx_file_seek(file, offset)) return 0;
  return pdx_file_read(file, out, size);
}

static unsigned long entry_offset(long position) {
  return (unsigned long)position * (unsigned long)ENTRY_SIZE;
}

static unsigned long decode_u32le(const unsigned char *bytes) {
  return (unsigned long)bytes[0] | (unsigned long)bytes[1] << 8 | (unsigned long)bytes[2] << 16 |
         (unsigned long)bytes[3] << 24;
}

static unsigned char fold_search_byte(unsigned char c) {
  return (unsigned char)(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

/* The text of a fixed-width header field up to its first zero byte, without leading blanks. */
static void header_field(const char *bytes, unsigned width, char *out) {
  unsigned end = 0;
  unsigned begin = 0;
  while (end < width && bytes[end] != 0) ++end;
  while (begin < end && bytes[begin] == ' ') ++begin;
  memcpy(out, bytes + begin, end - begin);
  out[end - begin] = 0;
}

long pdx_count_entries(struct palmtop_file *word_index) {
  unsigned long length;
  unsigned long count;
  if (word_index == 0 || !pdx_file_length(word_index, &length)) return 0;
  count = length / (unsigned long)ENTRY_SIZE;
  return count > (unsigned long)MAX_ENTRY_COUNT ? MAX_ENTRY_COUNT : (long)count;
}

long pdx_prefix_search(struct palmtop_file *word_index, const char *search_text,
                       long last_position) {
  long low = 0;
  long high = last_position;
  long mid = 0;
  while (low <= high) {
    char word[WORD_SIZE];
    int order = 0;
    unsigned i;
    mid = low + (high - low) / 2;
    memset(word, 0, sizeof word);
    read_exactly_at(word_index, entry_offset(mid), word, WORD_SIZE);
    for (i = 0; search_text[i] != 0 && order == 0; ++i) {
      unsigned char typed = fold_search_byte((unsigned char)search_text[i]);
      /* Past the 18 word bytes stands the reader's terminating zero. */
      unsigned char stored =
          (unsigned char)(i < WORD_SIZE ? fold_search_byte((unsigned char)word[i]) : 0);
      if (typed != stored) order = typed < stored ? -1 : 1;
    }
    if (order < 0) {
      high = mid - 1;
    } else if (order > 0) {
      low = mid + 1;
    } else {
      break;
    }
  }
  return mid;
}

int pdx_read_word(struct palmtop_file *word_index, long position, char *word) {
  word[0] = 0;
  if (position < 0 || !read_exactly_at(word_index, entry_offset(position), word, WORD_SIZE)) {
    word[0] = 0;
    return 0;
  }
  word[WORD_SIZE] = 0;
  return 1;
}

int pdx_read_entry(struct palmtop_file *word_index, long position, struct index_entry *entry) {
  unsigned char bytes[ENTRY_SIZE];
  if (position < 0 ||
      !read_exactly_at(word_index, entry_offset(position), (char *)bytes, ENTRY_SIZE)) {
    return 0;
  }
  memcpy(entry->word, bytes, WORD_SIZE);
  entry->word[WORD_SIZE] = 0;
  entry->block_offset = decode_u32le(bytes + 18);
  entry->word_offset = decode_u32le(bytes + 22);
  return 1;
}

int pdx_read_block_header(struct palmtop_file *record_text, unsigned long block_offset,
                          struct block_header *header) {
  char bytes[BLOCK_HEADER_SIZE];
  if (!read_exactly_at(record_text, block_offset, bytes, BLOCK_HEADER_SIZE)) return 0;
  header_field(bytes, TITLE_WIDTH, header->title);
  header->application_code = bytes[20];
  header_field(bytes + 21, FILE_NAME_WIDTH, header->file_name);
  return 1;
}

void pdx_search_form(struct palmtop_file *word_index, long position, char *form) {
  char word[WORD_SIZE + 1];
  unsigned i;
  pdx_read_word(word_index, position, word);
  word[WORD_SIZE - 1] = 0;
  /* The word ends at its first blank (and, as the reader's copy, at a zero byte). */
  for (i = 0; word[i] != 0 && word[i] != ' '; ++i) form[i] = word[i];
  form[i] = 0;
}

unsigned long pdx_excerpt_start(unsigned long block_offset, unsigned long word_offset,
                                unsigned long back_distance) {
  unsigned long text_start = block_offset > 0xFFFFFFFFUL - BLOCK_HEADER_SIZE
                                 ? 0xFFFFFFFFUL
                                 : block_offset + BLOCK_HEADER_SIZE;
  if (word_offset >= back_distance && word_offset - back_distance > text_start) {
    return word_offset - back_distance;
  }
  return text_start;
}
