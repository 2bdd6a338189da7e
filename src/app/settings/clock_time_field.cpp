#include <imgui.h>

#include <array>
#include <cstdio>
#include <string>

#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/page_widgets.h"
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

void edit_clock_time(std::string_view id, std::string& time_text, std::string_view key) {
    using namespace pages;
    ImGui::PushID(id.data(), id.data() + id.size());
    const std::optional<ClockTimeView> shown = clock_time_view(time_text);
    if (!shown) {
        // The owner corrects the raw text; the three widgets return once it reads as a time.
        dark_input("raw", time_text, "8:15 AM", 95, key);
        ImGui::SameLine();
        coloured_label("Use HH:MM until corrected", kErrorRed);
        ImGui::PopID();
        return;
    }

    ClockTimeView view = *shown;
    {
        DarkTextScope dark;
        ImGui::SetNextItemWidth(50);
        const std::string hour = std::to_string(view.hour);
        // All twelve hours at once, without scrolling the list.
        if (ImGui::BeginCombo("##hour", hour.c_str(), ImGuiComboFlags_HeightLargest)) {
            for (int h = 1; h <= 12; ++h) {
                const std::string text = std::to_string(h);
                if (ImGui::Selectable(text.c_str(), h == view.hour)) view.hour = h;
            }
            ImGui::EndCombo();
        }
    }
    ImGui::SameLine();
    coloured_label(":", kLight);
    ImGui::SameLine();
    {
        DarkTextScope dark;
        ImGui::SetNextItemWidth(40);
        drag_value<std::int32_t>("minute", view.minute, 0, 59, 0.25f, "%02d");
    }
    ImGui::SameLine();
    {
        DarkTextScope dark;
        ImGui::SetNextItemWidth(55);
        if (ImGui::BeginCombo("##ampm", view.afternoon ? "PM" : "AM")) {
            if (ImGui::Selectable("AM", !view.afternoon)) view.afternoon = false;
            if (ImGui::Selectable("PM", view.afternoon)) view.afternoon = true;
            ImGui::EndCombo();
        }
    }
    // An untouched field keeps the stored text exactly, canonical or not.
    if (view != *shown) time_text = clock_time_text(view);
    ImGui::PopID();
}

}  // namespace korvane::app
