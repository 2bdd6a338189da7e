// clang-format off
// Placeholders for pieces of the settings window that are still being built. Whoever builds one
// deletes its line here; the file goes once it is empty.
#include <imgui.h>

#include "app/settings/config_ui.h"
#include "app/settings/owner_look.h"

namespace korvane::app {

// settings (core)
// pages
void ConfigUi::show_onboarding_window(std::optional<config::AppConfig>&) {}
void edit_clock_time(std::string_view, std::string&) {}
void edit_service_rules(std::vector<config::ServiceRule>&) {}
void manual_content_editor(std::string_view, std::string&) {}
void ConfigUi::show_owner_schedule() {}
void ConfigUi::show_owner_shiurim() {}
void ConfigUi::show_owner_weekly_content() {}
void ConfigUi::show_owner_appearance() {}
void ConfigUi::show_owner_location() {}
// donations
// advanced
void ConfigUi::show_advanced_location() {}
void ConfigUi::show_advanced_zip_row() {}
void ConfigUi::show_advanced_zmanim() {}
void ConfigUi::show_advanced_tefillos() {}
void ConfigUi::show_advanced_classes() {}
void ConfigUi::show_advanced_ui() {}
void ConfigUi::show_advanced_alerts() {}
void ConfigUi::show_advanced_experimental() {}
void ConfigUi::show_advanced_content() {}
void ConfigUi::show_advanced_overrides() {}
void ConfigUi::show_advanced_datasets() {}
void ConfigUi::show_advanced_weather() {}
void ConfigUi::show_advanced_other() {}
// remote
void ConfigUi::show_owner_remote() {}

}  // namespace korvane::app
// clang-format on
