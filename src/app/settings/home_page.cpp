/*
 * Draws the landing page of the settings window: cards that lead to the other owner pages or the
 * guided setup, and a short summary of the board. The counts and values come from the working
 * configuration, so unsaved edits already show here. A pressed card only records where to go, and
 * the page or setup state changes after all the cards are drawn. The text builders for the
 * tefillah counts and the payment panel draw nothing themselves.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_actions.h"
#include "app/settings/owner_look.h"

namespace korvane::app {

namespace {

struct ReplacedPanelName {
    config::PaymentReplacePanel panel;
    std::string_view name;
};
// payment_panel_summary looks a panel up here and relies on finding it, so a panel added to the
// enum needs a row in this table.
constexpr std::array<ReplacedPanelName, 6> replaced_panel_names{{
    {config::PaymentReplacePanel::jewish_history, "Jewish History"},
    {config::PaymentReplacePanel::hayom_yom_hebrew, "Hayom Yom (Hebrew)"},
    {config::PaymentReplacePanel::hayom_yom_english, "Hayom Yom (English)"},
    {config::PaymentReplacePanel::tehillim, "Tehillim"},
    {config::PaymentReplacePanel::daily_study, "Daily Study"},
    {config::PaymentReplacePanel::mispalelim, "Yahrzeits"},
}};

std::string_view enabled_text(bool enabled) {
    return enabled ? "Enabled" : "Disabled";
}

// Works only between BeginTable and EndTable of a two-column table: the first TableNextColumn
// enters the left cell of the new row, the second the right one.
void summary_row(std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // Strong labels take gold: the palette's strong colour is the card body's own fill.
    kit::text(label, {.strong = true, .colour = kit::kGold});
    ImGui::TableNextColumn();
    kit::label(value);
}

}  // namespace

// An empty list still shows, as 0: two Shacharis times and one Maariv time give "2 Shacharis  |  0
// Mincha  |  1 Maariv".
std::string tefillah_count_line(const config::AppConfig& config) {
    const config::ServicesConfig& services = config.services;
    return std::to_string(services.shacharis.size()) + " Shacharis  |  " + std::to_string(services.mincha.size()) +
           " Mincha  |  " + std::to_string(services.maariv.size()) + " Maariv";
}

std::string payment_panel_summary(const config::PaymentsConfig& payments) {
    if (!payments.enabled) return "Disabled";
    // Searches by the `panel` member through the projection; with tehillim chosen the result is
    // "Enabled, replacing Tehillim".
    const auto* entry = std::ranges::find(replaced_panel_names, payments.replace, &ReplacedPanelName::panel);
    return "Enabled, replacing " + std::string(entry->name);
}

void ConfigUi::show_owner_home() {
    const config::AppConfig& config = working_config;
    owner_page_heading("What would you like to update?",
                       "Choose a common task. Changes are not displayed until you select Save changes.");

    std::optional<OwnerPage> go;
    bool guided = false;
    kit::section_card("Routine updates", [&] {
        if (kit::action_card("Tefillah times", tefillah_count_line(config))) go = OwnerPage::tefillos;
        if (kit::action_card("Shiurim", std::to_string(config.classes.items.size()) + " scheduled classes"))
            go = OwnerPage::shiurim;
        if (kit::action_card("Weekly names & notices", "Update yahrzeits, announcements, and ticker text"))
            go = OwnerPage::weekly_content;
    });
    kit::section_card("Board setup", [&] {
        if (kit::action_card("Guided setup", "Walk through location, appearance, and tefillah times")) guided = true;
        if (kit::action_card("Donation QR codes", config.payments.enabled
                                                      ? "Enabled - manage payment links and QR codes"
                                                      : "Add Cash App, Venmo, PayPal, Zelle, or another "
                                                        "payment link"))
            go = OwnerPage::donations;
        if (kit::action_card("Look of the board", "Theme, font, language, logo, and scrolling"))
            go = OwnerPage::appearance;
        if (kit::action_card("Location & weather", config.location.name)) go = OwnerPage::location;
        // An empty board token is what counts as unpaired here; no connection is tested.
        if (kit::action_card("Remote management", config.remote_management.board_token.empty()
                                                      ? "Pair an owner's phone or computer"
                                                      : "Paired - manage connection and device name"))
            go = OwnerPage::remote;
        if (kit::action_card("System setup", "Datasets, alerts, live streams, and testing")) go = OwnerPage::advanced;
    });
    kit::section_card("Board summary", [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(12, 4));
        // The padding is pushed before this branch and popped after it, so the style stack stays
        // balanced even when BeginTable returns false.
        if (ImGui::BeginTable("##board_summary", 2, ImGuiTableFlags_SizingFixedFit)) {
            summary_row("Location", config.location.name);
            // Any language other than Hebrew reads as English here.
            summary_row("Language", config.ui.language == config::DisplayLanguage::hebrew ? "Hebrew" : "English");
            summary_row("Weather", enabled_text(config.weather.enabled));
            summary_row("Live panel", enabled_text(config.experimental.web_embed_enabled));
            summary_row("Payment panel", payment_panel_summary(config.payments));
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    });

    // A changed page or window shows from the next frame.
    if (go) owner_page = *go;
    // Starts the guided setup at step 0 with the error text cleared, so neither an old position
    // nor an old message carries over into the new run.
    if (guided) {
        show_onboarding = true;
        onboarding_from_home = true;
        onboarding_step = 0;
        error_text.reset();
    }
}

}  // namespace korvane::app
