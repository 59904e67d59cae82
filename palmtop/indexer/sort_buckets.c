#include "palmtop/indexer/sort_buckets.h"

#include <string.h>

#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/build_files.h"
#include "palmtop/indexer/memory_blocks.h"
#include "shared/browser_constants.h"

/* A bucket's entries in memory blocks: entry i in block i / per_block. */
#define AREA_MOST_BLOCKS 16
#define BLOCK_MOST_ENTRIES (PDX_BLOCK_MAX_BYTES / PALMDEX_ENTRY_SIZE)

struct entry_area {
  struct pdx_block *blocks[AREA_MOST_BLOCKS];
  unsigned count;
  unsigned per_block;
};

static unsigned long area_capacity(const struct entry_area *area) {
  return (unsigned long)area->count * area->per_block;
}

static void area_read(const struct entry_area *area, unsigned long index, char *out,
                      unsigned count) {
  while (count > 0) {
    unsigned block = (unsigned)(index / area->per_block);
    unsigned at = (unsigned)(index % area->per_block);
    unsigned part = area->per_block - at;
    if (part > count) part = count;
    pdx_block_read(area->blocks[block], at * PALMDEX_ENTRY_SIZE, out, part * PALMDEX_ENTRY_SIZE);
    out += part * PALMDEX_ENTRY_SIZE;
    index += part;
    count -= part;
  }
}

static void area_write(struct entry_area *area, unsigned long index, const char *in,
                       unsigned count) {
  while (count > 0) {
    unsigned block = (unsigned)(index / area->per_block);
    unsigned at = (unsigned)(index % area->per_block);
    unsigned part = area->per_block - at;
    if (part > count) part = count;
    pdx_block_write(area->blocks[block], at * PALMDEX_ENTRY_SIZE, in, part * PALMDEX_ENTRY_SIZE);
    in += part * PALMDEX_ENTRY_SIZE;
    index += part;
    count -= part;
  }
}

/* Where the sorted entries go: an area from an index on, or a file at its position, through a
 * near buffer. Every sink is flushed before another one uses the buffer. */
struct entry_sink {
  struct entry_area *area; /* 0: the file */
  struct palmtop_file *file;
  unsigned long at;
  char *buffer;
  char *next; /* where the next entry goes in the buffer */
  unsigned filled;
};

static int sink_flush(struct entry_sink *sink) {
  unsigned count = sink->filled;
  sink->filled = 0;
  sink->next = sink->buffer;
  if (count == 0) return PDX_NO_ERROR;
  if (sink->area != 0) {
    area_write(sink->area, sink->at, sink->buffer, count);
    sink->at += count;
    return PDX_NO_ERROR;
  }
  if (!pdx_file_write(sink->file, sink->buffer, count * PALMDEX_ENTRY_SIZE))
    return PDX_ERROR_CREATE_FILE;
  return PDX_NO_ERROR;
}

static int sink_put(struct entry_sink *sink, const char *entry) {
  memcpy(sink->next, entry, PALMDEX_ENTRY_SIZE);
  sink->next += PALMDEX_ENTRY_SIZE;
  if (++sink->filled == PDX_TRANSFER_ENTRIES) return sink_flush(sink);
  return PDX_NO_ERROR;
}

static void sink_to_area(struct entry_sink *sink, struct entry_area *area, unsigned long at,
                         struct pdx_build_workspace *workspace) {
  sink->area = area;
  sink->file = 0;
  sink->at = at;
  sink->buffer = workspace->transfer;
  sink->next = sink->buffer;
  sink->filled = 0;
}

static void sink_to_file(struct entry_sink *sink, struct palmtop_file *file,
                         struct pdx_build_workspace *workspace) {
  sink->area = 0;
  sink->file = file;
  sink->at = 0;
  sink->buffer = workspace->transfer;
  sink->next = sink->buffer;
  sink->filled = 0;
}

/* A sorted run being merged: `left` entries from `at` of an area or a file, read through a
 * window of near memory. */
struct entry_stream {
  const struct entry_area *area; /* 0: the file */
  struct palmtop_file *file;
  unsigned long at;
  unsigned long left;
  char *window;
  const char *head;   /* the next entry in the window */
  unsigned in_window; /* entries from `head` on */
};

