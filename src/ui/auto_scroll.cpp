/*
 * Moves content taller than its area a little further each frame, and draws two such areas: a
 * wrapped text and the label and value rows of the daily study. The drawing functions paint at the
 * offset left by the frame before, then hand the content height to `scroll_area`, which applies
 * the mouse wheel and lets `advance_auto_scroll` move, pause or restart. `scroll_rows` does the
 * same through `advance_row_scroll`, which adds stops at row tops. The AutoScrollState passed in
 * is the memory between frames, so each area needs its own.
 */
#include "ui/auto_scroll.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "core/lines.h"
#include "core/unicode.h"
#include "text/visual.h"
#include "ui/measure.h"

namespace korvane::ui {

namespace {
constexpr float kFitSlack = 1.0f;  // overflow this small never scrolls
constexpr std::size_t kMainText = 7;
}  // namespace

void advance_auto_scroll(AutoScrollState& state, float max_scroll, float shown_offset, float dt, float multiplier) {
    // Written as a negation so that a NaN overflow also resets the state.
    if (!(max_scroll > kFitSlack)) {
        state = {};
        return;
    }
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    if (!std::isfinite(multiplier)) multiplier = 1.0f;
    state.offset = std::isfinite(shown_offset) ? std::clamp(shown_offset, 0.0f, max_scroll) : 0.0f;
    // A pause uses up the whole frame: even when it runs out here, movement starts with the next
    // call. Running out at the end puts the state back to its defaults.
    if (state.pause > 0) {
        state.pause = std::max(state.pause - dt, 0.0f);
        if (state.pause == 0 && state.at_end) state = {};
        return;
    }
    // Between 2.2 and 66 points a second; at multiplier 2 a frame of 0.1 s moves 4.4 points.
    state.offset += dt * kAutoScrollSpeed * std::clamp(multiplier, 0.1f, 3.0f);
    if (state.offset >= max_scroll) {
        state.offset = max_scroll;
        state.pause = kAutoScrollPause;
        state.at_end = true;
    }
}

void advance_row_scroll(AutoScrollState& state, float max_scroll, float shown_offset, float pitch, float dt,
                        float multiplier) {
    // With no usable row height, no overflow or a pause still running there is no next stop to
    // look for, and the plain scroll handles the frame.
    if (!(pitch > 0) || !std::isfinite(pitch) || !(max_scroll > kFitSlack) || state.pause > 0 ||
        !std::isfinite(shown_offset)) {
        advance_auto_scroll(state, max_scroll, shown_offset, dt, multiplier);
        return;
    }
    // The next row's top below the offset shown, or the end.
    const float shown = std::clamp(shown_offset, 0.0f, max_scroll);
    // With a pitch of 40, an offset of 40 gives floor(1.001) + 1 = 2 and a stop at 80; if the
    // overflow is 70, the stop is 70. The small addition keeps an offset a rounding error short of
    // 40 from stopping at 40 again.
    const float stop = std::min((std::floor(shown / pitch + 1e-3f) + 1) * pitch, max_scroll);
    advance_auto_scroll(state, max_scroll, shown, dt, multiplier);
    // Reaching the end keeps the longer pause set there. Otherwise an offset that passed the stop
    // is drawn back to it, so a long frame cannot skip a row.
    if (state.at_end || state.offset < stop) return;
    state.offset = stop;
    state.pause = kRowScrollPause;
}

namespace {

// The result may lie outside the scroll range; `advance_auto_scroll` clamps it.
float wheel_moved_offset(const AutoScrollState& state, Rect area, float wheel_line) {
    if (!ImGui::IsMouseHoveringRect(area.min, area.max)) return state.offset;
    return wheel_scrolled_offset(state.offset, ImGui::GetIO().MouseWheel, wheel_line, std::max(area.height(), 0.0f));
}

}  // namespace

void scroll_area(AutoScrollState& state, Rect area, float content_height, float wheel_line, float dt,
                 float multiplier) {
    const float max_scroll = std::max(content_height - std::max(area.height(), 0.0f), 0.0f);
    advance_auto_scroll(state, max_scroll, wheel_moved_offset(state, area, wheel_line), dt, multiplier);
}

void scroll_rows(AutoScrollState& state, Rect area, float content_height, float pitch, float dt, float multiplier) {
    const float max_scroll = std::max(content_height - std::max(area.height(), 0.0f), 0.0f);
    advance_row_scroll(state, max_scroll, wheel_moved_offset(state, area, pitch), pitch, dt, multiplier);
}

float wheel_scrolled_offset(float offset, float wheel, float line_height, float visible_height) {
    if (wheel == 0 || !std::isfinite(wheel)) return offset;
    // A positive turn scrolls back towards the start. With lines of 20 in an area of 100 the step
    // is min(100, 67) = 67, so one notch from 80 gives 13.
    const float step = std::min(5.0f * line_height, 0.67f * visible_height);
    return offset - wheel * std::max(step, 0.0f);
}

void auto_scrolling_text(Rect area, std::string_view id, const ThemePalette& palette, std::string_view text,
                         HAlign align, AutoScrollState& state, float size, float dt, float multiplier) {
    (void)id;  // the state is the area's memory; the id only names it for the caller
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return;
    const float width = std::max(area.width(), 0.0f);
    const FontRef font{FontFamily::proportional, size};
    // Hebrew is wrapped in reading order and each row then put in display order; wrapping a text
    // already reversed would start it at the wrong end.
    const TextOrder order = text::has_hebrew(trimmed) ? TextOrder::logical : TextOrder::display;
    const auto layout = layout_text(trimmed, font, order, width);

    push_clip(area);
    paint_layout(*layout, {area.min.x, area.min.y - state.offset}, width, palette[kMainText], align);
    pop_clip();

    scroll_area(state, area, layout->size.y, layout->line_height, dt, multiplier);
}

std::vector<StudyRow> study_rows(std::string_view text) {
    std::vector<StudyRow> rows;
    for (std::string_view line : lines_of(text, LineBreak::crlf, LastBreak::starts_line)) {
        line = trim(line);
        if (line.empty()) continue;
        // Only the first colon divides: "a: 3:5" becomes the label "a" and the value "3:5".
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            rows.push_back({{}, std::string(line)});
        else
            rows.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return rows;
}

StudyFit fit_study_rows(std::size_t rows, float base, float width, float height, float smallest,
                        const std::function<float(float)>& line_height,
                        const std::function<float(float)>& widest_label) {
    StudyFit fit;
    const float w = std::max(width, 1.0f);
    const float h = std::max(height, 1.0f);
    const float n = static_cast<float>(std::max<std::size_t>(rows, 1));
    fit.gap = base < 12 ? std::max(0.2f * base, 1.0f) : std::clamp(0.33f * base, 3.0f, 6.0f);
    // Five rows with base 20 in a height of 200: the gap is 6 and each row (200 - 24) / 5 = 35.2
    // high.
    fit.row_height = std::max(std::max(h - fit.gap * (n - 1), 1.0f) / n, 1.0f);
    fit.label_size = base + 2;
    fit.value_size = base;
    const float label_floor = std::max({0.6f * base, 5.0f, smallest});
    const float value_floor = std::max({0.55f * base, 4.5f, smallest});
    fit.label_size = std::max(fit.label_size, label_floor);
    fit.value_size = std::max(fit.value_size, value_floor);
    // Line heights are measured again in each pass, as they need not follow the font size exactly.
    // With rows of 35.2 the limit is 30.98; a line height of 40 gives r = 0.774 and takes a value
    // size of 20 to 15.5. Capping r at 0.98 makes each pass shrink by at least 2% until a floor
    // holds.
    for (fit.passes = 0; fit.passes < 12; ++fit.passes) {
        const float larger = std::max(line_height(fit.label_size), line_height(fit.value_size));
        if (larger <= 0.88f * fit.row_height) break;
        // The exact comparison works because std::max returns the floor itself.
        if (fit.label_size == label_floor && fit.value_size == value_floor) break;
        const float r = std::clamp(0.88f * fit.row_height / larger, 0.2f, 0.98f);
        fit.label_size = std::max(fit.label_size * r, label_floor);
        fit.value_size = std::max(fit.value_size * r, value_floor);
    }
    // At the floors the rows grow to hold their fonts as the shrinking would have them.
    fit.row_height =
        std::max(fit.row_height, std::max(line_height(fit.label_size), line_height(fit.value_size)) / 0.88f);
    fit.content_height = fit.row_height * n + fit.gap * (n - 1);
    // Ten points separate the columns. A width of 300 leaves c = 290 and a label between 90 and
    // 120, so a widest label of 104.3 gets 105 and the value 185. At 240 the 140 kept for the
    // value hold the label to 90. `hi` must not fall below `lo`, as std::clamp requires.
    const float c = std::max(w - std::min(std::max(w - 1, 0.0f), 10.0f), 1.0f);
    const float a = std::max(std::min(0.4f * w, 0.5f * c), 0.5f);
    const float lo = std::min(a, 90.0f);
    const float hi = std::max(std::min(a, c - std::min(c - lo, 140.0f)), lo);
    fit.label_width = std::clamp(std::max(std::ceil(widest_label(fit.label_size)), 0.0f), lo, hi);
    fit.value_width = std::max(c - fit.label_width, 1.0f);
    return fit;
}

namespace {

// One cell on one line: shrunk to fit its width, never below `smallest`, then cut with "…" if still
// too wide.
void study_cell(Rect cell, std::string_view text, FontFamily family, float size, float smallest, Rgba colour) {
    if (text.empty()) return;
    const bool hebrew = text::has_hebrew(text);
    const std::string_view shown = hebrew ? std::string_view(visual_text(text)) : text;
    const float width = std::max(cell.width(), 1.0f);
    const float measured = text_width_in_font(shown, {family, size});
    // A text 140 wide in a cell of 100 gets a factor of 0.7, so size 20 becomes 14, with 2% of the
    // width to spare.
    if (measured > width) size = std::max(size * std::clamp(width / measured * 0.98f, 0.1f, 1.0f), smallest);
    // Given in logical order, a cell too wide is cut at its end before it is ordered.
    label(cell, text,
          {.font = {family, size},
           .colour = colour,
           .align = hebrew ? HAlign::right : HAlign::left,
           .valign = VAlign::center,
           .overflow = Overflow::elide,
           .order = TextOrder::logical});
}

}  // namespace

void auto_scrolling_daily_study(Rect area, std::string_view id, const ThemePalette& palette, std::string_view text,
                                AutoScrollState& state, float base_size, float scale, float dt, float multiplier) {
    (void)id;
    if (trim(text).empty()) return;
    const std::vector<StudyRow> rows = study_rows(text);
    if (rows.empty()) {
        state = {};
        return;
    }
    const float smallest = smallest_legible_size(scale);
    const StudyFit fit = fit_study_rows(
        rows.size(), base_size, area.width(), area.height(), smallest,
        [](float size) { return font_line_height(size); },
        [&](float size) {
            float widest = 0;
            for (const auto& row : rows) {
                const std::string_view shown = text::has_hebrew(row.label) ? std::string_view(visual_text(row.label))
                                                                           : std::string_view(row.label);
                widest = std::max(widest, text_width_in_font(shown, {FontFamily::proportional, size}));
            }
            return widest;
        });
    const Rgba colour = palette[kMainText];
    const float w = std::max(area.width(), 1.0f);
    const float left = area.min.x;
    const float right = area.min.x + w;
    push_clip(area);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float top = area.min.y - state.offset + (fit.row_height + fit.gap) * static_cast<float>(i);
        const float bottom = top + fit.row_height;
        if (bottom < area.min.y || top > area.max.y) continue;
        const StudyRow& row = rows[i];
        // A row without a label gives its value the full width, over both columns.
        if (row.label.empty()) {
            study_cell({{left, top}, {right, bottom}}, row.value, FontFamily::proportional, fit.value_size, smallest,
                       colour);
            continue;
        }
        study_cell({{left, top}, {left + fit.value_width, bottom}}, row.value, FontFamily::proportional, fit.value_size,
                   smallest, colour);
        study_cell({{right - fit.label_width, top}, {right, bottom}}, row.label, FontFamily::bold, fit.label_size,
                   smallest, colour);
    }
    pop_clip();

    // Rows that fit add up to the area's height but for rounding, which `kFitSlack` absorbs, so
    // the state is reset; rows that grew past it leave an overflow to scroll.
    scroll_area(state, area, fit.content_height, fit.row_height + fit.gap, dt, multiplier);
}

}  // namespace korvane::ui
