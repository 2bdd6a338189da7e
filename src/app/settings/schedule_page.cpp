/*
 * Draws the page for the daily service times: one card for each fixed-time list, then a foldable
 * section for rules that follow the sun. A table names the list behind each card, so a single
 * function draws them all. Edits go straight into the working copy, and the document scope opened
 * at the start lets the fields find the key of the entry they edit.
 */
#include <imgui.h>

#include <array>
#include <string>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"

namespace korvane::app {

namespace {

// `list` is a pointer to member, so the table can be constant and is joined to a real
// configuration only when the page is drawn.
struct FixedTimeCard {
    const char* identity;
    std::string_view title;
    std::string_view subtitle;
    std::vector<std::string> config::ServicesConfig::*list;
    std::string_view new_time;
};

constexpr std::array<FixedTimeCard, 3> kCards{{
    {"owner_shacharis", "Shacharis", "Morning services", &config::ServicesConfig::shacharis, "08:00"},
    {"owner_mincha", "Mincha", "Afternoon services", &config::ServicesConfig::mincha, "17:00"},
    {"owner_maariv", "Maariv", "Evening services", &config::ServicesConfig::maariv, "18:00"},
}};

void fixed_time_card(const FixedTimeCard& card, std::vector<std::string>& times) {
    using namespace kit;
    // The cards repeat the same widget names, so each needs its own ID scope.
    ImGui::PushID(card.identity);
    section_card(card.title, [&] {
        small_label(card.subtitle);
        // A press is only noted during the loop; removing an entry there would shift the entries
        // still to be drawn.
        ListAction action;
        for (std::size_t i = 0; i < times.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            ImGui::AlignTextToFramePadding();
            label("Service " + std::to_string(i + 1));
            same_line_if_fits(190);
            // A plain string has no descriptor to name it, so its key is found by its place in the
            // edited document.
            clock_time("clock", times[i], key_at(times[i]));
            same_line_if_fits(button_width("Remove"));
            if (dark_button("Remove")) action.remove = i;
            ImGui::PopID();
        }
        // Applied before the add button below, while the noted index still matches the list as
        // drawn. An added time gets its row in the next frame.
        apply_list_action(times, action);
        const std::string add = "+ Add " + std::string(card.title) + " time";
        if (dark_button(add)) times.emplace_back(card.new_time);
    });
    ImGui::PopID();
}

}  // namespace

void ConfigUi::show_owner_schedule() {
    // Must stay alive until the last field is drawn, the rule editor's included.
    const kit::EditedDocument document(working_config);
    owner_page_heading("Tefillah schedule",
                       "Enter times as they appear on a clock. Automatic zman-based times can be configured below.");
    config::ServicesConfig& services = working_config.services;
    for (const FixedTimeCard& card : kCards) fixed_time_card(card, services.*card.list);

    // Open when rules exist: the fixed-time cards alone would show no Mincha for a rule-given one.
    const std::string rule_keys = kit::key_of(services, &config::ServicesConfig::rules);
    if (kit::header_section("Calculated times based on zmanim", !services.rules.empty(), {rule_keys})) {
        kit::DarkTextScope dark;  // on the window's own light fill
        kit::wrapped_label("Use these rules only when a service should move automatically with sunrise or sunset.");
        edit_service_rules(services.rules);
    }
}

}  // namespace korvane::app
