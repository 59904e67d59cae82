// The palmtop settings form (the core's palmtop/core/settings_form.h) for the emulated
// machine's hosts and the tests: it edits palmdex.cfg in a directory.
#pragma once

#include <filesystem>
#include <string_view>

#include "palmtop/core/settings_form.h"
#include "palmtop/face/toolkit.h"

namespace palmdex {

// The settings screen over palmdex.cfg in `dir`: reads the ten lines, runs the form, and on OK
// rewrites the file in one step; a save that fails shows "Settings not saved." and the form goes
// on. Restores the screen beneath and the viewer's key bar; leaves the text rule in force.
void settings_form(Toolkit& toolkit, const std::filesystem::path& dir);

// The viewer's key labels, which the form puts back when it closes.
inline constexpr std::string_view kViewerKeyLabels = VIEWER_KEY_LABELS;

}  // namespace palmdex
