#include "app/settings/branding_section.h"

#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/image_source.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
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

void image_row(const char* label, const char* id, std::optional<std::string>& field,
               std::optional<PathRefusal>& refusal) {
    ImGui::PushID(id);
    kit::row_label(label);
    ImGui::SameLine();
    const std::string key = std::string("branding.") + id;
    kit::image_path(id, field, id,
                    [] {
                        return platform::pick_file(platform::FileFilter{"Image", {"png", "jpg", "jpeg"}});
                    },
                    refusal, {.browse = "Browse\u2026", .field = {.key = key}});
    ImGui::PopID();
}

// The pictures of one asset folder to pick from, or a tip on where to put them.
void asset_list(const char* id, const char* face, const char* folder, const char* tip, std::string_view key,
                std::optional<std::string>& field, std::optional<PathRefusal>& refusal) {
    const auto paths = list_image_paths(folder);
    if (paths.empty()) {
        kit::label(tip);
        return;
    }
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const auto& path : paths) names.push_back(kit::file_name_label(path));
    if (auto chosen = kit::choose_index(id, face, names, std::nullopt, {.key = key, .fixed_entries = false}))
        take_chosen_path(paths[*chosen], field, id, refusal);
    show_path_refusal(id, refusal);
}

void number_row(const char* label, const char* id, float& value, float speed, float lo, float hi, const char* format) {
    kit::row_label(label);
    ImGui::SameLine();
    kit::number<float>(id, value, {lo, hi, speed}, format, {.key = std::string("branding.") + id});
}

}  // namespace

void branding_section_body(config::BrandingConfig& branding, std::optional<PathRefusal>& refusal) {
    kit::label("Background is stretched to fill the screen. Recommended: 1920x1080 (or 3840x2160).");
    image_row("Background image:", "background_image", branding.background_image, refusal);
    asset_list("bg_assets", "Pick from assets/backgrounds\u2026", "assets/backgrounds",
               "Tip: put images in assets/backgrounds/ to pick them from a list.", "branding.background_image",
               branding.background_image, refusal);
    number_row("BG opacity:", "background_opacity", branding.background_opacity, 0.01f, 0.0f, 1.0f, "%.2f");
    ImGui::Dummy({0, 8});

    kit::label("Logo is drawn on the ticker bar. Recommended: transparent PNG; height ~22px.");
    image_row("Logo image:", "logo_image", branding.logo_image, refusal);
    asset_list("logo_assets", "Pick from assets/logos\u2026", "assets/logos",
               "Tip: put images in assets/logos/ to pick them from a list.", "branding.logo_image", branding.logo_image,
               refusal);
    number_row("Logo opacity:", "logo_opacity", branding.logo_opacity, 0.01f, 0.0f, 1.0f, "%.2f");
    number_row("Logo height:", "logo_height", branding.logo_height, 1.0f, 8.0f, 64.0f, "%.1f");

    std::vector<std::string> labels;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < position_choices.size(); ++i) {
        labels.emplace_back(position_choices[i].label);
        if (position_choices[i].value == branding.logo_position) current = i;
    }
    const char* face = current ? position_choices[*current].label : "";
    if (auto chosen = kit::choose_index("logo_pos", face, labels, current,
                                        {.key = "branding.logo_position", .fixed_entries = false}))
        branding.logo_position = position_choices[*chosen].value;
}

void ConfigUi::show_advanced_branding() {
    branding_section_body(working_config.branding, path_refusal);
}

}  // namespace korvane::app
