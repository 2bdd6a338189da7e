#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/config_ui.h"
#include "app/zip_lookup.h"
#include "config/schedule_sections.h"

// The edits of the simple owner pages apart from their drawing: each is what one widget or
// button does to the working copy, so it can be checked without driving the widgets.
namespace korvane::app {

// A stored "HH:MM" time as the clock-time field shows it.
struct ClockTimeView {
    int hour = 12;  // 1..12; midnight and noon both read 12
    int minute = 0;
    bool afternoon = false;  // from 12:00 on
    bool operator==(const ClockTimeView&) const = default;
};
// Nothing when the stored text does not read as a 24-hour time.
std::optional<ClockTimeView> clock_time_view(std::string_view stored);
// The 24-hour "HH:MM" text of a view.
std::string clock_time_text(const ClockTimeView& view);

// A day button: a selected day goes (every occurrence), an unselected one joins at the end.
void toggle_day(std::vector<config::ScheduleDay>& days, config::ScheduleDay day);

// The list actions that rows request while a list is drawn, carried out after its last row, so
// a list never changes while it is being drawn.
struct ListAction {
    std::optional<std::size_t> remove;
    std::optional<std::pair<std::size_t, std::size_t>> swap;
};
template <typename T>
void apply_list_action(std::vector<T>& list, const ListAction& action) {
    if (action.swap) {
        const auto [a, b] = *action.swap;
        if (a < list.size() && b < list.size()) std::swap(list[a], list[b]);
        return;  // a swap wins over a removal in the same frame
    }
    if (action.remove && *action.remove < list.size())
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*action.remove));
}

// The new class of "+ Add shiur".
config::ClassItem new_class_item();

// A mispalelim box's rows: its entry split at every line feed, and joined back. Joining the
// split of any text gives that text again.
std::vector<std::string> split_rows(std::string_view entry);
std::string join_rows(const std::vector<std::string>& rows);
// The Weekly content page holds the boxes' list at exactly two entries; true when that changed it.
bool hold_two_entries(std::vector<std::string>& entries);

// "Find location": checks the typed ZIP and starts its lookup through `start`.
using ZipLookupStarter = std::function<OneshotReceiver<Result<ZipLookupResult>>(std::string zip)>;
void request_zip_lookup(ConfigUi& ui, const ZipLookupStarter& start);
// The lookup against the service at `base` (the built-in one unless a test points elsewhere).
ZipLookupStarter default_zip_lookup(std::string base);

// An optional image path: absent stays absent for the field, and an empty text is never stored.
void settle_image_field(std::optional<std::string>& field);

// A file chosen for the row `row`: stored in `field` when its name is UTF-8, else refused with the
// message in `refusal`. Any earlier refusal is forgotten either way.
void take_chosen_path(std::string chosen, std::optional<std::string>& field, std::string_view row,
                      std::optional<PathRefusal>& refusal);
void take_chosen_path(std::string chosen, std::string& field, std::string_view row,
                      std::optional<PathRefusal>& refusal);
// The refusal's message under the row it belongs to.
void show_path_refusal(std::string_view row, const std::optional<PathRefusal>& refusal);

// The native "Choose image" dialog; nothing when cancelled.
using ImagePicker = std::function<std::optional<std::string>()>;
ImagePicker default_image_picker();

// The page bodies with their outside services passed in.
void draw_location_page(ConfigUi& ui, const ZipLookupStarter& start);
void draw_appearance_page(ConfigUi& ui, const ImagePicker& pick);

// Guided setup navigation and its finish.
void onboarding_back(ConfigUi& ui);
void onboarding_next(ConfigUi& ui);
void onboarding_later(ConfigUi& ui);
// FINISH, as SAVE & APPLY: a file changed since the window opened is not written over unless the
// owner keeps their copy (`over_a_changed_file`).
void finish_onboarding(ConfigUi& ui, std::optional<config::AppConfig>& pending, bool over_a_changed_file = false);
// The review grid's rows: label and value.
std::vector<std::pair<std::string, std::string>> installation_summary(const config::AppConfig& config);
std::string_view theme_label(config::ThemePreset theme);

}  // namespace korvane::app
