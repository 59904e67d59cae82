/*
 * Counts words in an open-addressing hash table with linear probing, then turns that table in
 * place into a sorted array. A lookup that ends at an empty place leads to add(), which may call
 * grow(); ids survive growth because they are stored with the keys. sort() destroys the hash
 * order, so counting must be finished before it, and reset_cursors() and next_slot() follow it.
 */
#include "builder/word_table.h"

#include <algorithm>
#include <utility>

namespace palmdex {

namespace {

void write_u64be(std::uint64_t value, unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  std::memcpy(p, &value, sizeof value);
}

// A power of two, and doubling keeps it one, so that masking with size - 1 reaches every place.
constexpr std::size_t kFirstPlaces = 1024;

}  // namespace

void bytes_of(const WordKey& key, unsigned char* word) {
  write_u64be(key.high, word);
  write_u64be(key.middle, word + 8);
  word[16] = static_cast<unsigned char>(key.low >> 8);
  word[17] = static_cast<unsigned char>(key.low);
}

std::size_t WordTable::bytes_for(std::size_t places) {
  return places * sizeof(Place) + ids_for(places) * sizeof(std::uint32_t);
}

WordTable::WordTable(std::size_t max_words, MemoryShare& memory)
    : max_words_(std::min(max_words, kMaxWords)), memory_(memory) {
  memory_.add(bytes_for(kFirstPlaces));
  charged_ = bytes_for(kFirstPlaces);
  places_ = empty_places(kFirstPlaces);
  mask_ = kFirstPlaces - 1;
  counts_ = PageArray<std::uint32_t>(ids_for(kFirstPlaces));
}

PageArray<WordTable::Place> WordTable::empty_places(std::size_t size) {
  PageArray<Place> places(size);
  // Zeroed memory would not do: 0 is a valid id, and an empty place is marked by kNoWord.
  std::fill(places.begin(), places.end(), Place{});
  return places;
}

// `place` must be the empty place where the probe for `key` ended. Growing comes last, since it
// moves the places.
std::uint32_t WordTable::add(const WordKey& key, std::size_t place) {
  if (words_ >= max_words_) return kNoWord;
  const auto id = static_cast<std::uint32_t>(words_++);
  places_[place] = {key.high, key.middle, key.low, id};
  counts_[id] = 1;
  if (words_ * 10 > places_.size() * 7) grow();
  return id;
}

void WordTable::grow() {
  const std::size_t size = places_.size() * 2;
  // The old and the new table are held together while the places move.
  memory_.add(bytes_for(size));
  charged_ += bytes_for(size);
  PageArray<std::uint32_t> counts(ids_for(size));
  std::memcpy(counts.data(), counts_.data(), words_ * sizeof(std::uint32_t));
  counts_ = std::move(counts);
  PageArray<Place> old = std::exchange(places_, empty_places(size));
  // home() uses the mask, so it must change before any word is placed again.
  mask_ = size - 1;
  for (const Place& p : old) {
    if (p.id == kNoWord) continue;
    // The keys are distinct, so looking for an empty place is enough.
    std::size_t place = home({p.high, p.middle, p.low});
    while (places_[place].id != kNoWord) place = (place + 1) & mask_;
    places_[place] = p;
  }
  const std::size_t old_bytes = bytes_for(old.size());
  old = PageArray<Place>();
  memory_.give_back(old_bytes);
  charged_ -= old_bytes;
}

std::uint64_t WordTable::sort() {
  const std::size_t words = words_;
  const std::size_t slots_bytes = words * 2 * sizeof(std::uint32_t);
  memory_.add(slots_bytes);
  charged_ += slots_bytes;
  // The places of the words, moved to the front and sorted, are the words in word order.
  std::size_t filled = 0;
  // `filled` never passes the place being read, so no unread word is overwritten.
  for (const Place& p : places_) {
    if (p.id != kNoWord) places_[filled++] = p;
  }
  std::sort(places_.begin(), places_.begin() + words, [](const Place& a, const Place& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.middle != b.middle) return a.middle < b.middle;
    return a.low < b.low;
  });
  starts_ = PageArray<std::uint32_t>(words);
  cursors_ = PageArray<std::uint32_t>(words);
  std::uint64_t next = 0;
  // Running sum of the counts: 3, 1 and 2 in word order give first slots 0, 3 and 4, and 6 is
  // returned.
  for (std::size_t rank = 0; rank < words; ++rank) {
    const std::uint32_t id = places_[rank].id;
    starts_[id] = static_cast<std::uint32_t>(next);
    next += counts_[id];
  }
  return next;
}

}  // namespace palmdex
