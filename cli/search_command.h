// palmdex-cli search: answers a search text as the Windows index browser does after typing it.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>

namespace palmdex {

// Opens palmdex.xdb and palmdex.ydb in `dir` read-only and prints the answer for `text` to `out`
// (UTF-8; JSON when `json`). Missing files: "Database not found" / "Index not found" on `err`.
// Returns the exit status.
int run_search_command(const std::filesystem::path& dir, std::string_view text, bool json,
                       std::ostream& out, std::ostream& err);

}  // namespace palmdex
