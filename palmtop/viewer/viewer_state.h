// What the viewer keeps for the whole run, passed explicitly to the panes and the key loop.
#pragma once

#include <cstdint>
#include <string>

#include "shared/lookup.h"

namespace palmdex {

// The three views, cycled by F6: Detail -> Overview -> Split -> Detail.
inline constexpr int kViewOverview = 1;
inline constexpr int kViewSplit = 2;
inline constexpr int kViewDetail = 3;

// The most characters a search text holds.
inline constexpr std::size_t kSearchTextMax = 18;

struct ViewerState {
  IndexFiles files;                   // borrowed: opened and closed by run_viewer
  std::int32_t last_position = -1;    // entry count - 1, taken once at the start
  std::int32_t current_position = 0;  // 0..last_position (0 also for an empty index)
  std::string search_text;            // as typed, a..z upper-cased; at most kSearchTextMax
  int view = kViewDetail;
  bool quit = false;
};

// True when `position` names an entry of the index. An empty index has none, so its position 0
// is never read.
inline bool entry_exists(const ViewerState& state, std::int32_t position) {
  return position >= 0 && position <= state.last_position;
}

}  // namespace palmdex
