#include "ui/panels/framed.h"

#include <algorithm>

#include "ui/measure.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

PanelLook panel_look(bool heritage, float s) {
    if (heritage)
        return {.outline_width = 2.0f,
                .rounding = 0.0f,
                .title_height = 34 * s,
                .body_margin = Margins::symmetric(scaled_margin(11 * s), scaled_margin(8 * s))};
    return {.outline_width = 1.25f,
            .rounding = 10.0f,
            .title_height = 38 * s,
            .body_margin = Margins::symmetric(scaled_margin(12 * s), scaled_margin(9 * s))};
}

float accent_bar_width(float cell_width) {
    return std::max(0.32f * cell_width, 48.0f);
}

Rgba modern_heading_colour(const ThemePalette& p) {
    return p.dark ? p[7] : p[3];
}

void heading_strip(Rect cell, const ThemePalette& p, std::optional<std::string_view> title, float s) {
    if (p.heritage) {
        const Rect band = frame(cell, {.fill = p[3], .inner = Margins::symmetric(8, 3)});
        if (title)
            label(band, *title,
                  {.font = {FontFamily::bold, 19 * s},
                   .colour = p[4],
                   .align = HAlign::center,
                   .valign = VAlign::center,
                   .overflow = Overflow::elide});
        return;
    }
    // A modern strip without a title keeps its height and stays empty.
    if (!title) return;
    ImGui::GetWindowDrawList()->AddRectFilled(
        cell.min, {cell.min.x + accent_bar_width(cell.width()), cell.min.y + 3 * s}, to_imgui(p[9]), 2.0f);
    const Rect inner = frame(cell, {.inner = Margins::symmetric(scaled_margin(12 * s), scaled_margin(6 * s))});
    clipped(inner, [&](Rect r) { paint_section_heading(r, *title, modern_heading_colour(p), 17); });
}

Rect body_frame(Rect cell, const ThemePalette& p, float s) {
    return frame(cell, {.fill = p[1], .inner = panel_look(p.heritage, s).body_margin});
}

void framed_panel(Rect area, const ThemePalette& p, float s, std::optional<std::string_view> title,
                  const std::function<void(Rect)>& body) {
    const PanelLook look = panel_look(p.heritage, s);
    // The body's fill is the panel's own colour 1, so the panel's rounded fill stands for both and
    // no square body fill pokes out of the rounded corners.
    const FrameStyle outer{.fill = p[1], .rounding = look.rounding, .outer = Margins::uniform(3)};
    const Rect inside = frame(area, outer);
    const CellSize cells[] = {CellSize::exact(look.title_height), CellSize::remainder()};
    const auto parts = split_strip(inside, Axis::vertical, cells, ImGui::GetStyle().ItemSpacing.y);
    clipped(parts[0], [&](Rect r) { heading_strip(r, p, title, s); });
    // The outline after the heading band, which would otherwise cover its inner half.
    frame(
        area,
        {.stroke = p[2], .stroke_width = look.outline_width, .rounding = look.rounding, .outer = Margins::uniform(3)});
    const Rect inner = inset(parts[1], look.body_margin);
    clipped(inner, [&](Rect r) { body(r); });
}

}  // namespace korvane::ui
