// clang-format off
// Placeholders for pieces of the settings window that are still being built. Whoever builds one
// deletes its line here; the file goes once it is empty.
#include <imgui.h>

#include "app/settings/config_ui.h"
#include "app/settings/owner_look.h"

namespace korvane::app {

// settings (core)
ConfigUi ConfigUi::create(const config::AppConfig& running, std::filesystem::path path) { ConfigUi ui; ui.working_config = running; ui.config_path = std::move(path); return ui; }
// Opening takes a fresh copy of `running`, so edits left over from an earlier opening are dropped.
// Closing leaves the working copy as it stands.
void ConfigUi::toggle(const config::AppConfig& running) { open = !open; if (open) working_config = running; }
// Returned by value, so changing the result does not change the working copy.
config::AppConfig ConfigUi::effective_config() const { return working_config; }
// Checks the configuration being edited, not the running one, so the messages match what the
// window holds.
std::vector<std::string> ConfigUi::issues() const { return effective_config().validation_errors(); }
bool ConfigUi::dirty() const { return false; }
bool ConfigUi::collect_job_answers() { return false; }
void ConfigUi::show_owner_center(std::optional<config::AppConfig>&, const TestClockAccess&) {}
// The scope pushes no style, so its destructor below has nothing to pop; the pair must stay
// balanced if either gains a body.
OwnerPaletteScope::OwnerPaletteScope() {}
OwnerPaletteScope::~OwnerPaletteScope() {}
DarkTextScope::DarkTextScope() {}
DarkTextScope::~DarkTextScope() {}
void owner_masthead() {}
void owner_page_heading(std::string_view, std::string_view) {}
// `body` runs even though no frame is drawn, since the widgets inside the section are drawn by it
// and would otherwise vanish from the page.
void owner_section_frame(std::string_view, const std::function<void()>& body) { body(); }
void ConfigUi::show_owner_home() {}
void ConfigUi::show_owner_advanced(const TestClockAccess&) {}
void ConfigUi::show_advanced_backup() {}
void ConfigUi::show_advanced_testing(const TestClockAccess&) {}
// pages
void ConfigUi::show_onboarding_window(std::optional<config::AppConfig>&) {}
// The string is taken by reference and left alone, so a caller's stored time survives the call
// unchanged.
void edit_clock_time(std::string_view, std::string&) {}
void edit_service_rules(std::vector<config::ServiceRule>&) {}
void manual_content_editor(std::string_view, std::string&) {}
void ConfigUi::show_owner_schedule() {}
void ConfigUi::show_owner_shiurim() {}
void ConfigUi::show_owner_weekly_content() {}
void ConfigUi::show_owner_appearance() {}
void ConfigUi::show_owner_location() {}
// donations
void ConfigUi::begin_qr_import(config::PaymentMethod, std::string_view) {}
void ConfigUi::show_owner_donations() {}
void ConfigUi::show_advanced_branding() {}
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

}  // namespace korvane::app
// clang-format on
