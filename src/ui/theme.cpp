/*
 * Builds a theme's colours from a constant table, one row per colour and one column per theme, and
 * passes the background to the toolkit as part of an ImGui style. `install_style` edits a copy of
 * the given context's style and hands it over instead of assigning it to ImGui itself. That
 * context is current only while the function runs; the previous one is put back at the end.
 */
#include "ui/theme.h"

#include "ui/toolkit/toolkit.h"

namespace korvane::ui {

namespace {

// Splits the value from its highest byte down: 0xE2B769FF gives r 226, g 183, b 105, a 255. The
// table's colours are all opaque, so their straight and premultiplied forms are the same.
constexpr Rgba hex(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

constexpr std::size_t kThemes = 6;

// Row k holds colour k of each theme, in ThemePreset order: heritage, classic_dark, steel_blue,
// forest, high_contrast, paper_light.
constexpr std::array<std::array<std::uint32_t, kThemes>, 13> kPalette{{
    {0x777164FF, 0x081216FF, 0x0A1018FF, 0x0C120EFF, 0x000000FF, 0xE7E3D9FF},
    {0x231911FF, 0x111F25FF, 0x121C2CFF, 0x121C16FF, 0x0C0C0CFF, 0xFFFCF5FF},
    {0xAEA99CFF, 0x2D464EFF, 0x788CA0FF, 0x829687FF, 0xFFFFFFFF, 0xC3B9A8FF},
    {0xDAD7CCFF, 0x183D46FF, 0xD2DCE6FF, 0xDCE2DCFF, 0xFFFFFFFF, 0x24393FFF},
    {0x18130EFF, 0xF4F1E4FF, 0x0A1018FF, 0x0C120EFF, 0x000000FF, 0xFFFAEEFF},
    {0x231911FF, 0x0C2A33FF, 0x0D2D48FF, 0x19402BFF, 0x000000FF, 0x1A3037FF},
    {0xFAF7EFFF, 0xFAF7ECFF, 0xF4F9FFFF, 0xF5F9F0FF, 0xFFFFFFFF, 0xFFFBF0FF},
    {0xFAF7EFFF, 0xEFF0EAFF, 0xEBF5FFFF, 0xEEF4EEFF, 0xFFFFFFFF, 0x1F2728FF},
    {0xD2CCC0FF, 0xAABBBBFF, 0xB9C8D6FF, 0xBEC8BEFF, 0xDCDCDCFF, 0x636964FF},
    {0xE2B769FF, 0xF2B749FF, 0xFFD75AFF, 0xF0DC3CFF, 0xFFE650FF, 0xB26919FF},
    {0x342517FF, 0xF2B749FF, 0xFFD75AFF, 0xF0DC3CFF, 0xFFE650FF, 0xB26919FF},
    {0xECE0C3FF, 0x314137FF, 0x2A3B4CFF, 0x2E4331FF, 0x3C3C3CFF, 0xF7E8C7FF},
    {0x231911FF, 0x071B21FF, 0x080C12FF, 0x0A0E0BFF, 0x000000FF, 0x1B2F35FF},
}};

}  // namespace

ThemePalette palette(config::ThemePreset theme) {
    // The enum's value is the column number, so presets and columns must keep the same order. A
    // value past the last column takes column 0.
    auto column = static_cast<std::size_t>(theme);
    if (column >= kThemes) column = 0;
    ThemePalette p;
    // k indexes both arrays, so the table needs a row for each palette colour.
    for (std::size_t k = 0; k < p.colours.size(); ++k) p.colours[k] = hex(kPalette[k][column]);
    p.heritage = theme == config::ThemePreset::heritage;
    p.dark = theme != config::ThemePreset::paper_light;
    return p;
}

void install_style(ImGuiContext* context, config::ThemePreset theme) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    const ThemePalette p = palette(theme);
    ToolkitState& t = toolkit();
    ImGuiStyle style = ImGui::GetStyle();
    t.dark_mode = p.dark;
    // The background of the window, panels and non-button widgets in every state; buttons,
    // strokes and text colours stay as they were.
    const ImVec4 background = to_imvec4(p[0]);
    for (ImGuiCol c :
         {ImGuiCol_WindowBg, ImGuiCol_ChildBg, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive})
        style.Colors[c] = background;
    style.ItemSpacing = ImVec2(8, 5);
    hand_over_style(t.styles, style);
    ImGui::SetCurrentContext(previous);
}

}  // namespace korvane::ui
