// The peers our build and lookup are measured against, over the same record texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace palmdex::bench {

// SQLite FTS5: every block of `record_text` becomes one row (body = the text converted to UTF-8;
// title, application code and file name stored unindexed), all inserted in one transaction into
// a fresh database file. With `prefix_index` the table keeps prefix indexes of 2 and 3 letters.
// Returns the number of rows. Throws std::runtime_error on any SQLite failure.
std::uint64_t build_fts5(const std::filesystem::path& record_text,
                         const std::filesystem::path& database, bool prefix_index);

// Prefix queries on a database made by build_fts5.
class Fts5Searcher {
 public:
  explicit Fts5Searcher(const std::filesystem::path& database);
  ~Fts5Searcher();
  Fts5Searcher(const Fts5Searcher&) = delete;
  Fts5Searcher& operator=(const Fts5Searcher&) = delete;

  // MATCH '<prefix>*' and fetches the first matching row (rowid, title, file, body). Returns
  // the length of the body read, or -1 when no row matches. Requires: prefix holds letters only.
  long first_match(std::string_view prefix);

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* query_ = nullptr;
  std::string pattern_;
};

// The plain in-memory program: extracts every word of `record_text` with the build's rules
// (minimum length 3, the date option on), holds all 26-byte entries in memory, sorts them by word
// and then word offset and writes them to `word_index`. Returns the number of entries.
std::uint64_t build_in_memory(const std::filesystem::path& record_text,
                              const std::filesystem::path& word_index);

}  // namespace palmdex::bench
