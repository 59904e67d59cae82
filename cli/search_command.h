// palmdex-cli search: answers a search text as the Windows index browser does after typing it,
// or, with --all, lists every entry whose word begins with it.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>

namespace palmdex {

struct SearchOptions {
  bool json = false;  // JSON instead of plain text
  bool all = false;   // every matching entry, one per line, instead of the browser's answer
};

// Opens palmdex.xdb and palmdex.ydb in `dir` read-only and prints the answer for `text` to `out`
// (UTF-8). `text` is what the user typed, in code page 850 (search_text_from_argument); accented
// letters are folded as the index folds them. Missing files: "Database not found" / "Index not
// found" on `err` and a line on how to build the index; status 1. Otherwise status 0, whether or
// not a word begins with `text`.
int run_search_command(const std::filesystem::path& dir, std::string_view text,
                       const SearchOptions& options, std::ostream& out, std::ostream& err);

// A command-line argument in code page 850: read as UTF-8 when it is well-formed UTF-8 (a POSIX
// terminal), else as Windows-1252 (the ANSI code page a Windows console passes).
std::string search_text_from_argument(std::string_view argument);

}  // namespace palmdex
