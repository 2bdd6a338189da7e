/*
 * Draws the masthead's section padding, dividers and captions, and derives the palette for its
 * text. A section paints its body through a clipped, padded rectangle and then adds the divider
 * outside that clip.
 */
#include "ui/panels/masthead.h"

#include <algorithm>

#include "ui/toolkit/text.h"

namespace korvane::ui {

void masthead_section(Rect area, const ThemePalette& palette, bool divider, const std::function<void(Rect)>& body) {
    clipped(inset(area, Margins::symmetric(18, 14)), body);
    if (divider) {
        const float x = area.max.x - 1;
        ImGui::GetWindowDrawList()->AddLine({x, area.min.y + 18}, {x, area.max.y - 18},
                                            to_imgui(faded(palette[6], 0.2f)), 1.0f);
    }
}

float masthead_caption(Rect area, const ThemePalette& palette, std::string_view text, float scale, HAlign align) {
    const FontRef font{FontFamily::bold, 13 * scale};
    const float dot = 7 * scale;
    // The space between dot and text follows the ImGui style, not `scale`.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 size = measure_text(text, font, TextOrder::logical);
    const float h = std::max(size.y, dot);
    // The dot and the text are one row; centring moves them together.
    float left = area.min.x;
    // A row wider than the area starts at the left edge instead of hanging out on both sides. In
    // 200 points, a row of 100 starts 50 in.
    if (align == HAlign::center)
        left = std::max(area.min.x, area.min.x + (area.width() - (dot + spacing + size.x)) / 2);
    ImGui::GetWindowDrawList()->AddCircleFilled({left + dot * 0.5f, area.min.y + h * 0.5f}, 3.5f * scale,
                                                to_imgui(palette[9]));
    label({{left + dot + spacing, area.min.y}, {area.max.x, area.min.y + h}}, text,
          {.font = font, .colour = faded(palette[6], 0.65f), .valign = VAlign::center});
    return h;
}

ThemePalette masthead_text_palette(const ThemePalette& palette) {
    // Colours 7 and 8 are the ones the text bodies read for main and secondary text, so changing
    // them in a copy recolours those bodies and leaves the caller's palette alone.
    ThemePalette p = palette;
    p.colours[7] = palette[6];
    p.colours[8] = faded(palette[6], 0.68f);
    return p;
}

}  // namespace korvane::ui
