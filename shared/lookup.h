// Looking a word up in the index and reading the record behind it: the typed C++ face of the one
// lookup (shared/index_lookup.h, plain C89, which the palmtop viewer runs too), reading the
// browsers' stdio streams with positioned reads (read_some_at).
//
// Works on the two files the browser opened with "rb" and keeps open: the word index
// palmdex.ydb and the record text file palmdex.xdb. Nothing is cached: every read names its
// offset. Damaged or mismatched pairs of files never make a read leave a file or a buffer; what
// could not be read comes back empty.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "shared/browser_constants.h"
#include "shared/index_entry.h"
#include "shared/record_text.h"

namespace palmdex {

// The two files of a lookup, borrowed from the browser that opened them.
struct IndexFiles {
  std::FILE* word_index = nullptr;   // palmdex.ydb
  std::FILE* record_text = nullptr;  // palmdex.xdb
};

struct EntryCount {
  std::int32_t count = 0;           // whole 26-byte entries (a trailing piece is ignored)
  std::int32_t last_position = -1;  // count - 1
};

// The most entries counted, the most the builder writes (shared/browser_constants.h): every
// browser, the palmtop's included, reads each of them.
inline constexpr std::int32_t kMaxEntryCount = PALMDEX_MAX_ENTRY_COUNT;

// The entries of the word index, from its size: at most kMaxEntryCount.
EntryCount count_entries(std::FILE* word_index);

// The position of the first midpoint of the halving whose word begins with `search_text`
// (a..z compared as A..Z, nothing else folded), or the last midpoint examined. 0 for an empty
// index. Its last steps read their entries in one window of 128. Requires: search_text is not
// empty and holds no zero byte.
std::int32_t prefix_search(std::FILE* word_index, std::string_view search_text,
                           std::int32_t last_position);

// The first position, in file order, whose word begins with `search_text` (compared as
// prefix_search compares), or -1 when no word does. About log2(n) + 2 positioned reads.
// Requires: search_text is not empty and holds no zero byte.
std::int32_t first_position_with_prefix(std::FILE* word_index, std::string_view search_text,
                                        std::int32_t last_position);

// The 18-character word at `position`, with its trailing blanks; empty when it cannot be read.
std::string read_word(std::FILE* word_index, std::int32_t position);

std::optional<IndexEntry> read_entry(std::FILE* word_index, std::int32_t position);

// The header of the block at `block_offset`; empty when the 34 bytes cannot be read.
std::optional<BlockHeader> read_block_header(std::FILE* record_text, std::uint32_t block_offset);

// The word at `position` cut to 17 characters and at its first blank.
std::string search_form(std::FILE* word_index, std::int32_t position);

// Where an excerpt begins: word_offset - back_distance, but never before the text start
// (block_offset + 34).
std::uint32_t excerpt_start(std::uint32_t block_offset, std::uint32_t word_offset,
                            std::uint32_t back_distance);

// The record text from `start` up to (not including) `end`, taken by the excerpt rules: the end
// mark "&@" ends it and neither of its characters belongs to it; `marker` is inserted right
// before the character at `word_offset` (not when the excerpt starts there). The end of the file
// ends it too. Bytes are returned as they stand, zero bytes included. Reads at most
// end - start bytes, in one positioned read.
std::string take_excerpt(std::FILE* record_text, std::uint32_t start, std::uint32_t word_offset,
                         std::uint64_t end, std::string_view marker);

}  // namespace palmdex
