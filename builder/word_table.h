// The distinct words of one bucket, as its sort counts them: each word gets a dense number (its
// id, in the order the words are first met) and per id its key and entry count; once sorted, the
// words in word order and each word's first slot in the sorted bucket.
//
// The table adds its memory to the sort's share (memory_budget.h) as it grows, and gives it back
// when it goes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "builder/memory_budget.h"
#include "shared/index_entry.h"
#include "shared/page_buffer.h"

namespace palmdex {

// The 18 word bytes as three big-endian numbers: comparing keys compares the words byte by byte
// as unsigned values, in a few instructions.
struct WordKey {
  std::uint64_t high = 0;    // bytes 0..7
  std::uint64_t middle = 0;  // bytes 8..15
  std::uint32_t low = 0;     // bytes 16..17

  friend bool operator==(const WordKey&, const WordKey&) = default;
  friend bool operator<(const WordKey& a, const WordKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.middle != b.middle) return a.middle < b.middle;
    return a.low < b.low;
  }
};
static_assert(8 + 8 + 2 == kWordSize, "WordKey holds the word bytes as 8, 8 and 2");

inline std::uint64_t read_u64be(const unsigned char* p) {
  std::uint64_t value = 0;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

inline WordKey key_of(const unsigned char* word) {
  return {read_u64be(word), read_u64be(word + 8), std::uint32_t{word[16]} << 8 | word[17]};
}

// The 18 word bytes of `key`.
void bytes_of(const WordKey& key, unsigned char* word);

class WordTable {
 public:
  static constexpr std::uint32_t kNoWord = 0xFFFFFFFFu;
  // Ids stay below this, whatever the limit asked for (a bucket's word ids are kept in 18 bits).
  static constexpr std::size_t kMaxWords = std::size_t{1} << 18;

  // Counts at most `max_words` distinct words (at most kMaxWords).
  WordTable(std::size_t max_words, MemoryShare& memory);
  WordTable(const WordTable&) = delete;
  WordTable& operator=(const WordTable&) = delete;
  ~WordTable() { memory_.give_back(charged_); }

  // Counts one more entry of `word` and returns the word's id; kNoWord when the word is new and
  // the limit is reached.
  std::uint32_t count(const unsigned char* word) {
    const WordKey key = key_of(word);
    std::size_t place = home(key);
    for (;; place = (place + 1) & mask_) {
      const Place& p = places_[place];
      if (p.id == kNoWord) break;
      if (p.high == key.high && p.middle == key.middle && p.low == key.low) {
        ++counts_[p.id];
        return p.id;
      }
    }
    return add(key, place);
  }

  // Where count(word) looks first: the place to bring into the cache ahead, so that counting a
  // chunk of entries overlaps the waits for memory.
  const void* first_place(const unsigned char* word) const {
    return places_.data() + home(key_of(word));
  }

  std::size_t words() const { return words_; }

  // Puts the words in word order and gives every word its first slot in the sorted bucket.
  // Returns the number of entries counted. No word can be counted after.
  std::uint64_t sort();

  // Sets every word's cursor back to its first slot. Requires: sort() ran.
  void reset_cursors() {
    std::memcpy(cursors_.data(), starts_.data(), words_ * sizeof(std::uint32_t));
  }

  // The next slot of the word with `id`, and moves its cursor on. Requires: reset_cursors() ran.
  std::uint32_t next_slot(std::uint32_t id) { return cursors_[id]++; }

  // After sort(): the id of the word at `rank` in word order and its 18 bytes, and per id the
  // word's first slot and its entries.
  std::uint32_t id_at(std::size_t rank) const { return places_[rank].id; }
  void word_bytes_at(std::size_t rank, unsigned char* word) const {
    const Place& p = places_[rank];
    bytes_of({p.high, p.middle, p.low}, word);
  }
  std::uint32_t first_slot(std::uint32_t id) const { return starts_[id]; }
  std::uint32_t entries(std::uint32_t id) const { return counts_[id]; }

 private:
  // A place of the hash table holds the key itself, so that a lookup touches one place in
  // memory. Once the words are sorted, the places hold the words in word order.
  struct Place {
    std::uint64_t high = 0;
    std::uint64_t middle = 0;
    std::uint32_t low = 0;
    std::uint32_t id = kNoWord;  // kNoWord for an empty place
  };

  std::size_t home(const WordKey& key) const {
    std::uint64_t h =
        key.high * 0x9E3779B97F4A7C15ull ^ (key.middle + key.low) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & mask_;
  }

  // Bytes of the table with `places` hash places and room for the ids they take.
  static std::size_t bytes_for(std::size_t places);
  static std::size_t ids_for(std::size_t places) { return places / 10 * 7 + 1; }

  static PageArray<Place> empty_places(std::size_t size);
  std::uint32_t add(const WordKey& key, std::size_t place);
  void grow();

  std::size_t max_words_;
  MemoryShare& memory_;
  std::size_t charged_ = 0;  // bytes taken from memory_
  PageArray<Place> places_;  // the hash table; its first words_ in word order after sort()
  std::size_t mask_ = 0;
  std::size_t words_ = 0;
  PageArray<std::uint32_t> counts_;   // by id: entries with the word
  PageArray<std::uint32_t> starts_;   // by id: first slot, after sort()
  PageArray<std::uint32_t> cursors_;  // by id: next slot
};

}  // namespace palmdex
