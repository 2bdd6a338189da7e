/*
 * Draws the owner's Appearance page and holds the path helpers that other settings code shares.
 * The page writes straight into the working copy's `ui` and `branding` sections, so a press shows
 * there at once while the running board waits for a save. A picked file goes through
 * `take_chosen_path`, which either stores a storable path or leaves the field alone and records a
 * `PathRefusal` under the row's name. `show_path_refusal` later draws that message beside the row
 * whose name matches. One refusal is shared by the rows, so a newer choice replaces an older
 * message.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"
#include "platform/file_dialog.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {

namespace {

using config::DisplayLanguage;
using config::ThemePreset;

// A colour scheme as the page offers it. The two colours belong to the button alone; picking a
// card stores just `theme`.
struct SchemeCard {
    ThemePreset theme;
    std::string_view label;
    std::uint32_t fill;
    std::uint32_t label_colour;
};

// Cards are drawn in this order, and `scheme_button` treats the first entry as the one that starts
// the line.
constexpr std::array<SchemeCard, 6> kSchemes{{
    {ThemePreset::heritage, "Heritage", 0xBC913AFF, 0x1F150FFF},
    {ThemePreset::classic_dark, "Classic dark", 0x373A3EFF, 0xFFFFFFFF},
    {ThemePreset::steel_blue, "Steel blue", 0x375B7DFF, 0xFFFFFFFF},
    {ThemePreset::forest, "Forest", 0x305B41FF, 0xFFFFFFFF},
    {ThemePreset::high_contrast, "High contrast", 0x000000FF, 0xFFFFFFFF},
    {ThemePreset::paper_light, "Paper light", 0xDED5BEFF, 0x1F150FFF},
}};
constexpr std::uint32_t kSchemeOutline = 0xEBBE3EFF;

// Just these two can be picked; the page folds other stored values into one of them before showing
// the list.
constexpr std::array<kit::Choice<DisplayLanguage>, 2> kLanguages{{
    {DisplayLanguage::hebrew, "Hebrew"},
    {DisplayLanguage::english, "English"},
}};

// One picture row as data: its texts and the optional path it edits in the branding section.
struct ImageRow {
    // Serves both as the ImGui ID and as the row name in a `PathRefusal`, so it must differ
    // between rows or a refusal would appear under both.
    const char* identity;
    std::string_view title;
    std::string_view hint;
    std::optional<std::string> config::BrandingConfig::*field;
};
constexpr std::array<ImageRow, 2> kImageRows{{
    {"owner_logo", "Logo", "Transparent PNG recommended. It appears in the ticker bar.",
     &config::BrandingConfig::logo_image},
    {"owner_background", "Background", "Use a 16:9 image, ideally 1920 x 1080 pixels.",
     &config::BrandingConfig::background_image},
}};

// The button of one colour scheme: its preview fill, a gold outline (wide on the current one).
bool scheme_button(const SchemeCard& card, bool current) {
    std::string text(card.label);
    if (current) text += "  selected";
    // The suffix makes the current card's text longer, so the width is measured with it. 132 is
    // the least width; a longer text widens the button.
    const ImVec2 size(std::max(132.0f, kit::button_width(text)), 44);
    // The first card has no card before it to share a line with.
    if (card.theme != kSchemes.front().theme) kit::same_line_if_fits(size.x);
    ImGui::PushID(static_cast<int>(card.theme));
    // Rest, hover and press get the same fill, so the button keeps showing the scheme's colour
    // under the pointer.
    ImGui::PushStyleColor(ImGuiCol_Button, kit::colour(card.fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kit::colour(card.fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kit::colour(card.fill));
    ImGui::PushStyleColor(ImGuiCol_Text, kit::colour(card.label_colour));
    ImGui::PushStyleColor(ImGuiCol_Border, kit::colour(kSchemeOutline));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, current ? 3.0f : 1.0f);
    // ImGui takes the ID from "###" onward, so the button stays the same item when "  selected"
    // joins or leaves its text. The pushed theme number tells the six cards apart.
    const bool clicked = kit::button(text + "###scheme", true, size);
    ImGui::PopStyleVar();
    // Must equal the number of `PushStyleColor` calls above, or later widgets inherit the card's
    // colours.
    ImGui::PopStyleColor(5);
    ImGui::PopID();
    return clicked;
}

void image_row(const ImageRow& row, config::BrandingConfig& branding, const ImagePicker& pick,
               std::optional<PathRefusal>& refusal) {
    using namespace kit;
    std::optional<std::string>& field = branding.*row.field;
    const std::string key = key_of(branding, row.field);
    ImGui::PushID(row.identity);
    strong_label(row.title, kLight);
    small_label(row.hint);
    image_path("path", field, row.identity, pick, refusal,
               {.browse = "Choose image",
                .field = {.width = 360, .hint = "No image selected", .key = key, .dark = true},
                .wrap = true});
    gap(8);
    ImGui::PopID();
}

}  // namespace

void take_chosen_path(std::string chosen, std::optional<std::string>& field, std::string_view row,
                      std::optional<PathRefusal>& refusal) {
    // Cleared before the check, so a good choice in one row also removes a message left by
    // another.
    refusal.reset();
    auto stored = kit::storable_path(std::move(chosen));
    if (!stored) {
        refusal = PathRefusal{std::string(row), stored.error()};
        return;
    }
    // Reached after a successful check only: a refused choice leaves the earlier path in place.
    field = std::move(*stored);
}

// The form for a field that is a plain string. It goes through an empty optional, which stays
// empty on a refusal, so the field is overwritten only by an accepted path.
void take_chosen_path(std::string chosen, std::string& field, std::string_view row,
                      std::optional<PathRefusal>& refusal) {
    std::optional<std::string> taken;
    take_chosen_path(std::move(chosen), taken, row, refusal);
    if (taken) field = std::move(*taken);
}

void show_path_refusal(std::string_view row, const std::optional<PathRefusal>& refusal) {
    // On a dark box of its own: the rows sit on dark cards and on the window's light fill alike.
    if (refusal && refusal->row == row)
        kit::framed({.fill = kit::kDark, .padding = {6, 3}}, [&] { kit::label(refusal->message, kit::kErrorRed); });
}

void settle_image_field(std::optional<std::string>& field) {
    // A field typed empty becomes unset, so "no picture" has one form and not two that would
    // compare as different.
    if (field && field->empty()) field.reset();
}

ImagePicker default_image_picker() {
    return [] { return platform::pick_file(platform::FileFilter{"Image", {"png", "jpg", "jpeg"}}); };
}

// The picker is a parameter, so the page can be drawn without opening a real file dialog.
void draw_appearance_page(ConfigUi& ui, const ImagePicker& pick) {
    using namespace kit;
    owner_page_heading("Appearance", "Choose a consistent look for the board. Changes apply after saving.");
    config::UiConfig& look = ui.working_config.ui;

    section_card("Color scheme", [&] {
        for (const SchemeCard& card : kSchemes)
            if (scheme_button(card, card.theme == look.theme)) look.theme = card.theme;
    });

    section_card("Text", [&] {
        ImGui::AlignTextToFramePadding();
        label("Display language");
        ImGui::SameLine();
        // Anything but english reads as Hebrew, the board's own language.
        DisplayLanguage shown =
            look.language == DisplayLanguage::english ? DisplayLanguage::english : DisplayLanguage::hebrew;
        // Compared with the folded value, not the stored one. If the stored language is neither of
        // the two, Hebrew is shown; picking Hebrew again gives `shown == before` and the stored
        // value stays as it was.
        const DisplayLanguage before = shown;
        if (choice<DisplayLanguage>("language", shown, kLanguages,
                                    {.width = 140, .key = key_of(look, &config::UiConfig::language), .dark = true}) &&
            shown != before)
            look.language = shown;
        same_line_if_fits(13);
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        // Asks for room for the label and the 200-point slider together, so that they move to the
        // next line as a pair.
        same_line_if_fits(ImGui::CalcTextSize("Scroll speed").x + 200);
        label("Scroll speed");
        ImGui::SameLine();
        // Both ends are dereferenced below, so this constant must keep a minimum and a maximum.
        const config::Bounds<float> offered = config::appearance_page_scroll_speed;
        slider("scroll_speed", look.scroll_speed_multiplier, *offered.min, *offered.max, "%.1fx",
               {.width = 200, .key = key_of(look, &config::UiConfig::scroll_speed_multiplier), .dark = true});
    });

    section_card("Logo and background", [&] {
        for (const ImageRow& row : kImageRows) image_row(row, ui.working_config.branding, pick, ui.path_refusal);
    });
}

void ConfigUi::show_owner_appearance() {
    draw_appearance_page(*this, default_image_picker());
}

}  // namespace korvane::app