static int stream_refill(struct entry_stream *stream) {
  unsigned count = PDX_WINDOW_ENTRIES;
  if ((unsigned long)count > stream->left) count = (unsigned)stream->left;
  stream->head = stream->window;
  stream->in_window = count;
  if (count == 0) return PDX_NO_ERROR;
  if (stream->area != 0) {
    area_read(stream->area, stream->at, stream->window, count);
  } else if (!pdx_file_seek(stream->file, stream->at * PALMDEX_ENTRY_SIZE) ||
             pdx_file_read(stream->file, stream->window, count * PALMDEX_ENTRY_SIZE) !=
                 count * PALMDEX_ENTRY_SIZE) {
    return PDX_ERROR_CREATE_FILE;
  }
  stream->at += count;
  stream->left -= count;
  return PDX_NO_ERROR;
}

/* Whether word `a` comes before word `b` of the same bucket: their 18 bytes as unsigned values,
 * from the second on (the first is the bucket's letter in both). memcmp is a string instruction
 * in the 8086's C library: equal words, which are many, cost it least. */
static int word_before(const char *a, const char *b) {
  return memcmp(a + 3, b + 3, PALMDEX_WORD_SIZE - 3) < 0;
}

/* word_before with its first two steps in line: most words of a bucket differ in their second
 * or third byte already (within one second byte's share, in the third), and a call costs the
 * 8086 more than the comparison. */
#define WORD_BEFORE(a, b)                                             \
  ((a)[1] != (b)[1]   ? (unsigned char)(a)[1] < (unsigned char)(b)[1] \
   : (a)[2] != (b)[2] ? (unsigned char)(a)[2] < (unsigned char)(b)[2] \
                      : word_before(a, b))

/* Merges the runs of `streams` (each set up, its window still empty) into `sink`. Of equal
 * words the entry of the earlier stream comes first. */
static int merge(struct entry_stream *streams, unsigned count, struct entry_sink *sink) {
  struct entry_stream *end = streams + count;
  struct entry_stream *stream;
  struct entry_stream *best;
  const char *best_head;
  int status;
  for (stream = streams; stream != end; ++stream) {
    status = stream_refill(stream);
    if (status != PDX_NO_ERROR) return status;
  }
  for (;;) {
    best = 0;
    best_head = 0;
    for (stream = streams; stream != end; ++stream) {
      if (stream->in_window != 0 && (best == 0 || WORD_BEFORE(stream->head, best_head))) {
        best = stream;
        best_head = stream->head;
      }
    }
    if (best == 0) return PDX_NO_ERROR;
    status = sink_put(sink, best_head);
    if (status != PDX_NO_ERROR) return status;
    best->head = best_head + PALMDEX_ENTRY_SIZE;
    if (--best->in_window == 0) {
      status = stream_refill(best);
      if (status != PDX_NO_ERROR) return status;
    }
  }
}

struct bucket_sort {
  const struct pdx_indexer_services *services;
  struct pdx_build_workspace *workspace;
  struct palmtop_file *bucket;
  struct entry_area areas[2];
};

/* Orders the `count` places of `from` (a stable merge sort, `to` taken in turn) and answers the
 * one of the two that holds them in order. */
static const char **order_places(const char **from, const char **to, unsigned count) {
  unsigned width;
  for (width = 1; width < count; width *= 2) {
    unsigned start;
    const char **swap;
    for (start = 0; start < count; start += 2 * width) {
      unsigned a = start;
      unsigned a_end = start + width < count ? start + width : count;
      unsigned b = a_end;
      unsigned b_end = start + 2 * width < count ? start + 2 * width : count;
      unsigned out = start;
      while (a < a_end && b < b_end) {
        if (WORD_BEFORE(from[b], from[a]))
          to[out++] = from[b++];
        else
          to[out++] = from[a++];
      }
      while (a < a_end) to[out++] = from[a++];
      while (b < b_end) to[out++] = from[b++];
    }
    swap = from;
    from = to;
    to = swap;
  }
  return from;
}

/* Orders the `count` entries (at most a chunk) in the chunk and puts them into `sink` in that
 * order. `grouped`: the entries stand in the order of their second and third bytes already, so
 * only each group of the same two bytes is sorted, mostly a few entries. */
