/*
 * Draws the Advanced page's branding rows: for the background and then the logo, a path field with
 * Browse, a list of the pictures in an asset folder and the number fields, and last the logo's
 * position. The helpers take a pointer to a `BrandingConfig` member, from which they reach the
 * value and derive its configuration key. Both ways of choosing a picture write the same field and
 * share one `refusal`, told apart by the row id. Edits land in the section passed in; nothing here
 * saves.
 */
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
#include "app/settings/setting_rows.h"
#include "platform/file_dialog.h"

namespace korvane::app {
using config::LogoPosition;

namespace {

// A logo position and its text. The drop-down gives back an index into the array below, so texts
// and values are read from the same table.
struct PositionChoice {
    LogoPosition value;
    const char* label;
};
constexpr std::array<PositionChoice, 3> position_choices{{
    {LogoPosition::left, "Left"},
    {LogoPosition::center, "Center"},
    {LogoPosition::right, "Right"},
}};

using config::BrandingConfig;

// `id` is the ImGui scope, the field's own id and the row name for a refusal, so each picture row
// needs its own.
void image_row(const char* label, const char* id, BrandingConfig& branding,
               std::optional<std::string> BrandingConfig::*member, std::optional<PathRefusal>& refusal) {
    ImGui::PushID(id);
    kit::row_label(label);
    ImGui::SameLine();
    // The key comes from the member pointer, so it cannot drift from the field that the row edits.
    const std::string key = kit::key_of(branding, member);
    kit::image_path(id, branding.*member, id,
                    [] {
                        return platform::pick_file(platform::FileFilter{"Image", {"png", "jpg", "jpeg"}});
                    },
                    refusal, {.browse = "Browse\u2026", .field = {.key = key}});
    ImGui::PopID();
}

// The pictures of one asset folder to pick from, or a tip on where to put them.
void asset_list(const char* id, const char* face, const char* folder, const char* tip, BrandingConfig& branding,
                std::optional<std::string> BrandingConfig::*member, std::optional<PathRefusal>& refusal) {
    std::optional<std::string>& field = branding.*member;
    const std::string key = kit::key_of(branding, member);
    // `names` is built from this list in the same order and without skipping, which is what lets
    // the picked index select from `paths`.
    const auto paths = list_image_paths(folder);
    // With nothing to pick, the tip takes the place of the drop-down.
    if (paths.empty()) {
        kit::label(tip);
        return;
    }
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const auto& path : paths) names.push_back(kit::file_name_label(path));
    // No entry is marked as current, so the face keeps its prompt even when the field already
    // holds one of these paths. The full path is stored, not the shorter name on display.
    if (auto chosen = kit::choose_index(id, face, names, std::nullopt, {.key = key, .fixed_entries = false}))
        take_chosen_path(paths[*chosen], field, id, refusal);
    // Draws only a refusal raised under this list's id. The path row for the same field has
    // another id, so the message stands by the control that was used.
    show_path_refusal(id, refusal);
}

// A labelled number field whose drag speed, offered range and print format come from the caller:
// opacities use steps of 0.01 with two decimals, the logo height steps of 1 with one.
void number_row(const char* label, const char* id, BrandingConfig& branding, float BrandingConfig::*member, float speed,
                const config::Bounds<float>& offered, const char* format) {
    kit::row_label(label);
    ImGui::SameLine();
    kit::number(id, branding, member, {.format = format, .speed = speed, .offered = offered});
}

}  // namespace

void branding_section_body(config::BrandingConfig& branding, std::optional<PathRefusal>& refusal) {
    kit::label("Background is stretched to fill the screen. Recommended: 1920x1080 (or 3840x2160).");
    image_row("Background image:", "background_image", branding, &BrandingConfig::background_image, refusal);
    asset_list("bg_assets", "Pick from assets/backgrounds\u2026", "assets/backgrounds",
               "Tip: put images in assets/backgrounds/ to pick them from a list.", branding,
               &BrandingConfig::background_image, refusal);
    number_row("BG opacity:", "background_opacity", branding, &BrandingConfig::background_opacity, 0.01f,
               config::offered_opacity, "%.2f");
    // Empty space between the background rows and the logo rows.
    ImGui::Dummy({0, 8});

    kit::label("Logo is drawn on the ticker bar. Recommended: transparent PNG; height ~22px.");
    image_row("Logo image:", "logo_image", branding, &BrandingConfig::logo_image, refusal);
    asset_list("logo_assets", "Pick from assets/logos\u2026", "assets/logos",
               "Tip: put images in assets/logos/ to pick them from a list.", branding, &BrandingConfig::logo_image,
               refusal);
    number_row("Logo opacity:", "logo_opacity", branding, &BrandingConfig::logo_opacity, 0.01f, config::offered_opacity,
               "%.2f");
    number_row("Logo height:", "logo_height", branding, &BrandingConfig::logo_height, 1.0f, config::offered_logo_height,
               "%.1f");

    std::vector<std::string> labels;
    // Stays unset if the stored position is not in the table; the face is then blank and no entry
    // is marked, and the stored value remains until one is picked.
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < position_choices.size(); ++i) {
        labels.emplace_back(position_choices[i].label);
        if (position_choices[i].value == branding.logo_position) current = i;
    }
    const char* face = current ? position_choices[*current].label : "";
    if (auto chosen =
            kit::choose_index("logo_pos", face, labels, current,
                              {.key = kit::key_of(branding, &BrandingConfig::logo_position), .fixed_entries = false}))
        branding.logo_position = position_choices[*chosen].value;
}

void ConfigUi::show_advanced_branding() {
    // The same `path_refusal` serves the Appearance page, and `toggle` clears it.
    branding_section_body(working_config.branding, path_refusal);
}

}  // namespace korvane::app
