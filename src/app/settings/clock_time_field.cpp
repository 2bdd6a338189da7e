#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings/kit.h"
#include "app/settings/kit_internal.h"
#include "app/settings/page_edits.h"
#include "config/clock_time.h"

namespace korvane::app {

std::optional<ClockTimeView> clock_time_view(std::string_view stored) {
    const auto time = config::parse_clock_time(stored);
    if (!time) return std::nullopt;
    const int s = static_cast<int>(time->since_midnight().count()) * 60;
    const int hour = (s / 3600) % 12;
    return ClockTimeView{hour == 0 ? 12 : hour, (s / 60) % 60, s >= 43200};
}

std::string clock_time_text(const ClockTimeView& view) {
    const int hour = (view.afternoon ? 12 : 0) + view.hour % 12;
    std::array<char, 8> out{};
    std::snprintf(out.data(), out.size(), "%02d:%02d", hour, view.minute);
    return out.data();
}

namespace kit {

namespace {

// The raw field being typed into: it stays a text field until the owner leaves it, as "7:3" on
// the way to "7:30" already reads as a time.
ImGuiID& raw_field_in_edit() {
    return detail::state().raw_time_field;
}

// Digits only, and at most two of them (the buffer holds two).
int minute_digit_filter(ImGuiInputTextCallbackData* data) {
    return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
}

// The minute as two typed digits; a number above 59 is 59.
void minute_box(int& minute, std::string_view key) {
    std::array<char, 3> digits{};
    std::snprintf(digits.data(), digits.size(), "%02d", std::clamp(minute, 0, 59));
    DarkTextScope dark;
    ImGui::SetNextItemWidth(40);
    if (ImGui::InputText("##minute", digits.data(), digits.size(),
                         ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_AutoSelectAll,
                         minute_digit_filter) &&
        digits[0] != 0)
        minute = std::min(std::atoi(digits.data()), 59);
    report_seen("minute", WidgetKind::number, key);
    outline_if_flagged(key);
}

}  // namespace

void clock_time(std::string_view id, std::string& time_text, std::string_view key) {
    static const std::vector<std::string> kHours{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    static const std::vector<std::string> kHalves{"AM", "PM"};
    ImGui::PushID(id.data(), id.data() + id.size());
    const std::optional<ClockTimeView> shown = clock_time_view(time_text);
    const ImGuiID raw_id = ImGui::GetID("##raw");
    const bool editing_raw = raw_field_in_edit() == raw_id;
    if (!shown || editing_raw) {
        // The owner corrects the raw text; the three widgets return once it reads as a time and
        // the field is left.
        text_field("raw", time_text, {.width = 95, .hint = "8:15 AM", .key = key, .dark = true});
        if (ImGui::IsItemActive())
            raw_field_in_edit() = raw_id;
        else if (editing_raw)
            raw_field_in_edit() = 0;
        if (!clock_time_view(time_text)) {
            ImGui::SameLine();
            label("Use HH:MM until corrected", kErrorRed);
        }
        ImGui::PopID();
        return;
    }
    ClockTimeView view = *shown;
    // All twelve hours at once, without scrolling the list.
    if (auto hour = choose_index("hour", kHours[static_cast<std::size_t>(view.hour - 1)], kHours,
                                 static_cast<std::size_t>(view.hour - 1),
                                 {.width = 50, .key = key, .dark = true, .tall_list = true}))
        view.hour = static_cast<int>(*hour) + 1;
    ImGui::SameLine();
    label(":", kLight);
    ImGui::SameLine();
    minute_box(view.minute, key);
    ImGui::SameLine();
    if (auto half = choose_index("ampm", kHalves[view.afternoon ? 1 : 0], kHalves, view.afternoon ? 1 : 0,
                                 {.width = 55, .key = key, .dark = true}))
        view.afternoon = *half == 1;
    // An untouched field keeps the stored text exactly, canonical or not.
    if (view != *shown) time_text = clock_time_text(view);
    ImGui::PopID();
}

}  // namespace kit
}  // namespace korvane::app
