// Whether a name in a directory is a plain file as a DOS directory search for plain files finds
// it. The host part of the settings reader; a POSIX and a Win32 implementation are chosen by the
// build.
#pragma once

#include <filesystem>

namespace palmdex {

// True when `path` exists and is a plain file: not a directory, and on Windows neither a hidden
// nor a system file. A symbolic link counts as what it points to. Reports no failure: a path
// that cannot be examined is no plain file.
bool is_plain_file(const std::filesystem::path& path);

}  // namespace palmdex