static int order_chunk(struct bucket_sort *sort, unsigned count, int grouped,
                       struct entry_sink *sink) {
  char *chunk = sort->workspace->area.chunk;
  const char **from = sort->workspace->order[0];
  const char **to = sort->workspace->order[1];
  const char **ordered;
  unsigned group;
  unsigned end;
  unsigned i;
  int status;
  for (i = 0; i < count; ++i) from[i] = chunk + i * PALMDEX_ENTRY_SIZE;
  for (group = 0; group < count; group = end) {
    end = count;
    if (grouped) {
      const char *first = from[group];
      for (end = group + 1; end < count && from[end][1] == first[1] && from[end][2] == first[2];
           ++end) {
      }
    }
    ordered = end - group > 1 ? order_places(from + group, to + group, end - group) : from + group;
    for (i = group; i < end; ++i) {
      status = sink_put(sink, *ordered++);
      if (status != PDX_NO_ERROR) return status;
    }
  }
  return PDX_NO_ERROR;
}

/* Reads the next `count` entries (at most a chunk) of the bucket into the chunk and puts them
 * into `sink` in order. */
static int sort_chunk(struct bucket_sort *sort, unsigned count, struct entry_sink *sink) {
  if (pdx_file_read(sort->bucket, sort->workspace->area.chunk, count * PALMDEX_ENTRY_SIZE) !=
      count * PALMDEX_ENTRY_SIZE)
    return PDX_ERROR_CREATE_FILE;
  return order_chunk(sort, count, 0, sink);
}

/* Merges runs of `run` entries of `total` (the last may be shorter), from `base` on of an area
 * or a file, `PDX_MERGE_FAN_IN` at a time: each group into `sink` (flushed after each group). */
static int merge_groups(struct bucket_sort *sort, const struct entry_area *area,
                        struct palmtop_file *file, unsigned long base, unsigned long total,
                        unsigned long run, struct entry_sink *sink) {
  struct entry_stream streams[PDX_MERGE_FAN_IN];
  unsigned long group;
  int status;
  for (group = 0; group < total; group += run * PDX_MERGE_FAN_IN) {
    unsigned count = 0;
    unsigned long start;
    for (start = group; start < total && count < PDX_MERGE_FAN_IN; start += run) {
      struct entry_stream *stream = &streams[count];
      stream->area = area;
      stream->file = file;
      stream->at = base + start;
      stream->left = total - start < run ? total - start : run;
      stream->window =
          sort->workspace->area.windows + count * PDX_WINDOW_ENTRIES * PALMDEX_ENTRY_SIZE;
      stream->head = stream->window;
      stream->in_window = 0;
      ++count;
    }
    status = merge(streams, count, sink);
    if (status == PDX_NO_ERROR) status = sink_flush(sink);
    if (status != PDX_NO_ERROR) return status;
  }
  return PDX_NO_ERROR;
}

/* Sorts the `count` entries from `base` on of area `data`, all of one second byte and in the
 * order of their third, into `out`: in one chunk, or chunk by chunk into the same places of the
 * other area and merged between the two areas there. */
static int sort_range(struct bucket_sort *sort, int data, unsigned base, unsigned count,
                      struct entry_sink *out) {
  struct entry_area *from = &sort->areas[1 - data];
  struct entry_area *to = &sort->areas[data];
  struct entry_sink into;
  unsigned at;
  unsigned long run;
  int status;
  if (count <= PDX_CHUNK_ENTRIES) {
    area_read(&sort->areas[data], (unsigned long)base, sort->workspace->area.chunk, count);
    return order_chunk(sort, count, 1, out);
  }
  /* `into` takes the transfer buffer that `out` fills. */
  status = sink_flush(out);
  if (status != PDX_NO_ERROR) return status;
  sink_to_area(&into, from, (unsigned long)base, sort->workspace);
  for (at = 0; at < count; at += PDX_CHUNK_ENTRIES) {
    unsigned part = count - at < PDX_CHUNK_ENTRIES ? count - at : PDX_CHUNK_ENTRIES;
    area_read(&sort->areas[data], (unsigned long)(base + at), sort->workspace->area.chunk, part);
    status = order_chunk(sort, part, 1, &into);
    if (status != PDX_NO_ERROR) return status;
  }
  status = sink_flush(&into);
  if (status != PDX_NO_ERROR) return status;
  for (run = PDX_CHUNK_ENTRIES;; run *= PDX_MERGE_FAN_IN) {
    struct entry_area *swap;
    if (run * PDX_MERGE_FAN_IN >= count)
      return merge_groups(sort, from, 0, (unsigned long)base, (unsigned long)count, run, out);
    sink_to_area(&into, to, (unsigned long)base, sort->workspace);
    status = merge_groups(sort, from, 0, (unsigned long)base, (unsigned long)count, run, &into);
    if (status != PDX_NO_ERROR) return status;
    swap = from;
    from = to;
    to = swap;
  }
}

