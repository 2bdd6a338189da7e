#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/page_widgets.h"

namespace korvane::app {

namespace {

using config::ScheduleAnchor;
using config::ScheduleDay;
using config::ScheduleRounding;
using config::ServiceKind;
using pages::Choice;

constexpr std::array<Choice<ServiceKind>, 3> kServices{{
    {ServiceKind::shacharis, "Shacharis"},
    {ServiceKind::mincha, "Mincha"},
    {ServiceKind::maariv, "Maariv"},
}};
constexpr std::array<Choice<ScheduleAnchor>, 5> kAnchors{{
    {ScheduleAnchor::sunrise, "Sunrise"},
    {ScheduleAnchor::chatzos, "Chatzos"},
    {ScheduleAnchor::mincha_gedolah, "Mincha Gedolah"},
    {ScheduleAnchor::sunset, "Sunset"},
    {ScheduleAnchor::tzeis, "Tzeis"},
}};
constexpr std::array<Choice<ScheduleRounding>, 4> kRoundings{{
    {ScheduleRounding::none, "Exact"},
    {ScheduleRounding::nearest, "Nearest"},
    {ScheduleRounding::up, "Round up"},
    {ScheduleRounding::down, "Round down"},
}};
constexpr std::array<Choice<ScheduleDay>, 7> kDays{{
    {ScheduleDay::sunday, "Sun"},
    {ScheduleDay::monday, "Mon"},
    {ScheduleDay::tuesday, "Tue"},
    {ScheduleDay::wednesday, "Wed"},
    {ScheduleDay::thursday, "Thu"},
    {ScheduleDay::friday, "Fri"},
    {ScheduleDay::saturday, "Sat"},
}};

// A labelled widget continuing a wrapping row.
void row_label(std::string_view text, float widget_width) {
    pages::same_line_if_fits(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
    pages::label(text);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(widget_width);
}

// The group frame: 6 points inside, the style's outline, no fill.
template <typename Body>
void group_frame(Body&& body) {
    constexpr float pad = 6;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(start.x + pad, start.y + pad));
    ImGui::BeginGroup();
    ImGui::PushItemWidth(std::max(width - 2 * pad, 1.0f));
    body();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    const ImVec2 inner = ImGui::GetItemRectMax();
    const ImVec2 end(std::max(inner.x + pad, start.x + width), inner.y + pad);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::GetWindowDrawList()->AddRect(start, end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0,
                                        std::max(style.FrameBorderSize, 1.0f));
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));
}

}  // namespace

void toggle_day(std::vector<ScheduleDay>& days, ScheduleDay day) {
    if (std::ranges::find(days, day) != days.end())
        std::erase(days, day);
    else
        days.push_back(day);
}

void edit_service_rules(std::vector<config::ServiceRule>& rules) {
    using namespace pages;
    // The editor sits on the window's own light fill and its widgets on the light widget fill:
    // all its text is dark.
    DarkTextScope dark;
    // The toolkit's heading: strong text over a rule.
    strong_label("Automatic schedule rules", kDark);
    ImGui::Separator();
    wrapped_label("Calculated times are merged with fixed times. Empty weekday selection means every day.");

    ListAction action;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        config::ServiceRule& rule = rules[i];
        ImGui::PushID("service_rule");
        ImGui::PushID(static_cast<int>(i));
        group_frame([&] {
            ImGui::Checkbox("##enabled", &rule.enabled);
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            strong_label("Rule " + std::to_string(i + 1), kDark);
            ImGui::SameLine();
            if (ImGui::Button("Remove")) action.remove = i;

            ImGui::AlignTextToFramePadding();
            label("Service:");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(120);
            choice_combo<ServiceKind>("##service", rule.service, kServices);
            row_label("Anchor:", 150);
            choice_combo<ScheduleAnchor>("##anchor", rule.anchor, kAnchors);
            row_label("Offset:", 110);
            const std::string key = "services.rules[" + std::to_string(i) + "]";
            drag_value<std::int64_t>("offset", rule.offset_minutes, -720, 720, 0.25f, "%lld min",
                                     key + ".offset_minutes");

            ImGui::AlignTextToFramePadding();
            label("Rounding:");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(130);
            choice_combo<ScheduleRounding>("##rounding", rule.rounding, kRoundings);
            if (rule.rounding != ScheduleRounding::none) {
                same_line_if_fits(100);
                ImGui::SetNextItemWidth(100);
                drag_value<std::uint32_t>("rounding_minutes", rule.rounding_minutes, 1, 60, 0.25f, "%u min",
                                          key + ".rounding_minutes");
            }

            ImGui::AlignTextToFramePadding();
            label("Days:");
            for (const Choice<ScheduleDay>& day : kDays) {
                const std::string text(day.label);
                same_line_if_fits(button_width(text));
                const bool selected = std::ranges::find(rule.days, day.value) != rule.days.end();
                if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_Header));
                if (ImGui::Button(text.c_str())) toggle_day(rule.days, day.value);
                if (selected) ImGui::PopStyleColor();
            }
            same_line_if_fits(button_width("Every day"));
            if (ImGui::Button("Every day")) rule.days.clear();
        });
        gap(6);
        ImGui::PopID();
        ImGui::PopID();
    }
    apply_list_action(rules, action);
    if (ImGui::Button("Add automatic rule")) rules.push_back(config::ServiceRule{});
}

}  // namespace korvane::app
