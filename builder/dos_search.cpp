/*
 * Turns a DOS pattern into a host directory and the sorted list of the files in it whose names
 * match. The search splits the pattern, maps drive and directory to a host path, lists that
 * directory once, filters the listing by the name pattern and sorts what is left. Matching and
 * sorting work on the code page 850 names, while the host's own spelling goes into the path to
 * open.
 */
#include "builder/dos_search.h"

#include <algorithm>
#include <optional>

#include "shared/ascii.h"
#include "shared/cp850.h"

namespace palmdex {

namespace {

// The name part and the extension of a name, split at its last dot.
struct NameParts {
  std::string_view stem;
  std::string_view extension;
};

NameParts split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Without a dot the extension is empty, just as with a trailing dot, so the patterns "*" and
  // "*." behave the same.
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// One part of a DOS name compared position by position, both sides padded with an end mark
// that only '?' and '*' accept.
bool part_matches(std::string_view pattern, std::string_view part) {
  // Runs to the longer side so that leftovers on either side are seen. "DATA?" against "data12":
  // four positions are equal but for case, '?' takes the '1', and at position 5 the pattern has
  // ended, so there is no match. The wildcards are tested before the end of the name is, which
  // lets them match beyond it.
  const std::size_t length = std::max(pattern.size(), part.size());
  for (std::size_t i = 0; i < length; ++i) {
    if (i >= pattern.size()) return false;  // the name goes on, the pattern has ended
    const char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= part.size() || ascii_upper(p) != ascii_upper(part[i])) return false;
  }
  return true;
}

std::filesystem::path path_from_oem(std::string_view oem) {
  const std::string utf8 = cp850_to_utf8(oem);
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The directory part with '/' as its only separator, and without leading separators.
std::string relative_host_directory(std::string_view directory) {
  std::string text(directory);
  std::replace(text.begin(), text.end(), '\\', '/');
  // Leading separators must go because the callers append the result with operator/, and a rooted
  // right-hand side would replace the mapped directory instead of extending it. "\_dat\" becomes
  // "_dat/"; a directory of separators alone becomes empty.
  const std::size_t first = text.find_first_not_of('/');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The host directory that a pattern's drive and directory name, or none (unmapped drive).
std::optional<std::filesystem::path> host_directory(const DosPath& split, std::string_view pattern,
                                                    const BuildOptions& options) {
  if (host_has_drive_letters()) {
    // operator/ keeps a path with its own drive or root as it stands.
    return options.working_dir / path_from_oem(split.drive + split.directory);
  }
  const std::string relative = relative_host_directory(split.directory);
  if (!split.drive.empty()) {
    const auto mapped = options.drives.find(ascii_upper(split.drive[0]));
    if (mapped == options.drives.end()) {
      if (options.unmapped_drive) options.unmapped_drive(pattern);
      return std::nullopt;
    }
    return mapped->second / path_from_oem(relative);
  }
  // Asked of split.directory, since relative has already lost its leading separators.
  const bool from_root =
      !split.directory.empty() && (split.directory[0] == '\\' || split.directory[0] == '/');
  if (from_root) return std::filesystem::path("/") / path_from_oem(relative);
  return options.working_dir / path_from_oem(relative);
}

}  // namespace

DosPath split_dos_path(std::string_view pattern) {
  DosPath split;
  // "c:\_dat\*.adb" gives "c:", "\_dat\" and "*.adb"; "c:x.adb" gives "c:", an empty directory and
  // "x.adb". The size is tested first, so a one-character pattern is never read past its end.
  if (pattern.size() >= 2 && pattern[1] == ':' && is_ascii_letter(pattern[0])) {
    split.drive = std::string(pattern.substr(0, 2));
    pattern.remove_prefix(2);
  }
  const std::size_t last_separator = pattern.find_last_of("\\/");
  if (last_separator != std::string_view::npos) {
    split.directory = std::string(pattern.substr(0, last_separator + 1));
    pattern.remove_prefix(last_separator + 1);
  }
  split.name = std::string(pattern);
  return split;
}

bool dos_name_matches(std::string_view pattern, std::string_view name) {
  const NameParts p = split_name(pattern);
  const NameParts n = split_name(name);
  return part_matches(p.stem, n.stem) && part_matches(p.extension, n.extension);
}

std::string_view name_extension(std::string_view name) { return split_name(name).extension; }

bool dos_name_less(std::string_view a, std::string_view b) {
  const std::size_t length = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    // Compared as unsigned, so that code page 850 characters from 0x80 up sort after ASCII even
    // where char is signed.
    const auto ua = static_cast<unsigned char>(ascii_upper(a[i]));
    const auto ub = static_cast<unsigned char>(ascii_upper(b[i]));
    if (ua != ub) return ua < ub;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Reached only by names equal but for case: "A.ADB" comes before "a.adb". Without this tie-break
  // std::sort, which is not stable, could leave such names in an order that depends on the
  // listing.
  return a < b;
}

std::vector<FoundFile> find_dos_files(ProgressLog& log, std::string_view pattern,
                                      const BuildOptions& options) {
  std::vector<FoundFile> found;
  if (pattern.empty()) return found;
  const DosPath split = split_dos_path(pattern);
  const std::optional<std::filesystem::path> dir = host_directory(split, pattern, options);
  // An unmapped drive has already been told to its own callback; returning here keeps
  // no_file_found from being called as well.
  if (!dir) return found;

  // A pattern that ends in a separator or is only a drive has no name part: nothing is listed, yet
  // no_file_found is still told below.
  if (!split.name.empty()) {
    std::optional<std::vector<DirEntry>> listing = list_plain_files(*dir);
    if (!listing) report_build_error(log, BuildErrorCode::kOpenFileFailed);
    for (DirEntry& entry : *listing) {
      if (!dos_name_matches(split.name, entry.name)) continue;
      found.push_back({std::move(entry.name), *dir / entry.host_name});
    }
  }
  if (found.empty() && options.no_file_found) options.no_file_found(pattern, *dir);
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return dos_name_less(a.name, b.name); });
  return found;
}

}  // namespace palmdex
