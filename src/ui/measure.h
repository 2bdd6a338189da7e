#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "text/visual.h"
#include "ui/toolkit/color.h"
#include "ui/toolkit/layout.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

// The board scale: min(W / 1280, H / 720) of the window's content size, held within 0.5..1.45.
float board_scale(ImVec2 display_size);
float board_scale();  // of the current context's display size

// No board text is drawn smaller than this many points × the board scale; what would need a smaller
// size scrolls or is cut instead.
inline constexpr float kSmallestLegibleSize = 11;
inline float smallest_legible_size(float scale) {
    return kSmallestLegibleSize * scale;
}
inline float legible_size(float size, float scale) {
    return std::max(size, smallest_legible_size(scale));
}

// One-line measurements, without wrapping; the text is measured as given (already in display
// order where that matters). Colours never change a width, so none is asked for.
float text_width_at_size(std::string_view text, float size);  // proportional family
float text_width_in_font(std::string_view text, FontRef font);
float space_width(FontRef font);
float font_line_height(float size);  // of "Ag" in the proportional family
// The widest of the texts, each put in display order first; 0 for none.
float widest_visual_line(std::span<const std::string> texts, float size);

// The widest `label` of a list of time rows in the proportional family, Hebrew labels in display
// order; 0 for an empty list.
template <class Rows>
float measure_widest_row_label(const Rows& rows, float size) {
    float widest = 0;
    for (const auto& row : rows) {
        const std::string_view label = row.label;
        float w =
            text::has_hebrew(label) ? text_width_at_size(visual_text(label), size) : text_width_at_size(label, size);
        widest = std::max(widest, w);
    }
    return widest;
}

// The widest `time_text` of a list of time rows in the monospace family; 0 for an empty list.
template <class Rows>
float measure_widest_time(const Rows& rows, float size) {
    float widest = 0;
    for (const auto& row : rows)
        widest = std::max(widest, text_width_in_font(row.time_text, {FontFamily::monospace, size}));
    return widest;
}

// The ticker's text on one line in the given font; its size drives the scrolling.
std::shared_ptr<const TextLayout> layout_ticker_text(std::string_view text, FontRef font);
// A heading already in display order, on one line in the proportional family at size × scale.
std::shared_ptr<const TextLayout> layout_heading_text(std::string_view display_text, float size, float scale);

// The largest size from `start` down in steps of 2 points at which the text fits
// max(available_width, 10), never below `minimum`; measured in the family it is drawn in.
float step_down_fit(std::string_view display_text, float start, float minimum, float available_width,
                    FontFamily family = FontFamily::proportional);

// A one-line section heading in the area, centred vertically: 2 points from the right edge when
// the title holds Hebrew, 2 points from the left edge otherwise. Takes no space; returns where
// the text was painted.
Rect paint_section_heading(Rect area, std::string_view title, Rgba colour, float size);

}  // namespace korvane::ui
