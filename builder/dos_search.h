// Finding the files of a database pattern such as "c:\_dat\*.adb" the way DOS finds them.
//
// A pattern is split as DOS splits a path: an optional drive ("c:"), an optional directory up
// to and including its last '\' or '/', and the name pattern behind it. The name pattern is
// matched against the plain files of that directory with the DOS wildcard rules, on the name and
// the extension separately (see dos_name_matches). The files found are sorted by name, compared
// case-insensitively, so that two builds of the same files write the same index.
//
// The host part is list_plain_files and host_has_drive_letters, with a POSIX and a Win32
// implementation chosen by the build.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"
#include "builder/build_options.h"

namespace palmdex {

struct DosPath {
  std::string drive;      // "c:" or empty
  std::string directory;  // through the last '\' or '/', or empty
  std::string name;       // the name pattern, possibly with '*' and '?'
};

// Splits a pattern into drive, directory and name pattern; each part may be empty.
DosPath split_dos_path(std::string_view pattern);

// Whether `name` matches the DOS name pattern `pattern`, ignoring ASCII case.
//
// Both are split at their last '.' into a name part and an extension (none when there is no dot).
// Each part of the pattern is compared with the same part of the name position by position, as
// DOS compares blank-padded 8.3 names: '?' takes any character or none (so "a?.gdb" also finds
// "A.GDB"), '*' takes the rest of its part whatever follows it in the pattern, any other
// character must be equal. So "*.*" finds every name, "*" and "*." only names without an
// extension, and "*.adb" finds "X.ADB" but not "X.ADBX".
bool dos_name_matches(std::string_view pattern, std::string_view name);

// The extension of a found name, the characters after its last dot ("" without a dot).
std::string_view name_extension(std::string_view name);

// Case-insensitive (ASCII) ordering of names; names equal but for case are ordered bytewise.
bool dos_name_less(std::string_view a, std::string_view b);

// One plain file of a directory listing.
struct DirEntry {
  std::filesystem::path host_name;  // the name as the host spells it, for opening
  std::string name;                 // the same name in code page 850, for matching and logs
};

// The plain files of `dir`: no directories, no hidden files (names starting with '.' on POSIX,
// hidden or system files on Windows). Unsorted; empty when there is no directory `dir`. Nothing
// (std::nullopt) when the listing failed for any other reason, at its start or on the way (a
// read error, no more file handles): a short list must not pass for the whole folder.
std::optional<std::vector<DirEntry>> list_plain_files(const std::filesystem::path& dir);

// Whether the host itself resolves drive letters (Windows). Elsewhere they go through the
// drive map of the build options.
bool host_has_drive_letters();

// One file found for a pattern.
struct FoundFile {
  std::string name;            // the found name (code page 850), without drive or directory
  std::filesystem::path path;  // where to open it
};

// The files that `pattern` finds, sorted with dos_name_less. An empty pattern, a directory that
// does not exist or no match finds nothing; a listing that fails (list_plain_files) is
// kOpenFileFailed, reported to `log`.
//
// Where the directory lies: on hosts with drive letters, drive and directory are used as they
// are, relative ones relative to options.working_dir. Elsewhere '\' and '/' both separate
// directories; a drive is looked up in options.drives (its directory is then taken from the
// mapped directory, leading separator or not), and a drive that is not mapped finds nothing and
// is told to options.unmapped_drive (when set); without a drive, a directory that starts with a
// separator is a host path from the root, any other is relative to options.working_dir.
// A non-empty pattern that finds nothing in a folder it could name is told to
// options.no_file_found (when set).
std::vector<FoundFile> find_dos_files(ProgressLog& log, std::string_view pattern,
                                      const BuildOptions& options);

}  // namespace palmdex
