#pragma once

#include <functional>
#include <string_view>

#include "ui/theme.h"
#include "ui/toolkit/layout.h"
#include "ui/toolkit/text.h"

// Pieces of the modern masthead: the padded sections with their dividers and the small caption
// line over a section's content.
namespace korvane::ui {

// Draws `body` inside the section's 18 by 14 point padding; with `divider`, a faint line 1 point
// inside the right edge, 18 points short of the top and the bottom.
void masthead_section(Rect area, const ThemePalette& palette, bool divider, const std::function<void(Rect)>& body);

// A dot in colour 9 and the text (reading order) small and faded, on one line at the top of the
// area, from its left edge or centred as one row. Returns the height of the line.
float masthead_caption(Rect area, const ThemePalette& palette, std::string_view text, float scale,
                       HAlign align = HAlign::left);

// The palette of the masthead's daily text: main text in colour 6, secondary text faded from it.
ThemePalette masthead_text_palette(const ThemePalette& palette);

}  // namespace korvane::ui
