#include "app/settings/branding_section.h"

#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/image_source.h"
#include "app/settings/config_ui.h"
#include "app/settings/donation_widgets.h"
#include "app/settings/page_edits.h"
#include "platform/file_dialog.h"

namespace korvane::app {
using config::LogoPosition;

namespace {

struct PositionChoice {
    LogoPosition value;
    const char* label;
};
constexpr std::array<PositionChoice, 3> position_choices{{
    {LogoPosition::left, "Left"},
    {LogoPosition::center, "Center"},
    {LogoPosition::right, "Right"},
}};

// A path field with Browse… and Clear; an empty path is never stored.
void image_row(const char* label, const char* id, std::optional<std::string>& field,
               std::optional<PathRefusal>& refusal) {
    if (!field) field.emplace();
    ImGui::PushID(id);
    widgets::row_label(label);
    ImGui::SameLine();
    widgets::text_field(id, *field);
    ImGui::SameLine();
    if (widgets::button("Browse\u2026")) {
        if (auto chosen = platform::pick_file(platform::FileFilter{"Image", {"png", "jpg", "jpeg"}}))
            take_chosen_path(std::move(*chosen), field, id, refusal);
    }
    ImGui::SameLine();
    if (widgets::button("Clear")) field.reset();
    ImGui::PopID();
    if (field && field->empty()) field.reset();
    show_path_refusal(id, refusal);
}

// The pictures of one asset folder to pick from, or a tip on where to put them.
void asset_list(const char* id, const char* face, const char* folder, const char* tip,
                std::optional<std::string>& field, std::optional<PathRefusal>& refusal) {
    const auto paths = list_image_paths(folder);
    if (paths.empty()) {
        widgets::label(tip);
        return;
    }
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const auto& path : paths) names.push_back(widgets::file_name_label(path));
    if (auto chosen = widgets::choice(id, face, names, std::nullopt))
        take_chosen_path(paths[*chosen], field, id, refusal);
    show_path_refusal(id, refusal);
}

void number_row(const char* label, const char* id, float& value, float speed, float lo, float hi, const char* format) {
    widgets::row_label(label);
    ImGui::SameLine();
    widgets::drag_float(id, value, speed, lo, hi, format);
}

}  // namespace

void branding_section_body(config::BrandingConfig& branding, std::optional<PathRefusal>& refusal) {
    widgets::label("Background is stretched to fill the screen. Recommended: 1920x1080 (or 3840x2160).");
    image_row("Background image:", "background_image", branding.background_image, refusal);
    asset_list("bg_assets", "Pick from assets/backgrounds\u2026", "assets/backgrounds",
               "Tip: put images in assets/backgrounds/ to pick them from a list.", branding.background_image, refusal);
    number_row("BG opacity:", "background_opacity", branding.background_opacity, 0.01f, 0.0f, 1.0f, "%.2f");
    ImGui::Dummy({0, 8});

    widgets::label("Logo is drawn on the ticker bar. Recommended: transparent PNG; height ~22px.");
    image_row("Logo image:", "logo_image", branding.logo_image, refusal);
    asset_list("logo_assets", "Pick from assets/logos\u2026", "assets/logos",
               "Tip: put images in assets/logos/ to pick them from a list.", branding.logo_image, refusal);
    number_row("Logo opacity:", "logo_opacity", branding.logo_opacity, 0.01f, 0.0f, 1.0f, "%.2f");
    number_row("Logo height:", "logo_height", branding.logo_height, 1.0f, 8.0f, 64.0f, "%.1f");

    std::vector<std::string> labels;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < position_choices.size(); ++i) {
        labels.emplace_back(position_choices[i].label);
        if (position_choices[i].value == branding.logo_position) current = i;
    }
    const char* face = current ? position_choices[*current].label : "";
    if (auto chosen = widgets::choice("logo_pos", face, labels, current))
        branding.logo_position = position_choices[*chosen].value;
}

void ConfigUi::show_advanced_branding() {
    branding_section_body(working_config.branding, path_refusal);
}

}  // namespace korvane::app
