/*
 * Makes up names, addresses, sentences and notes from word tables and a random generator that the
 * caller passes in. Vocabulary joins a list of common words with invented ones and gives each a
 * weight that falls with its rank, so a few words turn up constantly and most turn up rarely, as
 * in real text. TextModel builds the larger pieces from smaller ones: notes and paragraphs from
 * sentences, sentences from vocabulary words mixed with names, numbers and cities. Its methods are
 * const and keep no state between calls, so the same generator state gives the same text.
 */
#include "bench/text_model.h"

#include <algorithm>
#include <array>
#include <set>

#include "shared/ascii.h"

namespace palmdex::bench {
namespace {

// The word lists are data, kept in rows as they read best.
// clang-format off

// The head of the vocabulary: common words of letters and notes, most frequent first.
constexpr std::array kCommonWords = {
    "the", "and", "to", "of", "a", "in", "for", "is", "on", "that", "with", "call", "meeting",
    "be", "at", "it", "as", "please", "from", "this", "have", "by", "not", "are", "will", "we",
    "or", "you", "can", "new", "about", "an", "after", "all", "also", "back", "before", "but",
    "check", "client", "contract", "could", "date", "day", "done", "each", "email", "even",
    "first", "friday", "get", "give", "good", "had", "has", "here", "home", "how", "into",
    "invoice", "just", "key", "know", "last", "let", "like", "list", "lunch", "make", "many",
    "march", "may", "monday", "month", "more", "most", "much", "must", "need", "next", "now",
    "office", "only", "order", "other", "our", "out", "over", "paper", "pay", "people", "phone",
    "plan", "price", "project", "put", "report", "review", "room", "said", "same", "see", "send",
    "should", "since", "some", "still", "such", "take", "team", "than", "their", "them", "then",
    "there", "these", "they", "thing", "think", "those", "through", "time", "today", "tuesday",
    "under", "until", "up", "use", "very", "visit", "want", "was", "week", "well", "were", "what",
    "when", "where", "which", "while", "who", "why", "work", "would", "year", "yes", "your",
    "account", "address", "agenda", "airport", "answer", "appointment", "april", "august",
    "bank", "birthday", "board", "book", "budget", "car", "card", "change", "city", "coffee",
    "company", "computer", "copy", "cost", "customer", "december", "delivery", "dentist",
    "dinner", "doctor", "document", "draft", "february", "file", "flight", "garden", "gift",
    "hotel", "house", "idea", "insurance", "january", "july", "june", "letter", "manager",
    "market", "money", "morning", "night", "note", "november", "number", "october", "offer",
    "package", "party", "payment", "pick", "printer", "question", "receipt", "remember",
    "repair", "sales", "saturday", "school", "september", "service", "ship", "shop", "station",
    "sunday", "supplier", "tax", "thursday", "ticket", "train", "travel", "trip", "wednesday",
    "window", "write", "quarterly", "schedule", "conference", "department", "engineering",
    "estimate", "follow", "holiday", "interview", "minutes", "presentation", "proposal",
    "reminder", "renewal", "subscription", "warranty", "weekend"};

// Accented letters are single code page 850 bytes written as hex escapes. An escape swallows every
// hex digit after it, so when the next letter is one of a to f the literal must be split, as in
// "Luc\xa1" "a".
constexpr std::array kFirstNames = {
    "Anna", "Peter", "Maria", "Thomas", "Laura", "Michael", "Sarah", "David", "Julia", "Daniel",
    "Emma", "Martin", "Sophie", "Andreas", "Claire", "Paul", "Elena", "Frank", "Nina", "Robert",
    "Karin", "Stefan", "Lucia", "Marc", "Ingrid", "Oliver", "Helen", "Georg", "Isabel", "Henrik",
    "Fran\x87oise", "J\x81rgen", "Ren\x82", "Bj\x94rn", "Jos\x82", "Ang\x82lique", "Zo\x89",
    "Ma\x8blle", "Susan", "James", "Linda", "John", "Patricia", "William", "Barbara", "Richard",
    "Monika", "Klaus", "Heike", "Werner", "Ursula", "Dieter", "Sabine", "Pierre", "Chantal", "Luca",
    "Giulia", "Marco", "Chiara", "Pablo", "Carmen", "Javier", "Luc\xa1" "a", "Sven", "Astrid"};

constexpr std::array kLastNames = {
    "Keller", "Smith", "M\x81ller", "Schmidt", "Brown", "Fischer", "Weber", "Johnson", "Meyer",
    "Wagner", "Becker", "Schulz", "Hoffmann", "Koch", "Richter", "Wolf", "Klein", "Neumann",
    "Schwarz", "Zimmermann", "Braun", "Kr\x81ger", "Hofmann", "Hartmann", "Lange", "Schmitt",
    "Werner", "Krause", "Meier", "Lehmann", "Dubois", "Martin", "Bernard", "Durand", "Lef\x8avre",
    "Moreau", "Garc\xa1" "a", "Fern\xa0ndez", "L\xa2pez", "Mart\xa1nez", "Rossi", "Russo",
    "Ferrari", "Esposito", "Bianchi", "Johansson", "Andersson", "Nilsson", "Wilson", "Taylor",
    "Davies", "Evans", "Thomas", "Roberts", "Walker", "Wright", "Thompson", "White", "Hughes",
    "Edwards", "Green", "Hall", "O'Neil", "McDonald", "van der Berg", "de Vries", "Jansen",
    "Baumgartner", "Steiner", "Huber", "Gruber", "Brunner", "Moser", "Bachmann", "Gerber"};

constexpr std::array kStreets = {
    "Main Street", "Lindenstrasse", "Bahnhofstrasse", "High Street", "Church Road", "Park Avenue",
    "Rue de la Paix", "Via Roma", "Calle Mayor", "Kirchweg", "Schillerstrasse", "Hauptstrasse",
    "Station Road", "Mill Lane", "Oak Drive", "Seestrasse", "Rue du Lac", "Marktplatz",
    "Gartenweg", "Victoria Road", "Queen Street", "King Street", "Elm Street", "Dorfstrasse",
    "Avenue des Alpes", "Ringstrasse", "Bergstrasse", "Rosenweg", "Sonnenweg", "Am Hang"};

constexpr std::array kCities = {
    "Z\x81rich", "Gen\x8ave", "K\x94ln", "M\x81nchen", "M\xa0laga", "Bern", "Basel", "Luzern",
    "London", "Paris", "Berlin", "Hamburg", "Wien", "Lyon", "Milano", "Madrid", "Barcelona",
    "Stockholm", "Oslo", "Amsterdam", "Rotterdam", "Bruxelles", "Frankfurt", "Stuttgart",
    "Dresden", "Leipzig", "Salzburg", "Innsbruck", "Lausanne", "St. Gallen", "Winterthur",
    "Manchester", "Bristol", "Edinburgh", "Dublin", "Boston", "Seattle", "Chicago", "Toronto",
    "D\x81sseldorf", "N\x81rnberg", "G\x94teborg", "Malm\x94", "Bordeaux", "Toulouse", "Nice"};

constexpr std::array kCompanySuffixes = {"Ltd.", "GmbH", "AG", "Inc.", "S.A.", "& Co.", "& Sons",
                                         "Consulting", "Trading", "Systems", "Partners"};

constexpr std::array kCategories = {"Business", "Personal", "Family", "Clients", "Suppliers",
                                    "Travel", "Finance", "Projects", "Ideas", "Misc"};

// Invented words are strings of syllables, each an onset, a nucleus and a coda from the three
// tables below.
constexpr std::array kOnsets = {"b", "br", "c", "ch", "d", "dr", "f", "fl", "g", "gr", "h", "j",
                                "k", "l", "m", "n", "p", "pl", "pr", "qu", "r", "s", "sh", "sk",
                                "st", "t", "th", "tr", "v", "w", "y", "z"};
constexpr std::array kNuclei = {"a", "e", "i", "o", "u", "ai", "ea", "ee", "ou", "oo", "ie", "y"};
// The empty coda is listed six times among 17 rows so that about a third of the syllables end in a
// vowel.
constexpr std::array kCodas = {"", "", "", "", "", "", "n", "r", "s", "t", "l", "m", "nd", "ck",
                               "ng", "st", "x"};
// Code page 850 letters put into a few made-up words: u/a/o with diaeresis, e with acute and
// grave, c with cedilla, n with tilde, sharp s.
constexpr std::array kAccented = {"\x81", "\x84", "\x94", "\x82", "\x8a", "\x87", "\xa4", "\xe1"};

// clang-format on

template <std::size_t N>
std::string_view pick(Rng& rng, const std::array<const char*, N>& table) {
  // A row that is repeated in a table gets a larger share of the draws. The view points at a
  // string literal, so it stays valid after the call.
  return table[rng.below(static_cast<std::uint32_t>(N))];
}

std::string made_up_word(Rng& rng) {
  std::string word;
  // Mostly two syllables, as in the words of ordinary notes.
  const std::uint32_t roll = rng.below(100);
  // Of 100 words 25 get one syllable, 47 two, 23 three and 5 four: a roll of 71 still gives two,
  // 72 gives three.
  const int syllables = roll < 25 ? 1 : roll < 72 ? 2 : roll < 95 ? 3 : 4;
  for (int s = 0; s < syllables; ++s) {
    word += pick(rng, kOnsets);
    // An accented letter takes the place of the nucleus in 2 of 100 syllables, which puts bytes
    // above 127 inside words and not only in names.
    if (rng.percent(2)) {
      word += pick(rng, kAccented);
    } else {
      word += pick(rng, kNuclei);
    }
    word += pick(rng, kCodas);
  }
  return word;
}

void capitalise(std::string& text) {
  if (!text.empty()) text[0] = ascii_upper(text[0]);
}

std::string capitalised(std::string_view word) {
  std::string text(word);
  capitalise(text);
  return text;
}

// The result is text, not a number, so leading zeros stay and the length is exactly `count`.
std::string digits(Rng& rng, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>('0' + rng.below(10));
  return out;
}

}  // namespace

// The position in words_ is the word's rank, so the common words must go in first to get the
// largest weights. `size` is a target for filling up: the common words all stay even when it is
// smaller. The loop ends only once enough distinct words have come up, so `size` must stay well
// below what the syllable tables can form.
Vocabulary::Vocabulary(std::uint64_t seed, std::size_t size) {
  Rng rng(seed);
  std::set<std::string> seen;
  for (const char* w : kCommonWords) {
    if (seen.insert(w).second) words_.emplace_back(w);
  }
  while (words_.size() < size) {
    std::string w = made_up_word(rng);
    // Single letters are dropped and so are duplicates, including an invented word that matches a
    // common one; a second copy would add to that word's weight.
    if (w.size() >= 2 && seen.insert(w).second) words_.push_back(std::move(w));
  }
  // Weight of rank r is kScale / (r + 2), summed in integers so that every host agrees.
  constexpr std::uint64_t kScale = 1u << 24;
  cumulative_.reserve(words_.size());
  std::uint64_t total = 0;
  for (std::size_t r = 0; r < words_.size(); ++r) {
    // Rank 0 weighs 16777216 / 2 = 8388608, rank 1 weighs 5592405 and the last of 60000 words
    // still 279. The sum for 60000 words is about 177 million, which fits the 32-bit entries; a
    // much larger kScale would not.
    total += kScale / (r + 2);
    cumulative_.push_back(static_cast<std::uint32_t>(total));
  }
}

std::string_view Vocabulary::draw(Rng& rng) const {
  // x lies between 0 and the total minus 1, so the search below always finds an entry.
  const std::uint32_t x = static_cast<std::uint32_t>(rng.next() % cumulative_.back());
  // Finds the first running total above x. An x up to 8388607 gives rank 0, "the", and 8388608
  // gives rank 1, "and". With 60000 words "the" is drawn about 4.7 times in 100.
  const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), x);
  return words_[static_cast<std::size_t>(it - cumulative_.begin())];
}

