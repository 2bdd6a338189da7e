#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/settings/config_ui.h"
#include "app/settings/owner_actions.h"
#include "app/settings/owner_look.h"
#include "app/settings/owner_widgets.h"
#include "config/document_forms.h"

namespace korvane::app {

namespace {

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += separator;
        out += lines[i];
    }
    return out;
}

void draw_tabs(ConfigUi& ui, owner::WrapRow& row) {
    using namespace owner;
    for (const OwnerPageInfo& info : owner_pages) {
        const bool selected = info.page == ui.owner_page;
        const ButtonLook look{
            .label = {.strong = true, .colour = selected ? kDark : kLight},
            .fill = selected ? kLight : kDark,
            .outline = selected ? kOutlineGrey : kWidgetOutline,
            .min_size = {104, 32},
        };
        row.next(button_size(info.tab_label, look).x);
        if (button(info.tab_label, info.tab_label, look)) ui.owner_page = info.page;
    }
}

void draw_page(ConfigUi& ui, const TestClockAccess& clock) {
    // Every page draws its own heading and sections.
    switch (ui.owner_page) {
        case OwnerPage::home: ui.show_owner_home(); break;
        case OwnerPage::tefillos: ui.show_owner_schedule(); break;
        case OwnerPage::shiurim: ui.show_owner_shiurim(); break;
        case OwnerPage::weekly_content: ui.show_owner_weekly_content(); break;
        case OwnerPage::donations: ui.show_owner_donations(); break;
        case OwnerPage::appearance: ui.show_owner_appearance(); break;
        case OwnerPage::location: ui.show_owner_location(); break;
        case OwnerPage::remote: ui.show_owner_remote(); break;
        case OwnerPage::advanced: ui.show_owner_advanced(clock); break;
    }
}

}  // namespace

SaveState save_state(std::size_t issues, bool dirty) {
    if (issues > 0) return {std::to_string(issues) + " issue(s)", owner::kErrorRed};
    if (dirty) return {"UNSAVED", owner::kGold};
    return {"SAVED", owner::kWidgetFill};
}

void save_and_apply(ConfigUi& ui, std::optional<config::AppConfig>& pending) {
    ui.working_config.timezone = timezone_from_text(ui.timezone_text);
    const auto problems = ui.working_config.validation_errors();
    if (!problems.empty()) {
        ui.error_text = joined(problems, "\n");
        return;
    }
    if (auto saved = ui.working_config.save(ui.config_path); !saved) {
        ui.error_text = "Failed to save: " + saved.error();
        return;
    }
    pending = ui.working_config;
    ui.open = false;
    ui.error_text.reset();
}

void close_without_saving(ConfigUi& ui) {
    ui.open = false;
    ui.error_text.reset();
}

void reset_changes(ConfigUi& ui) {
    auto baseline = config::document_from_toml_text(ui.baseline_toml);
    if (!baseline) return;
    ui.working_config = std::move(*baseline);
    ui.timezone_text = ui.working_config.timezone.value_or("");
    ui.error_text.reset();
}

void ConfigUi::show_owner_center(std::optional<config::AppConfig>& pending, const TestClockAccess& clock) {
    using namespace owner;
    OwnerPaletteScope palette;
    owner_masthead();

    // Recomputed every frame, so the save state follows the last keystroke.
    const config::AppConfig effective = effective_config();
    const std::size_t n = effective.validation_errors().size();
    const bool changed = config::document_to_toml(effective, config::TomlLayout::compact) != baseline_toml;

    const float w = ImGui::GetContentRegionAvail().x;
    framed({.fill = kDark, .outline = kOutlineGrey, .padding = {6, 5}, .min_content_width = std::max(w - 14, 120.0f)},
           [&] {
               WrapRow row(std::max(w - 14, 120.0f));
               draw_tabs(*this, row);
               row_separator(row);
               const SaveState state = save_state(n, changed);
               const TextLook look{.strong = true, .colour = state.colour};
               row.next(text_size(state.text, look).x);
               ImGui::AlignTextToFramePadding();
               text(state.text, look);
           });
    gap(10);

    const float h = ImGui::GetContentRegionAvail().y;
    float most = owner_page == OwnerPage::advanced ? std::max(h - 90, 120.0f) : std::max(h - 100, 180.0f);
    // What follows the page must fit below it too, or the whole window would scroll.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    float below = 8 + 50 + 3 * spacing;
    if (error_text) below += 10 + ImGui::CalcTextSize(error_text->c_str(), nullptr, false, w).y + 2 * spacing;
    most = std::min(most, std::max(h - below, 120.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##owner_page", ImVec2(0, std::min(h, most)), false);
    draw_page(*this, clock);
    ImGui::EndChild();
    ImGui::PopStyleColor();

    if (error_text) {
        gap(10);
        ImGui::PushStyleColor(ImGuiCol_Text, colour(kErrorRed));
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted(error_text->c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    gap(8);

    bool save = false, close = false, reset = false;
    framed({.fill = kDark, .outline = kGold, .padding = {10, 7}, .min_content_width = std::max(w - 22, 120.0f)}, [&] {
        WrapRow row(std::max(w - 22, 120.0f));
        const ButtonLook save_look{
            .label = {.strong = true, .colour = kDark}, .fill = kGold, .outline = kLight, .min_size = {150, 36}};
        const ButtonLook plain{.label = {.colour = kLight}, .fill = kWidgetOutline, .outline = kWidgetOutline};
        row.next(button_size("SAVE & APPLY", save_look).x);
        save = button("save", "SAVE & APPLY", save_look, n == 0);
        row.next(button_size("CLOSE WITHOUT SAVING", plain).x);
        close = button("close", "CLOSE WITHOUT SAVING", plain);
        row.next(button_size("RESET CHANGES", plain).x);
        reset = button("reset", "RESET CHANGES", plain);
        if (n > 0) {
            const std::string fix = "Fix " + std::to_string(n) + " highlighted configuration issue(s) before saving.";
            const TextLook look{.colour = 0xFFAE9AFF};
            row.next(text_size(fix, look).x);
            text(fix, look);
        }
    });

    if (save) save_and_apply(*this, pending);
    if (close) close_without_saving(*this);
    if (reset) reset_changes(*this);
}

}  // namespace korvane::app
