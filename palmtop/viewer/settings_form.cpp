/*
 * Sets the toolkit's directory first, then runs the core's form on that toolkit.
 */
#include "palmtop/viewer/settings_form.h"

namespace palmdex {

static_assert(kViewerKeyLabels.size() == 90);

void settings_form(Toolkit& toolkit, const std::filesystem::path& dir) {
  toolkit.set_directory(dir);
  ::pdx_settings_form(toolkit.core());
}

}  // namespace palmdex
