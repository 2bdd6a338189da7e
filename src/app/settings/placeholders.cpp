// clang-format off
// Placeholders for pieces of the settings window that are still being built. Whoever builds one
// deletes its line here; the file goes once it is empty.
#include <imgui.h>

#include "app/settings/config_ui.h"
#include "app/settings/owner_look.h"

namespace korvane::app {

// settings (core)
// pages
// donations
// advanced
// remote
void ConfigUi::show_owner_remote() {}

}  // namespace korvane::app
// clang-format on