/* A byte's values, for the places of a share's entries by one byte: each value's count, turned
 * into where its entries begin, then grown to where they end. */
#define BYTE_VALUES 256

static void counts_to_places(unsigned *places) {
  unsigned begin = 0;
  int value;
  for (value = 0; value < BYTE_VALUES; ++value) {
    unsigned n = places[value];
    places[value] = begin;
    begin += n;
  }
}

/* Lays the `total` entries of area `from` into area `to` in the order of their byte `at_byte`,
 * keeping their order within each value: `places` (counts_to_places) grow to the ends. */
static void distribute(struct bucket_sort *sort, const struct entry_area *from,
                       struct entry_area *to, unsigned total, int at_byte, unsigned *places) {
  char *transfer = sort->workspace->transfer;
  unsigned at;
  unsigned i;
  for (at = 0; at < total; at += PDX_TRANSFER_ENTRIES) {
    unsigned part = total - at < PDX_TRANSFER_ENTRIES ? total - at : PDX_TRANSFER_ENTRIES;
    const char *entry = transfer;
    area_read(from, (unsigned long)at, transfer, part);
    for (i = 0; i < part; ++i, entry += PALMDEX_ENTRY_SIZE) {
      unsigned place = places[(unsigned char)entry[at_byte]]++;
      pdx_block_write(to->blocks[place / to->per_block],
                      (place % to->per_block) * PALMDEX_ENTRY_SIZE, entry, PALMDEX_ENTRY_SIZE);
    }
  }
}

/* Sorts the next `count` entries of the bucket into `out` (flushed on return): in one chunk, or
 * by their second and third bytes first. The share is read into the second area, each entry
 * counted by both bytes, laid into the first area in the order of its third byte and back into
 * the second in the order of its second (each keeping the order within a value), and each range
 * of one second byte is sorted on its own, only its groups of one third byte compared: most
 * ranges fit one chunk and most groups hold a few entries, so most merges and comparisons are
 * never made. Requires: count fits a chunk or the areas (whose capacity stays below 65536). */
static int sort_share(struct bucket_sort *sort, unsigned long count, struct entry_sink *out) {
  unsigned seconds[BYTE_VALUES];
  unsigned thirds[BYTE_VALUES];
  char *transfer = sort->workspace->transfer;
  unsigned total;
  unsigned at;
  unsigned begin;
  unsigned i;
  int value;
  int status;
  if (count <= PDX_CHUNK_ENTRIES) {
    status = sort_chunk(sort, (unsigned)count, out);
    return status == PDX_NO_ERROR ? sink_flush(out) : status;
  }
  total = (unsigned)count;
  for (value = 0; value < BYTE_VALUES; ++value) {
    seconds[value] = 0;
    thirds[value] = 0;
  }
  for (at = 0; at < total; at += PDX_TRANSFER_ENTRIES) {
    unsigned part = total - at < PDX_TRANSFER_ENTRIES ? total - at : PDX_TRANSFER_ENTRIES;
    const char *entry = transfer;
    if (pdx_file_read(sort->bucket, transfer, part * PALMDEX_ENTRY_SIZE) !=
        part * PALMDEX_ENTRY_SIZE)
      return PDX_ERROR_CREATE_FILE;
    for (i = 0; i < part; ++i, entry += PALMDEX_ENTRY_SIZE) {
      ++seconds[(unsigned char)entry[1]];
      ++thirds[(unsigned char)entry[2]];
    }
    area_write(&sort->areas[1], (unsigned long)at, transfer, part);
  }
  counts_to_places(seconds);
  counts_to_places(thirds);
  distribute(sort, &sort->areas[1], &sort->areas[0], total, 2, thirds);
  distribute(sort, &sort->areas[0], &sort->areas[1], total, 1, seconds);
  begin = 0;
  for (value = 0; value < BYTE_VALUES; ++value) {
    if (seconds[value] == begin) continue;
    status = sort_range(sort, 1, begin, seconds[value] - begin, out);
    if (status != PDX_NO_ERROR) return status;
    begin = seconds[value];
  }
  return sink_flush(out);
}

