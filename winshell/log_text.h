// The text of the scan dialog's progress log, kept within the capacity of its control.
// Portable: no Windows headers, so it is tested on every host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace palmdex {

// The most characters the progress log holds.
inline constexpr std::size_t kLogCapacity = 2027;

// Appends `text` to `log`. When the result would pass `capacity`, the oldest text is dropped:
// whole lines from the front (a line begins at its "\n"), and when the newest line alone is
// still too long, its oldest characters. Afterwards log.size() <= capacity and the log ends
// with `text` (or with its last `capacity` characters).
void append_to_log(std::string& log, std::string_view text, std::size_t capacity = kLogCapacity);

}  // namespace palmdex