// Ignores the weights, so a rare invented word is as likely as "the".
std::string_view Vocabulary::uniform(Rng& rng) const {
  return words_[rng.below(static_cast<std::uint32_t>(words_.size()))];
}

TextModel::TextModel(std::uint64_t seed) : vocabulary_(seed, 60000) {}

std::string TextModel::first_name(Rng& rng) const { return std::string(pick(rng, kFirstNames)); }
std::string TextModel::last_name(Rng& rng) const { return std::string(pick(rng, kLastNames)); }

std::string TextModel::full_name(Rng& rng) const {
  std::string name = first_name(rng);
  // One name in ten gets a middle initial with a full stop, which email() has to cope with.
  if (rng.percent(10)) name += std::string(" ") + static_cast<char>('A' + rng.below(26)) + ".";
  return name + " " + last_name(rng);
}

std::string TextModel::company(Rng& rng) const {
  // Half the companies are called after a family name and half after a vocabulary word; 30 of 100
  // take a further word before the suffix.
  std::string name = rng.percent(50) ? last_name(rng) : capitalised(word(rng));
  if (rng.percent(30)) {
    name += ' ';
    name += capitalised(word(rng));
  }
  name += ' ';
  name += pick(rng, kCompanySuffixes);
  return name;
}

std::string TextModel::phone_number(Rng& rng) const {
  static constexpr std::array kCountry = {"+41", "+49", "+44", "+33", "+1", "+39", "+43", "0"};
  // A prefix and then nine digits in groups of 2, 3, 2 and 2, separated by spaces.
  return std::string(pick(rng, kCountry)) + " " + digits(rng, 2) + " " + digits(rng, 3) + " " +
         digits(rng, 2) + " " + digits(rng, 2);
}

