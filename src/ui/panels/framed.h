#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "ui/theme.h"
#include "ui/toolkit/layout.h"

// The frame that most panels of the board share: an outlined box, a heading strip of exact height
// at the top and a padded body below it, in the heritage or the modern look of the palette.
namespace korvane::ui {

// The sizes of one look at board scale `scale`, margins already rounded to whole points.
struct PanelLook {
    float outline_width = 0;
    float rounding = 0;
    float title_height = 0;
    Margins body_margin;
    bool operator==(const PanelLook&) const = default;
};
PanelLook panel_look(bool heritage, float scale);

// The modern accent bar's width over a heading cell: 0.32 of it, never under 48 points.
float accent_bar_width(float cell_width);
// The modern heading's colour: colour 7 on a dark palette, colour 3 on a light one.
Rgba modern_heading_colour(const ThemePalette& palette);

// The title of one panel (logical order) in the heading cell, in the palette's look. Without a
// title the heritage band is filled and empty and the modern strip paints nothing.
void heading_strip(Rect cell, const ThemePalette& palette, std::optional<std::string_view> title, float scale);

// Paints the filled, padded frame of a panel body and returns the area inside it.
Rect body_frame(Rect cell, const ThemePalette& palette, float scale);

// The whole framed panel: outer frame, heading strip, body frame, then `body` once with the body's
// inner area.
void framed_panel(Rect area, const ThemePalette& palette, float scale, std::optional<std::string_view> title,
                  const std::function<void(Rect body)>& body);

}  // namespace korvane::ui