static void free_areas(struct bucket_sort *sort) {
  int i;
  for (i = 0; i < 2; ++i) {
    struct entry_area *area = &sort->areas[i];
    while (area->count > 0)
      sort->services->free_block(sort->services->context, area->blocks[--area->count]);
  }
}

/* Two areas of equal blocks for up to `wanted` entries each, as large as memory allows; none
 * when not even a block of a chunk's entries can be had for each. */
static void take_areas(struct bucket_sort *sort, unsigned long wanted) {
  const struct pdx_indexer_services *s = sort->services;
  unsigned per_block =
      wanted < BLOCK_MOST_ENTRIES ? (unsigned)wanted : (unsigned)BLOCK_MOST_ENTRIES;
  struct pdx_block *first;
  struct pdx_block *second;
  sort->areas[0].count = 0;
  sort->areas[1].count = 0;
  while (per_block >= PDX_CHUNK_ENTRIES && sort->areas[0].count < AREA_MOST_BLOCKS &&
         area_capacity(&sort->areas[0]) < wanted) {
    first = s->alloc_block(s->context, per_block * PALMDEX_ENTRY_SIZE);
    second = first != 0 ? s->alloc_block(s->context, per_block * PALMDEX_ENTRY_SIZE) : 0;
    if (second == 0) {
      if (first != 0) s->free_block(s->context, first);
      if (sort->areas[0].count > 0) return;
      per_block /= 2;
      continue;
    }
    sort->areas[0].per_block = per_block;
    sort->areas[1].per_block = per_block;
    sort->areas[0].blocks[sort->areas[0].count++] = first;
    sort->areas[1].blocks[sort->areas[1].count++] = second;
  }
}

/* Merges the runs of `run` entries in the run file into `out`, passing between the two run
 * files while there are more than a merge takes. The run files are closed and removed. */
static int merge_run_files(struct bucket_sort *sort, struct palmtop_file *runs, unsigned long total,
                           unsigned long run, struct entry_sink *out) {
  const struct pdx_indexer_services *s = sort->services;
  const char *names[2];
  struct entry_sink into;
  struct palmtop_file *next;
  int current = 0;
  int status = PDX_NO_ERROR;
  names[0] = PDX_RUN_FILE_NAME_1;
  names[1] = PDX_RUN_FILE_NAME_2;
  while (run * PDX_MERGE_FAN_IN < total) {
    pdx_remove_if_there(s, names[1 - current]);
    next = s->open_file(s->context, names[1 - current], PDX_OPEN_NEW);
    if (next == 0) {
      status = PDX_ERROR_CREATE_FILE;
      break;
    }
    sink_to_file(&into, next, sort->workspace);
    status = merge_groups(sort, 0, runs, 0L, total, run, &into);
    pdx_file_close(runs);
    s->remove_file(s->context, names[current]);
    runs = next;
    current = 1 - current;
    run *= PDX_MERGE_FAN_IN;
    if (status != PDX_NO_ERROR) break;
  }
  if (status == PDX_NO_ERROR) status = merge_groups(sort, 0, runs, 0L, total, run, out);
  pdx_file_close(runs);
  s->remove_file(s->context, names[current]);
  return status;
}

