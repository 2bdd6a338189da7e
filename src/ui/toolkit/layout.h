#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/color.h"

namespace korvane::ui {

// A screen rectangle in points.
struct Rect {
    ImVec2 min{0, 0};
    ImVec2 max{0, 0};
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    ImVec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    bool operator==(const Rect& o) const {
        return min.x == o.min.x && min.y == o.min.y && max.x == o.max.x && max.y == o.max.y;
    }
};

struct Margins {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
    static Margins uniform(float v) { return {v, v, v, v}; }
    static Margins symmetric(float horizontal, float vertical) { return {horizontal, horizontal, vertical, vertical}; }
    bool operator==(const Margins&) const = default;
};

// A margin computed from the board scale: rounded to a whole point (halves away from zero) and
// kept within -128..127.
float scaled_margin(float points);

// The rectangle less the margins; never inverted (a side that would cross stops at the other).
Rect inset(Rect r, Margins m);

// One cell of a strip: a fraction of the strip's whole length, an exact length, or what the
// other cells and the gaps leave (shared equally between such cells, never below 0).
struct CellSize {
    enum class Kind { fraction, exact, remainder };
    Kind kind = Kind::remainder;
    float value = 0;
    static CellSize fraction(float f) { return {Kind::fraction, f}; }
    static CellSize exact(float points) { return {Kind::exact, points}; }
    static CellSize remainder() { return {Kind::remainder, 0}; }
};

enum class Axis { horizontal, vertical };

// The cells' rectangles, laid out from the left (or the top) with `gap` points between
// neighbours, each across the strip's whole height (or width).
std::vector<Rect> split_strip(Rect area, Axis axis, std::span<const CellSize> cells, float gap);

// Narrows the current window's clip rectangle to `area` grown to whole pixels. The renderer's
// scissor takes whole pixels and cuts a fractional rectangle's first row and column away, with
// the outline drawn along them.
void push_clip(Rect area);
void pop_clip();

// Runs `draw` for each cell with ImGui's clip rectangle narrowed to it and the cursor at its
// top-left corner.
void strip(Rect area, Axis axis, std::span<const CellSize> cells, float gap,
           const std::function<void(std::size_t index, Rect cell)>& draw);
void clipped(Rect area, const std::function<void(Rect)>& draw);

struct FrameStyle {
    std::optional<Rgba> fill;
    Rgba stroke = kTransparent;
    float stroke_width = 0;
    float rounding = 0;
    Margins inner;
    Margins outer;
};

// Paints the frame into the current window (fill, then the outline centred on the frame's edge)
// and returns its content rectangle: the area less the outer and the inner margins.
Rect frame(Rect area, const FrameStyle& style);
Rect frame_content(Rect area, const FrameStyle& style);

// The rectangle of the current window's remaining content region.
Rect available_rect();

}  // namespace korvane::ui
