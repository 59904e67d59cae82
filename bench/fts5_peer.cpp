/*
 * Loads the record text into an SQLite full-text table and times nothing itself: it only offers
 * the build and the lookup. build_fts5 walks the blocks with for_each_block and inserts a row for
 * each through one prepared statement. Fts5Searcher later opens the finished database read-only
 * and keeps one prepared query for all its lookups.
 */
#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "bench/blocks.h"
#include "bench/peers.h"
#include "shared/cp850.h"

namespace palmdex::bench {
namespace {

// Three codes count as success because sqlite3_step reports DONE or ROW where other calls report
// OK. The message is the connection's latest error, so call this straight after the call it
// checks.
void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

void exec(sqlite3* db, const char* sql) {
  check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

// Strips spaces in front only; a field of nothing but spaces gives an empty string.
std::string trimmed(std::string_view field) {
  const auto first = field.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(field.substr(first));
}

}  // namespace

std::uint64_t build_fts5(const std::filesystem::path& record_text,
                         const std::filesystem::path& database, bool prefix_index) {
  // An old file would still hold the table, and CREATE would fail on it.
  std::filesystem::remove(database);
  sqlite3* db = nullptr;
  if (sqlite3_open(database.string().c_str(), &db) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    // SQLite can hand out a connection even when opening fails, so it is closed here too; closing
    // a null one does nothing.
    sqlite3_close(db);
    throw std::runtime_error("sqlite3_open: " + message);
  }
  sqlite3_stmt* insert = nullptr;
  try {
    // The peer gets its fastest safe-enough setup: no rollback journal, no fsync.
    exec(db, "PRAGMA journal_mode=OFF");
    exec(db, "PRAGMA synchronous=OFF");
    exec(db, prefix_index ? "CREATE VIRTUAL TABLE records USING fts5(body, title UNINDEXED, "
                            "application UNINDEXED, file UNINDEXED, prefix='2 3')"
                          : "CREATE VIRTUAL TABLE records USING fts5(body, title UNINDEXED, "
                            "application UNINDEXED, file UNINDEXED)");
    exec(db, "BEGIN");
    check(db,
          sqlite3_prepare_v2(db,
                             "INSERT INTO records(body, title, application, file) "
                             "VALUES (?1, ?2, ?3, ?4)",
                             -1, &insert, nullptr),
          "prepare insert");
    std::string body;
    const std::uint64_t rows = for_each_block(record_text, [&](const BlockView& b) {
      body = cp850_to_utf8(b.text);
      const std::string title = cp850_to_utf8(trimmed(b.header.substr(0, 20)));
      const std::string file = trimmed(b.header.substr(21, 13));
      // The body is bound without a copy, which works because the string lives outside the lambda
      // and stays untouched until the step is done. Title and file are locals, so SQLite copies
      // them.
      sqlite3_bind_text(insert, 1, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, b.header.data() + 20, 1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, file.data(), static_cast<int>(file.size()), SQLITE_TRANSIENT);
      check(db, sqlite3_step(insert), "insert");
      // A statement that has been stepped must be reset before it can take new values.
      sqlite3_reset(insert);
    });
    sqlite3_finalize(insert);
    // If COMMIT throws, the handler below finalizes again; with null that does nothing, while the
    // old pointer would be released twice.
    insert = nullptr;
    exec(db, "COMMIT");
    sqlite3_close(db);
    return rows;
  } catch (...) {
    sqlite3_finalize(insert);
    sqlite3_close(db);
    throw;
  }
}

Fts5Searcher::Fts5Searcher(const std::filesystem::path& database) {
  if (sqlite3_open_v2(database.string().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("sqlite3_open: " + message);
  }
  const int rc = sqlite3_prepare_v2(
      db_, "SELECT rowid, title, file, body FROM records WHERE records MATCH ?1 LIMIT 1", -1,
      &query_, nullptr);
  if (rc != SQLITE_OK) {
    // The text belongs to the connection, so it is copied before closing. Closing is done by hand
    // because no destructor runs when a constructor throws.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    throw std::runtime_error("prepare query: " + message);
  }
}

Fts5Searcher::~Fts5Searcher() {
  sqlite3_finalize(query_);
  sqlite3_close(db_);
}

long Fts5Searcher::first_match(std::string_view prefix) {
  // The pattern is a member, not a local, because the statement keeps pointing at its bytes after
  // this call returns. "mee" becomes "mee*".
  pattern_.assign(prefix);
  pattern_ += '*';
  sqlite3_bind_text(query_, 1, pattern_.data(), static_cast<int>(pattern_.size()), SQLITE_STATIC);
  long length = -1;
  const int rc = sqlite3_step(query_);
  if (rc == SQLITE_ROW) {
    (void)sqlite3_column_int64(query_, 0);
    (void)sqlite3_column_text(query_, 1);
    (void)sqlite3_column_text(query_, 2);
    const unsigned char* body = sqlite3_column_text(query_, 3);
    // The length is in bytes of UTF-8, not characters; a NULL body counts as 0, which keeps -1 for
    // no match.
    length = body ? sqlite3_column_bytes(query_, 3) : 0;
  } else if (rc != SQLITE_DONE) {
    throw std::runtime_error(std::string("query: ") + sqlite3_errmsg(db_));
  }
  sqlite3_reset(query_);
  return length;
}

}  // namespace palmdex::bench