/* Sorts the bucket of `letter` (`count` entries) into `out` and removes it. */
static int sort_bucket(struct bucket_sort *sort, int letter, unsigned long count,
                       struct entry_sink *out) {
  const struct pdx_indexer_services *s = sort->services;
  char name[PDX_BUCKET_NAME_SIZE];
  struct palmtop_file *runs = 0;
  unsigned long share;
  unsigned long done;
  int status = PDX_NO_ERROR;
  pdx_bucket_name(letter, name);
  sort->bucket = s->open_file(s->context, name, PDX_OPEN_READ);
  if (sort->bucket == 0) return PDX_ERROR_CREATE_FILE;
  if (count > PDX_CHUNK_ENTRIES) take_areas(sort, count);
  share = area_capacity(&sort->areas[0]);
  if (share < PDX_CHUNK_ENTRIES) share = PDX_CHUNK_ENTRIES;
  if (share >= count) {
    status = sort_share(sort, count, out);
  } else {
    /* Too large for memory: each share a run in the run file, merged from there. */
    struct entry_sink into;
    pdx_remove_if_there(s, PDX_RUN_FILE_NAME_1);
    runs = s->open_file(s->context, PDX_RUN_FILE_NAME_1, PDX_OPEN_NEW);
    if (runs == 0) status = PDX_ERROR_CREATE_FILE;
    sink_to_file(&into, runs, sort->workspace);
    for (done = 0; status == PDX_NO_ERROR && done < count; done += share)
      status = sort_share(sort, count - done < share ? count - done : share, &into);
  }
  free_areas(sort);
  pdx_file_close(sort->bucket);
  sort->bucket = 0;
  if (status == PDX_NO_ERROR) s->remove_file(s->context, name);
  if (runs != 0) {
    if (status == PDX_NO_ERROR) return merge_run_files(sort, runs, count, share, out);
    pdx_file_close(runs);
    s->remove_file(s->context, PDX_RUN_FILE_NAME_1);
  }
  return status;
}

/* Whether every bucket that `written` names holds exactly what was written into it. */
static int check_buckets(const struct pdx_indexer_services *s,
                         const struct pdx_written_buckets *written) {
  char name[PDX_BUCKET_NAME_SIZE];
  struct palmtop_file *bucket;
  unsigned long length;
  int letter;
  int ok;
  for (letter = 0; letter < PALMDEX_LETTER_COUNT; ++letter) {
    if (written->entries[letter] == 0) continue;
    length = 0;
    pdx_bucket_name(letter, name);
    bucket = s->open_file(s->context, name, PDX_OPEN_READ);
    if (bucket == 0) return 0;
    ok = pdx_file_length(bucket, &length) &&
         length == written->entries[letter] * PALMDEX_ENTRY_SIZE && pdx_file_seek(bucket, 0L);
    pdx_file_close(bucket);
    if (!ok) return 0;
  }
  return 1;
}

int pdx_sort_buckets(const struct pdx_indexer_services *services,
                     struct pdx_build_workspace *workspace,
                     const struct pdx_written_buckets *written, const char *word_index_path) {
  struct bucket_sort sort;
  struct entry_sink out;
  struct palmtop_file *index;
  unsigned long total = 0;
  int letter;
  int status;
  memset(&sort, 0, sizeof sort);
  sort.services = services;
  sort.workspace = workspace;
  status = pdx_log(services, "\nSort index ");
  if (status != PDX_NO_ERROR) return status;
  /* A word index that some browser could not read whole is never written. */
  for (letter = 0; letter < PALMDEX_LETTER_COUNT; ++letter) {
    total += written->entries[letter];
    if (total > (unsigned long)PALMDEX_MAX_ENTRY_COUNT) return PDX_ERROR_CREATE_FILE;
  }
  if (!pdx_remove_if_there(services, word_index_path)) return PDX_ERROR_CREATE_FILE;
  index = services->open_file(services->context, word_index_path, PDX_OPEN_NEW);
  if (index == 0) return PDX_ERROR_CREATE_FILE;
  if (!check_buckets(services, written)) {
    pdx_file_close(index);
    return PDX_ERROR_CREATE_FILE;
  }
  sink_to_file(&out, index, workspace);
  for (letter = 0; status == PDX_NO_ERROR && letter < PALMDEX_LETTER_COUNT; ++letter) {
    char text[2];
    text[0] = (char)('A' + letter);
    text[1] = 0;
    status = pdx_log(services, text);
    if (status == PDX_NO_ERROR && written->entries[letter] > 0)
      status = sort_bucket(&sort, letter, written->entries[letter], &out);
  }
  if (!pdx_file_close(index) && status == PDX_NO_ERROR) status = PDX_ERROR_CREATE_FILE;
  return status;
}
