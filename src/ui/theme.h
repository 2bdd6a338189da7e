#pragma once

#include <array>

#include <imgui.h>

#include "config/presentation_sections.h"
#include "ui/toolkit/color.h"

namespace korvane::ui {

// The 13 colours of a theme, numbered 0 to 12 everywhere, and its two looks.
struct ThemePalette {
    std::array<Rgba, 13> colours{};
    bool heritage = false;  // the heritage look of rows and panels
    bool dark = true;       // every theme but paper_light
    Rgba operator[](std::size_t k) const { return colours[k]; }
    bool operator==(const ThemePalette&) const = default;
};

ThemePalette palette(config::ThemePreset theme);

// Puts the theme's background colour and the board's item spacing (8 by 5 points) into a copy of
// the current style and hands it to the toolkit.
void install_style(ImGuiContext* context, config::ThemePreset theme);

}  // namespace korvane::ui
