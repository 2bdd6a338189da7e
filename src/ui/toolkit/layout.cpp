/*
 * Divides screen areas into smaller rectangles by plain arithmetic, then clips and paints in them
 * through ImGui. A strip takes its cells from split_strip and passes each to clipped, which runs
 * the caller's drawing between a push and a pop that must stay paired. The painting, clipping and
 * cursor calls act on ImGui's current window, so one must be open.
 */
#include "ui/toolkit/layout.h"

#include <algorithm>
#include <cmath>

namespace korvane::ui {

float scaled_margin(float points) {
    // A NaN would pass through clamp, as comparisons with it are false, and spread into the
    // rectangles.
    if (std::isnan(points)) return 0;
    return std::clamp(std::round(points), -128.0f, 127.0f);
}

Rect inset(Rect r, Margins m) {
    Rect out{{r.min.x + m.left, r.min.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}};
    // The min side wins: a width of 10 less margins of 8 and 8 gives 8 and 2, so max becomes 8.
    out.max.x = std::max(out.max.x, out.min.x);
    out.max.y = std::max(out.max.y, out.min.y);
    return out;
}

std::vector<Rect> split_strip(Rect area, Axis axis, std::span<const CellSize> cells, float gap) {
    const bool horizontal = axis == Axis::horizontal;
    const float length = horizontal ? area.width() : area.height();
    // Without cells, the unsigned size() - 1 would wrap round to a huge number.
    float fixed = cells.empty() ? 0 : gap * static_cast<float>(cells.size() - 1);
    std::size_t remainders = 0;
    auto fixed_length = [&](const CellSize& c) {
        return c.kind == CellSize::Kind::fraction ? c.value * length : std::max(c.value, 0.0f);
    };
    for (const auto& c : cells) {
        if (c.kind == CellSize::Kind::remainder)
            ++remainders;
        else
            fixed += fixed_length(c);
    }
    // Length 100, gap 5, cells exact 20, fraction 0.25 and two remainders: fixed is 15 + 20 + 25 =
    // 60, so each remainder gets 20.
    const float rest = remainders ? std::max(length - fixed, 0.0f) / static_cast<float>(remainders) : 0;

    std::vector<Rect> out;
    out.reserve(cells.size());
    float pos = horizontal ? area.min.x : area.min.y;
    for (const auto& c : cells) {
        float size = std::max(c.kind == CellSize::Kind::remainder ? rest : fixed_length(c), 0.0f);
        if (horizontal)
            out.push_back({{pos, area.min.y}, {pos + size, area.max.y}});
        else
            out.push_back({{area.min.x, pos}, {area.max.x, pos + size}});
        pos += size + gap;
    }
    return out;
}

void push_clip(Rect area) {
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    const float sx = scale.x > 0 ? scale.x : 1, sy = scale.y > 0 ? scale.y : 1;
    // At scale 1.5 a left edge at 10.5 points is pixel 15.75, floored to 15, which is 10 points.
    const ImVec2 min{std::floor(area.min.x * sx) / sx, std::floor(area.min.y * sy) / sy};
    const ImVec2 max{std::ceil(area.max.x * sx) / sx, std::ceil(area.max.y * sy) / sy};
    ImGui::PushClipRect(min, max, true);
}

void pop_clip() {
    ImGui::PopClipRect();
}

void clipped(Rect area, const std::function<void(Rect)>& draw) {
    push_clip(area);
    // The cursor is not put back afterwards.
    ImGui::SetCursorScreenPos(area.min);
    draw(area);
    pop_clip();
}

void strip(Rect area, Axis axis, std::span<const CellSize> cells, float gap,
           const std::function<void(std::size_t, Rect)>& draw) {
    auto rects = split_strip(area, axis, cells, gap);
    for (std::size_t i = 0; i < rects.size(); ++i) clipped(rects[i], [&](Rect r) { draw(i, r); });
}

Rect frame_content(Rect area, const FrameStyle& style) {
    return inset(inset(area, style.outer), style.inner);
}

Rect frame(Rect area, const FrameStyle& style) {
    Rect outer = inset(area, style.outer);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (style.fill && style.fill->a > 0) dl->AddRectFilled(outer.min, outer.max, to_imgui(*style.fill), style.rounding);
    if (style.stroke_width > 0 && style.stroke.a > 0)
        dl->AddRect(outer.min, outer.max, to_imgui(style.stroke), style.rounding, 0, style.stroke_width);
    return inset(outer, style.inner);
}

Rect available_rect() {
    ImVec2 min = ImGui::GetCursorScreenPos();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    // The available size can be negative once the cursor has passed the region's edge.
    return {min, {min.x + std::max(avail.x, 0.0f), min.y + std::max(avail.y, 0.0f)}};
}

}  // namespace korvane::ui