std::string TextModel::street_address(Rng& rng) const {
  return std::string(pick(rng, kStreets)) + " " + std::to_string(1 + rng.below(180));
}

std::string TextModel::city_line(Rng& rng) const {
  // The number runs from 1000 to 9999, so it has four digits without padding.
  return std::to_string(1000 + rng.below(9000)) + " " + std::string(pick(rng, kCities));
}

// Keeps only ASCII letters, in lower case, and turns spaces into dots, so "Anna K. Weber" gives
// "anna.k.weber" and accented letters, apostrophes and full stops vanish. The test on the last
// character prevents a leading dot and two dots in a row. A name without any ASCII letter leaves
// nothing before the '@'.
std::string TextModel::email(Rng& rng, std::string_view name) const {
  std::string local;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
      local += static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
    } else if (c == ' ' && !local.empty() && local.back() != '.') {
      local += '.';
    }
  }
  static constexpr std::array kDomains = {"example.com", "mail.example.org", "corp.example.net",
                                          "office.example.ch", "post.example.de"};
  return local + "@" + std::string(pick(rng, kDomains));
}

std::string TextModel::sentence(Rng& rng, int min_words, int max_words) const {
  const int count = rng.between(min_words, max_words);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += (rng.percent(7) ? ", " : " ");
    // Of 100 words 4 are first names, 2 last names, 2 numbers below 2000, 1 a time of day and 1 a
    // city; the other 90 come from word(). The limits are running totals, so changing one also
    // shifts the share of the next branch.
    const std::uint32_t roll = rng.below(100);
    if (roll < 4) {
      out += first_name(rng);
    } else if (roll < 6) {
      out += last_name(rng);
    } else if (roll < 8) {
      out += std::to_string(rng.below(2000));
    } else if (roll < 9) {
      // Full or half hours from 7:00 to 18:30.
      out += std::to_string(7 + rng.below(12)) + ":" + (rng.percent(50) ? "00" : "30");
    } else if (roll < 10) {
      out += std::string(pick(rng, kCities));
    } else {
      out += word(rng);
    }
  }
  // This has to wait until the words are joined, as only the first byte of the sentence is raised;
  // a sentence that begins with a number stays as it is.
  capitalise(out);
  // The closing mark is part of the result, so callers that want a bare title have to take it off.
  out += rng.percent(10) ? '?' : '.';
  return out;
}

