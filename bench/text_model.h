// Deterministic, realistic record text for the benchmark corpus.
//
// Everything here is driven by one small pseudo-random generator with a fixed seed, and by integer
// arithmetic only, so that the same seed gives the same bytes on every host and with every standard
// library (std::*_distribution is not portable across implementations, so it is not used).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace palmdex::bench {

// splitmix64: tiny, fast and well mixed; plenty for test data.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n). Requires: n > 0.
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((next() >> 32) * std::uint64_t(n)) >> 32);
  }
  // True with probability percent / 100.
  bool percent(std::uint32_t p) { return below(100) < p; }
  // Uniform in [lo, hi]. Requires: lo <= hi.
  int between(int lo, int hi) {
    return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1)));
  }

 private:
  std::uint64_t state_;
};

// A vocabulary whose words are drawn with a Zipf-like law (weight of rank r ~ 1 / (r + 2)):
// a few hundred common English words at the head, then a long tail of made-up but pronounceable
// words, a few of them with code page 850 letters (which the build folds to plain capitals).
class Vocabulary {
 public:
  Vocabulary(std::uint64_t seed, std::size_t size);

  std::string_view draw(Rng& rng) const;     // by the Zipf-like law
  std::string_view uniform(Rng& rng) const;  // every word alike (for lookup prefixes)
  std::size_t size() const { return words_.size(); }

 private:
  std::vector<std::string> words_;
  std::vector<std::uint32_t> cumulative_;  // scaled cumulative weights, ascending
};

// Pieces of records, in code page 850 bytes.
class TextModel {
 public:
  explicit TextModel(std::uint64_t seed);

  std::string first_name(Rng& rng) const;
  std::string last_name(Rng& rng) const;
  std::string full_name(Rng& rng) const;       // "Maria Keller"
  std::string company(Rng& rng) const;         // "Keller & Sons Ltd."
  std::string phone_number(Rng& rng) const;    // "+41 44 123 45 67"
  std::string street_address(Rng& rng) const;  // "Lindenstrasse 12"
  std::string city_line(Rng& rng) const;       // "8001 Z\x81rich"
  std::string email(Rng& rng, std::string_view name) const;
  std::string sentence(Rng& rng, int min_words, int max_words) const;  // capitalised, ends in "."
  std::string paragraph(Rng& rng, int min_sentences, int max_sentences) const;
  // A note as typed on the palmtop: sentences with CR LF line ends, now and then a list.
  std::string note(Rng& rng, int min_sentences, int max_sentences) const;
  std::string category(Rng& rng) const;
  std::string_view word(Rng& rng) const { return vocabulary_.draw(rng); }
  const Vocabulary& vocabulary() const { return vocabulary_; }

 private:
  Vocabulary vocabulary_;
};

}  // namespace palmdex::bench
