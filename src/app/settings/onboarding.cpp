/*
 * Draws the guided setup and carries out its buttons. One frame runs from begin_state_frame to
 * end_state_frame: the masthead, the strip of steps, the body of the current step, any error, then
 * the button bar. The steps run from 0 to 4 in ui.onboarding_step; the middle three reuse the
 * Owner Center's pages, so setup and later editing change the same working copy. The buttons move
 * that counter, close the window, or validate the copy and hand it to the caller through
 * `pending`. Nothing here writes the configuration file itself.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_actions.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "config/document_forms.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {

namespace {

using namespace kit;

using kit::kOutlineGrey;
using kit::kWidgetFill;
constexpr std::uint32_t kButtonFill = kit::kWidgetOutline;
constexpr std::uint32_t kReadyGreen = kit::kGreen;  // on the dark card

constexpr std::array<std::string_view, 4> kPrepared{
    "Hebrew and civil dates, parsha, holidays, Rosh Chodesh, and seasonal tefillah text",
    "Location-aware zmanim, candle lighting, Shabbos ending, and weather",
    "Daily Tehillim, Tanya, Rambam, Sefer Hamitzvot, Hayom Yom, and Jewish history",
    "A full-screen board designed for an unattended display",
};

constexpr std::array<std::pair<config::ThemePreset, std::string_view>, 6> kThemeNames{{
    {config::ThemePreset::heritage, "Heritage"},
    {config::ThemePreset::classic_dark, "Classic dark"},
    {config::ThemePreset::steel_blue, "Steel blue"},
    {config::ThemePreset::forest, "Forest"},
    {config::ThemePreset::high_contrast, "High contrast"},
    {config::ThemePreset::paper_light, "Paper light"},
}};

// `current` counts from zero while the strip counts from one: with `current` 1, the label starting
// with "2" is gold and the others are light.
void step_strip(std::uint8_t current) {
    const float w = ImGui::GetContentRegionAvail().x;
    // The 18 is the 8-point padding on both sides plus 2 more. A width of 700 leaves 682 for the
    // row; below 138 the floor of 120 takes over, so the row never gets a negative width.
    const float inner = std::max(w - 18, 120.0f);
    framed(
        {.fill = kDark, .outline = kOutlineGrey, .padding = {8, 6}, .min_content_width = inner, .name = "step_strip"},
        [&] {
            // The first label starts the row; each later item follows while it fits.
            kit::WrapRow row(inner);
            const kit::TextLook slash{.colour = kWidgetFill};
            for (std::size_t s = 0; s < onboarding_step_labels.size(); ++s) {
                const std::string text = std::to_string(s + 1) + "  " + std::string(onboarding_step_labels[s]);
                if (s > 0) {
                    // Each item is measured with the same look it is drawn with. A different look
                    // here would make the row wrap at the wrong place.
                    row.next(kit::text_size("/", slash).x);
                    kit::text("/", slash);
                }
                const kit::TextLook look{.strong = true, .colour = s == current ? kGold : kLight};
                row.next(kit::text_size(text, look).x);
                kit::text(text, look);
            }
        });
}

void welcome_step() {
    owner_page_heading("Set up your shul board",
                       "This guided setup configures the essentials. You can change every option later in the Owner "
                       "Center.");
    kit::section_card("What Korvane prepares automatically", [] {
        for (std::size_t i = 0; i < kPrepared.size(); ++i) {
            // Room for two digits and the terminating zero, with one byte spare: i = 0 gives "01".
            // Past 999 snprintf would cut the number short, not overrun the array.
            std::array<char, 4> number{};
            std::snprintf(number.data(), number.size(), "%02zu", i + 1);
            strong_label(number.data(), kGold);
            // data() is passed as a C string, which works because the entries of kPrepared are
            // whole string literals. A view into part of a longer string would be measured past
            // its end.
            same_line_if_fits(ImGui::CalcTextSize(kPrepared[i].data()).x);
            wrapped_label(kPrepared[i]);
        }
    });
    kit::section_card("Before you begin", [] {
        label("Have your shul's ZIP code and regular weekday tefillah times available.");
        label("Setup usually takes about two minutes and can be completed with touch, mouse, or keyboard.");
    });
}

void finish_step(const ConfigUi& ui) {
    owner_page_heading("Review your board", "Confirm these essentials, then save and start the display.");
    kit::section_card("Installation summary", [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(12, 4.5f));
        if (ImGui::BeginTable("##summary", 2, ImGuiTableFlags_SizingFixedFit)) {
            const auto row = [](std::string_view name, std::string_view value) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                strong_label(name, kGold);
                ImGui::TableNextColumn();
                label(value);
            };
            // The name "Location" ties these rows to installation_summary. If that label is
            // changed in only one of the two places, the rows of the place vanish from the review
            // without any error.
            for (const auto& [name, value] : installation_summary(ui.working_config)) {
                row(name, value);
                // Where the times are computed, under the place's name: a wrong zone shows here.
                if (name == "Location")
                    for (const auto& [place_name, place_value] : ui.shown_state.place) row(place_name, place_value);
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    });
    kit::section_card("Ready check", [&] {
        // These are the issues held in the shown state, the same list that switches the finish
        // button on or off, so the text and the button agree.
        const std::vector<std::string>& issues = ui.shown_state.issues;
        if (!issues.empty()) {
            label("Please correct " + std::to_string(issues.size()) + " item(s) before finishing:", kErrorRed);
            for (const std::string& issue : issues) wrapped_label("\u2022 " + issue);
        } else {
            strong_label("READY TO START", kReadyGreen);
            label("Your configuration is valid. Select Finish & Start Display below.");
        }
    });
    kit::DarkTextScope dark;  // on the window's own light fill
    small_label("To reopen settings later, select the gold MENU button and then SETTINGS.");
}

// The step body in a scroll area `height` high whatever the step holds, so the button bar under
// it stays in place from step to step. True when the step is shown anew and has no field to take
// the keyboard's focus.
bool step_body(ConfigUi& ui, float height) {
    // The storage and the key are taken before BeginChild, so they belong to the outer window and
    // one value serves all the steps.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // Each step, and the window each time it opens, starts at the top, with the focus on its
    // first field.
    const ImGuiID shown_key = ImGui::GetID("##step_shown");
    // The stored value is the step last drawn. NEXT on step 1 leaves 1 stored and moves the
    // counter to 2, so the next frame sees a difference and starts at the top. The default of -1
    // matches no step, so the first showing counts as new.
    if (ImGui::IsWindowAppearing() || storage->GetInt(shown_key, -1) != ui.onboarding_step) {
        // This acts on the next window begun, so it has to come before BeginChild.
        ImGui::SetNextWindowScroll(ImVec2(0, 0));
        ask_focus();
    }
    storage->SetInt(shown_key, ui.onboarding_step);
    // Pushed before BeginChild because the child's background is drawn there; the clear colour
    // lets the outer window's fill show through.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##onboarding_step", ImVec2(0, height), false,
                      ImGuiWindowFlags_NavFlattened);  // the arrow keys reach the buttons below it
    // The last step has no number of its own here: 4, like anything else outside 0 to 3, shows the
    // review.
    switch (ui.onboarding_step) {
        case 0: welcome_step(); break;
        case 1: ui.show_owner_location(); break;
        case 2: ui.show_owner_appearance(); break;
        case 3: ui.show_owner_schedule(); break;
        default: finish_step(ui); break;
    }
    // ImGui wants EndChild after every BeginChild, whatever that returned, so the result is not
    // tested.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    return end_focus_ask();
}

// `focus_forward`: the button that moves on takes the keyboard's focus.
void navigation_bar(ConfigUi& ui, std::optional<config::AppConfig>& pending, bool focus_forward) {
    const ButtonColours back{.label = kLight, .fill = kButtonFill, .min_size = {90, 36}, .strong = true};
    const ButtonColours next{.label = kDark, .fill = kGold, .outline = kLight, .min_size = {140, 36}, .strong = true};
    ButtonColours finish = next;
    finish.min_size = {210, 36};
    const ButtonColours later{.label = kLight, .fill = kButtonFill};

    const float w = ImGui::GetContentRegionAvail().x;
    // 22 is the 10-point padding on both sides plus 2 more: a width of 800 gives the buttons 778.
    framed({.fill = kDark, .outline = kGold, .padding = {10, 7}, .min_content_width = std::max(w - 22, 120.0f)}, [&] {
        bool first = true;
        const auto place = [&](std::string_view text, const ButtonColours& look) {
            // A button is as wide as the larger of its text and its minimum, so the test uses the
            // larger too. BACK takes at least 90 points even if its text needs less. The first
            // button has no row to join and skips the test.
            if (!first) same_line_if_fits(std::max(button_width(text), look.min_size.x));
            first = false;
        };
        if (ui.onboarding_step > 0) {
            place("BACK", back);
            if (coloured_button("BACK", back)) onboarding_back(ui);
        }
        // Read again after BACK, so a step moved back to the welcome already offers BEGIN SETUP.
        if (ui.onboarding_step == 0) {
            place("BEGIN SETUP", next);
            const bool pressed = coloured_button("BEGIN SETUP", next);
            if (focus_forward) focus_last_item();
            if (pressed) onboarding_next(ui);
        } else if (ui.onboarding_step < 4) {
            place("NEXT", next);
            const bool pressed = coloured_button("NEXT", next);
            if (focus_forward) focus_last_item();
            if (pressed) onboarding_next(ui);
        } else {
            place("FINISH & START DISPLAY", finish);
            const bool pressed = coloured_button("FINISH & START DISPLAY", finish, ui.shown_state.issues.empty());
            if (focus_forward) focus_last_item();
            if (pressed) finish_onboarding(ui, pending);
        }
        // finish_onboarding may have set this flag just above, so the two choices can appear in
        // the same frame as the press that found the changed file. Moving between steps does not
        // clear it.
        if (ui.file_changed_under_window) {
            place("RELOAD FROM FILE", later);
            if (coloured_button("RELOAD FROM FILE", later)) reload_from_file(ui);
            place("KEEP MY COPY", later);
            if (coloured_button("KEEP MY COPY", later)) finish_onboarding(ui, pending, true);
        }
        place("SET UP LATER", later);
        const bool close = coloured_button("SET UP LATER", later);
        hover_tip("Close for now; setup will return next time");
        if (close) onboarding_later(ui);
    });
}

}  // namespace

std::string_view theme_label(config::ThemePreset theme) {
    for (const auto& [value, name] : kThemeNames)
        if (value == theme) return name;
    // A preset without a row in kThemeNames is shown as Heritage, so a new preset needs a row
    // there to get its own name.
    return kThemeNames.front().second;
}

// Two, one and one services give "2 Shacharis, 1 Mincha, 1 Maariv"; empty lists are counted as 0,
// not left out. Any language other than English reads as Hebrew.
std::vector<std::pair<std::string, std::string>> installation_summary(const config::AppConfig& config) {
    const config::ServicesConfig& services = config.services;
    return {
        {"Location", config.location.name},
        {"Calendar", config.location.israel ? "Israel" : "Diaspora"},
        {"Language", config.ui.language == config::DisplayLanguage::english ? "English" : "Hebrew"},
        {"Theme", std::string(theme_label(config.ui.theme))},
        {"Tefillos", std::to_string(services.shacharis.size()) + " Shacharis, " +
                         std::to_string(services.mincha.size()) + " Mincha, " + std::to_string(services.maariv.size()) +
                         " Maariv"},
        {"Weather", config.weather.enabled ? "Enabled" : "Disabled"},
    };
}

// Stays at 0 when already there. The error goes either way, but the working copy keeps what was
// typed on the step being left.
void onboarding_back(ConfigUi& ui) {
    if (ui.onboarding_step > 0) --ui.onboarding_step;
    ui.error_text.reset();
}

// Stops at 4, the review. Issues do not hold the owner on a step; they are only enforced when
// finishing.
void onboarding_next(ConfigUi& ui) {
    if (ui.onboarding_step < 4) ++ui.onboarding_step;
    ui.error_text.reset();
}

// Neither `pending` nor onboarding_completed is touched, so putting the setup off is not taken as
// finishing it.
void onboarding_later(ConfigUi& ui) {
    ui.error_text.reset();
    // From the Home page the owner goes back to where the setup was opened from.
    if (ui.onboarding_from_home) {
        ui.show_onboarding = ui.onboarding_from_home = false;
        return;
    }
    ui.open = false;
}

// A true `over_a_changed_file` skips only the comparison with the file; the validation below holds
// for both ways in. Each refusal returns before `pending` is set, so the caller gets a whole valid
// document or nothing.
void finish_onboarding(ConfigUi& ui, std::optional<config::AppConfig>& pending, bool over_a_changed_file) {
    // An administrator's edit of the file made while the setup showed would be lost unseen.
    if (!over_a_changed_file && configuration_file_bytes(ui.config_path) != ui.file_at_open) {
        ui.file_changed_under_window = true;
        ui.error_text = std::string(kFileChangedUnderWindow);
        return;
    }
    config::AppConfig& config = ui.working_config;
    // The zone is typed into a text beside the document, so it must be copied in before the
    // validation; otherwise a zone could be saved that was never checked.
    config.timezone = timezone_from_text(ui.timezone_text);
    // The button is off while there are issues; a press in the frame of an edit meets them here.
    if (!ui.problems_of(config).empty()) {
        // The zone may just have changed the document, so the change is noted even though nothing
        // is saved.
        ui.note_change();
        return;
    }
    // Set only after the last refusal, and before the two copies below, so the document handed on
    // and the baseline both say that setup is done.
    config.onboarding_completed = true;
    pending = config;
    // The baseline moves to the document just handed on, so the finished setup does not count as
    // an unsaved change and reset_changes would return to it.
    ui.baseline_toml = config::document_to_toml(config, config::TomlLayout::compact);
    ui.note_change();
    ui.open = false;
    ui.reload_rx.reset();  // the owner chose this copy over the file
    ui.file_changed_under_window = false;
    ui.error_text.reset();
}

void ConfigUi::show_onboarding_window(std::optional<config::AppConfig>& pending) {
    OwnerPaletteScope palette;
    begin_state_frame();
    // Its steps count apart from the Owner Center's pages.
    kit::set_flagged_fields(shown_state.flagged, 100 + onboarding_step);
    owner_masthead();
    const float height = ImGui::GetWindowHeight();
    step_strip(onboarding_step);
    gap(8);
    // Leaves 300 points for everything around the body: a window 900 high gives it 600, and from
    // 460 down it stays at 160.
    const bool focus_forward = step_body(*this, std::max(height - 300, 160.0f));
    if (error_text) {
        gap(6);
        owner_message_box(*error_text, ImGui::GetContentRegionAvail().x);
    }
    gap(8);
    navigation_bar(*this, pending, focus_forward);
    // Read after the navigation bar, so the frame's edits cover its buttons as well as the step's
    // fields.
    const kit::FrameEdits edits = kit::frame_edits();
    end_state_frame(edits.value_edited, edits.button_pressed);
}

}  // namespace korvane::app