// Sentences are joined by single spaces without line breaks, which suits one-line fields; note()
// is the variant with breaks.
std::string TextModel::paragraph(Rng& rng, int min_sentences, int max_sentences) const {
  const int count = rng.between(min_sentences, max_sentences);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += sentence(rng, 4, 14);
  }
  return out;
}

std::string TextModel::note(Rng& rng, int min_sentences, int max_sentences) const {
  const int count = rng.between(min_sentences, max_sentences);
  std::string out;
  for (int i = 0; i < count; ++i) {
    // In 15 of 100 rounds a list of two to five items replaces the sentence. The limits therefore
    // count rounds, not sentences: a note of at most 4 rounds can hold up to 20 list items.
    if (rng.percent(15)) {
      const int items = rng.between(2, 5);
      for (int k = 0; k < items; ++k) out += "- " + sentence(rng, 1, 4) + "\r\n";
      continue;
    }
    out += sentence(rng, 4, 16);
    // About a third of the sentences end their line with "\r\n"; the others run on after a space.
    // The last sentence gets one of the two as well, so a note never ends right on its full stop.
    out += rng.percent(35) ? "\r\n" : " ";
  }
  return out;
}

std::string TextModel::category(Rng& rng) const { return std::string(pick(rng, kCategories)); }

}  // namespace palmdex::bench
