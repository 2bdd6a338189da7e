/*
 * Draws the editor for the rules that compute service times from the sun. Each rule gets a framed
 * block whose widgets write directly into it, with the tables below supplying the choices and
 * their order on screen. Removal is noted while the blocks are drawn and carried out after the
 * loop, followed by adding a rule, so the list keeps its size and its place in memory while
 * references into it are in use.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"

namespace korvane::app {

namespace {

using config::ScheduleAnchor;
using config::ScheduleDay;
using config::ScheduleRounding;
using config::ServiceKind;
using kit::Choice;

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
// The order of the day buttons. It does not order a rule's own day list, which follows the
// presses.
constexpr std::array<Choice<ScheduleDay>, 7> kDays{{
    {ScheduleDay::sunday, "Sun"},
    {ScheduleDay::monday, "Mon"},
    {ScheduleDay::tuesday, "Tue"},
    {ScheduleDay::wednesday, "Wed"},
    {ScheduleDay::thursday, "Thu"},
    {ScheduleDay::friday, "Fri"},
    {ScheduleDay::saturday, "Sat"},
}};

// A label continuing a wrapping row, for a widget `widget_width` wide.
void row_label(std::string_view text, float widget_width) {
    // Only the label is measured, so it may move to a new row; the widget then stays beside it.
    // The end pointer is passed because a string view need not end in a null.
    kit::same_line_if_fits(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
    kit::label(text);
    ImGui::SameLine();
    // Holds for the next widget only, so the field must be drawn straight after this call.
    ImGui::SetNextItemWidth(widget_width);
}

}  // namespace

// Adding appends: pressing Tue and then Mon on an empty list stores Tue, Mon. Removing erases
// every copy of the day, so a repeated entry goes with one press. Removing the last day leaves the
// list empty, which stands for every day.
void toggle_day(std::vector<ScheduleDay>& days, ScheduleDay day) {
    if (std::ranges::find(days, day) != days.end())
        std::erase(days, day);
    else
        days.push_back(day);
}

void edit_service_rules(std::vector<config::ServiceRule>& rules) {
    using namespace kit;
    // The editor sits on the window's own light fill and its widgets on the light widget fill:
    // all its text is dark.
    kit::DarkTextScope dark;
    // The toolkit's heading: strong text over a rule.
    strong_label("Automatic schedule rules", kDark);
    ImGui::Separator();
    wrapped_label("Calculated times are merged with fixed times. Empty weekday selection means every day.");

    // Filled by the Remove buttons and used only after the loop.
    ListAction action;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        config::ServiceRule& rule = rules[i];
        ImGui::PushID("service_rule");
        // The index keeps equal widget names in different rules apart. Both pushes are popped at
        // the end of the pass.
        ImGui::PushID(static_cast<int>(i));
        {
            // The inner braces end the group, and with it the frame, before the gap to the next
            // rule is added.
            FramedGroup group(6, /*fill_width=*/true);
            using config::ServiceRule;
            // The "##" hides the text and still gives the box an ID; the rule's heading serves as
            // its label.
            check("##enabled", rule, &ServiceRule::enabled);
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            strong_label("Rule " + std::to_string(i + 1), kDark);
            ImGui::SameLine();
            if (button("Remove")) action.remove = i;

            ImGui::AlignTextToFramePadding();
            label("Service:");
            ImGui::SameLine();
            choice<ServiceKind>("service", rule, &ServiceRule::service, kServices, {.width = 120});
            row_label("Anchor:", 150);
            choice<ScheduleAnchor>("anchor", rule, &ServiceRule::anchor, kAnchors);
            row_label("Offset:", 110);
            number("offset", rule, &ServiceRule::offset_minutes, {.format = "%lld min"});

            ImGui::AlignTextToFramePadding();
            label("Rounding:");
            ImGui::SameLine();
            choice<ScheduleRounding>("rounding", rule, &ServiceRule::rounding, kRoundings, {.width = 130});
            // Exact times have no step to choose. Hiding the field leaves the stored minutes
            // alone, so they return when rounding is switched on again.
            if (rule.rounding != ScheduleRounding::none) {
                same_line_if_fits(100);
                number("rounding_minutes", rule, &ServiceRule::rounding_minutes, {.width = 100, .format = "%u min"});
            }

            ImGui::AlignTextToFramePadding();
            label("Days:");
            for (const Choice<ScheduleDay>& day : kDays) {
                const std::string text(day.label);
                same_line_if_fits(button_width(text));
                // Taken once, before the button can change the list. Testing again for the pop
                // would give the opposite answer after a press and unbalance ImGui's colour stack.
                const bool selected = std::ranges::find(rule.days, day.value) != rule.days.end();
                if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_Header));
                if (button(text)) toggle_day(rule.days, day.value);
                if (selected) ImGui::PopStyleColor();
            }
            same_line_if_fits(button_width("Every day"));
            // Clearing selects no single day, so none of the day buttons is highlighted
            // afterwards.
            if (button("Every day")) rule.days.clear();
        }
        gap(6);
        ImGui::PopID();
        ImGui::PopID();
    }
    apply_list_action(rules, action);
    // Comes after the removal, whose index refers to the list as it was drawn.
    if (kit::button("Add automatic rule")) rules.push_back(config::ServiceRule{});
}

}  // namespace korvane::app
