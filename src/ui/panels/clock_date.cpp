/*
 * Paints the clock and the date bodies from the day's data, splitting each job into functions that
 * compute texts, sizes and shapes and functions that paint with the results. Hebrew strings pass
 * through `visual_text` before they are measured and drawn in display order; the masthead's Hebrew
 * date stays in logical order because its label wraps it. For the clock, `clock_shape` fixes the
 * geometry, the polygons and the time follow, and the detail lines come last inside the clipped
 * lower area. Those lines read the caller's scroll state while drawing and advance it afterwards,
 * so the state must persist between frames.
 */
#include "ui/panels/clock_date.h"

#include <algorithm>
#include <cstdio>

#include "core/unicode.h"
#include "text/visual.h"
#include "ui/auto_scroll.h"
#include "ui/measure.h"
#include "ui/panels/framed.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

namespace {

// A strong one-line label centred in its box, cut with "…" when too wide.
void centred_line(Rect box, std::string_view display_text, float size, Rgba colour) {
    // The text must arrive in display order: the label is told so, and its cut is made on the
    // string as it stands.
    label(box, display_text,
          {.font = {FontFamily::bold, size},
           .colour = colour,
           .align = HAlign::center,
           .valign = VAlign::center,
           .overflow = Overflow::elide,
           .order = TextOrder::display});
}

}  // namespace

std::string countdown_line_text(std::int64_t n) {
    // Division and remainder both round toward zero, so each part is held at 0 separately: 125
    // gives 2 and 5, shown as "02:05", while -65 gives -1 and -5, shown as "00:00".
    const std::int64_t m = std::max<std::int64_t>(n / 60, 0);
    const std::int64_t q = std::max<std::int64_t>(n % 60, 0);
    char digits[48];
    // The width of two is a minimum, so long waits keep all their digits: 6000 seconds reads
    // "100:00". The buffer has room for the largest 64-bit minute count.
    std::snprintf(digits, sizeof digits, "%02lld:%02lld", static_cast<long long>(m), static_cast<long long>(q));
    return std::string("סזק\"ש בעוד ") + digits;
}

std::vector<DetailLine> clock_detail_lines(const data::DisplayData& d, const ThemePalette& p, bool show_countdown,
                                           float s) {
    std::vector<DetailLine> lines;
    // The weekday is added without a blank check, so the result always holds at least one line.
    lines.push_back({visual_text(d.weekday_he), faded(p[6], 0.82f), 23 * s});
    // Only the presence of the countdown is tested, not its value: one that has reached zero or
    // gone below still shows a line with "00:00".
    if (show_countdown && d.sof_zman_ksh_countdown)
        lines.push_back({visual_text(countdown_line_text(*d.sof_zman_ksh_countdown)), Rgba{255, 105, 92, 255}, 22 * s});
    // The list holds pointers because a braced list of strings would copy each one every frame.
    for (const std::string* t :
         {&d.shabbos_mevarchim_he, &d.motzaei_shabbat_text, &d.candle_lighting_text, &d.pirkei_avot_text}) {
        const std::string_view v = trim(*t);
        if (!v.empty()) lines.push_back({visual_text(v), p[6], 19 * s});
    }
    if (const std::string_view v = trim(d.upcoming_event_he); !v.empty())
        lines.push_back({visual_text(v), p[9], 23 * s});
    return lines;
}

DetailRows detail_rows(ImVec2 available, std::size_t lines, float s) {
    const float gap = std::max(s, 0.5f);
    // No lines count as one, which keeps the division below defined.
    const float k = static_cast<float>(std::max<std::size_t>(lines, 1));
    // The gaps are taken off before the height is shared out: 100 points for 4 lines at scale 1
    // leave 97, so each row gets 24.25. Both sizes stay at 1 point or more even when the area has
    // collapsed.
    return {.gap = gap,
            .row_height = std::max((std::max(available.y, 1.0f) - gap * (k - 1)) / k, 1.0f),
            .row_width = std::max(available.x, 1.0f)};
}

float detail_font_size(float line_size, float row_height, float s) {
    // In a row of 24.25 points a 23 point line is first held to about 18.9; the legible size is
    // applied last, so it wins over the row.
    return legible_size(std::min(line_size, 0.78f * row_height), s);
}

void render_clock_detail_lines(Rect area, const ThemePalette& p, const data::DisplayData& d, bool show_countdown,
                               float s, AutoScrollState& scroll, ScrollPace pace) {
    const auto lines = clock_detail_lines(d, p, show_countdown, s);
    const DetailRows rows = detail_rows({area.width(), area.height()}, lines.size(), s);
    push_clip(area);
    // The offset shifts the whole stack up, and the clip hides what leaves the area.
    float y = area.min.y - scroll.offset;
    for (const DetailLine& line : lines) {
        const float size = detail_font_size(line.size, rows.row_height, s);
        // A row grows only when the legible size has pushed the font past 0.78 of it; otherwise
        // `size / 0.78` is no larger than the shared height.
        const float height = std::max(rows.row_height, size / 0.78f);
        const Rect box{{area.min.x, y}, {area.min.x + rows.row_width, y + height}};
        // Rows outside the area are not painted, but `y` still moves past them, because the
        // content height below is derived from where it ends.
        if (box.max.y >= area.min.y && box.min.y <= area.max.y) centred_line(box, line.text, size, line.colour);
        y += height + rows.gap;
    }
    pop_clip();
    // The loop leaves `y` one gap below the last row and shifted up by the offset, so both are
    // undone. Four rows of 24.25 with gaps of 1 give 100, whatever the offset.
    const float content = y - rows.gap + scroll.offset - area.min.y;
    // The scroll range is only the part that does not fit, or 0 when everything does. Advancing
    // after the loop keeps the offset the same for all rows of this frame and for the content
    // height.
    advance_auto_scroll(scroll, std::max(content - std::max(area.height(), 0.0f), 0.0f), scroll.offset, pace.dt,
                        pace.speed);
}

ClockShape clock_shape(Rect area, float s) {
    ClockShape c;
    c.panel = inset(area, Margins::uniform(3));
    const float w = c.panel.width(), h = c.panel.height();
    // Each size is a scaled length capped by a share of the panel, so a small panel keeps its
    // proportions. For a 400 by 200 panel at scale 1 the roof is 54, the band 38.88, `peak_in` 64
    // and `peak_half` 49.92.
    c.roof = std::min(54 * s, 0.31f * h);
    c.band = 0.72f * c.roof;
    c.peak_in = std::min(78 * s, 0.16f * w);
    // A factor below 1 keeps the outer foot of each peak inside the panel, and with `peak_in` at
    // most 0.16 of the width the two peaks cannot meet.
    c.peak_half = 0.78f * c.peak_in;
    c.time_centre = {(c.panel.min.x + c.panel.max.x) * 0.5f, c.panel.min.y + 0.4f * c.roof};
    c.time_size = std::min(46 * s, c.band);
    // The details start below the band, which ends at 0.72 of the roof, but slightly above the
    // feet of the peaks.
    c.details = {{c.panel.min.x + 16, c.panel.min.y + 0.88f * c.roof}, {c.panel.max.x - 16, c.panel.max.y - 8}};
    // On a tiny panel the fixed margins cross: 20 points wide would put the right edge 12 points
    // left of the left one. The rectangle then collapses to empty instead of turning inside out.
    c.details.max.x = std::max(c.details.max.x, c.details.min.x);
    c.details.max.y = std::max(c.details.max.y, c.details.min.y);
    return c;
}

void heritage_clock_panel(Rect area, const ThemePalette& p, const data::DisplayData& d, float s,
                          AutoScrollState& details_scroll, ScrollPace pace) {
    const ClockShape c = clock_shape(area, s);
    const float x0 = c.panel.min.x, y0 = c.panel.min.y, x1 = c.panel.max.x, y1 = c.panel.max.y;
    const float g = c.roof, b = c.band, o = c.peak_in, t = c.peak_half;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 body = to_imgui(p[5]);
    dl->AddRectFilled({x0, y0 + b}, {x1, y1}, body);
    dl->AddTriangleFilled({x0 + o - t, y0 + g}, {x0 + o, y0}, {x0 + o + t, y0 + g}, body);
    dl->AddTriangleFilled({x1 - o - t, y0 + g}, {x1 - o, y0}, {x1 - o + t, y0 + g}, body);
    // The band is painted last because it overlaps the inner slopes of the peaks: level with its
    // lower edge a peak reaches about 1.56 × `o` from the side, while the band already begins at
    // 1.04 × `o`.
    dl->AddQuadFilled({x0 + 1.36f * o, y0}, {x1 - 1.36f * o, y0}, {x1 - 1.04f * o, y0 + b}, {x0 + 1.04f * o, y0 + b},
                      to_imgui(p[3]));

    // The time is laid out before painting because its measured size is needed to centre it on
    // `time_centre`.
    auto time = layout_text(d.current_time_text, {FontFamily::proportional, c.time_size}, TextOrder::display);
    paint_layout(*time, {c.time_centre.x - time->size.x * 0.5f, c.time_centre.y - time->size.y * 0.5f}, time->size.x,
                 p[4]);
    clipped(c.details, [&](Rect r) { render_clock_detail_lines(r, p, d, false, s, details_scroll, pace); });
}

std::string date_heading_he(const data::DisplayData& d) {
    const std::string_view h = trim(d.holidays_he), portion = trim(d.parsha_he);
    if (!h.empty() && !portion.empty()) return std::string(h) + " • " + std::string(portion);
    // With both parts blank this returns an empty string, which `masthead_date_body` handles
    // separately.
    return std::string(h.empty() ? portion : h);
}

DateBodySizes date_body_sizes(ImVec2 available, std::string_view heading, float s) {
    DateBodySizes z;
    z.gap = std::max(3 * s, 1.0f);
    // Three rows have two gaps between them: 96 points at scale 1 give gaps of 3 and rows of 30,
    // so fonts are capped at 23.4 before the legible size is applied.
    z.row_height = std::max(std::max(available.y - 2 * z.gap, 1.0f) / 3, 1.0f);
    const float cap = 0.78f * z.row_height;
    // Held to the row, but never below the legible size: a crowded body clips before it shrinks
    // out of sight.
    const float smallest = smallest_legible_size(s);
    // Drawn bold (`centred_line`), so measured bold: a face wider than the regular one would
    // otherwise cut the heading.
    z.heading = legible_size(std::min(step_down_fit(heading, 42 * s, smallest, available.x, FontFamily::bold), cap), s);
    z.hebrew_date = legible_size(std::min(25 * s, cap), s);
    z.civil_date = legible_size(std::min(21 * s, cap), s);
    return z;
}

void heritage_date_panel_body(Rect area, const data::DisplayData& d, const ThemePalette& p, float s) {
    const std::string heading = visual_text(date_heading_he(d));
    const std::string hebrew_date = visual_text(d.hebrew_date_he);
    const DateBodySizes z = date_body_sizes({area.width(), area.height()}, heading, s);
    // The views point into the local strings above, which therefore have to live until the loop is
    // done.
    const std::pair<std::string_view, float> rows[] = {
        {heading, z.heading}, {hebrew_date, z.hebrew_date}, {d.civil_date, z.civil_date}};
    float y = area.min.y;
    for (const auto& [text, size] : rows) {
        centred_line({{area.min.x, y}, {area.max.x, y + z.row_height}}, text, size, p[7]);
        y += z.row_height + z.gap;
    }
}

void heritage_date_panel(Rect area, const ThemePalette& p, const data::DisplayData& d, float s) {
    // Capturing by reference works because `framed_panel` runs the body before it returns.
    framed_panel(area, p, s, std::string_view(d.weekday_en),
                 [&](Rect body) { heritage_date_panel_body(body, d, p, s); });
}

std::string upper_weekday(std::string_view weekday) {
    std::string out(weekday);
    // Only the bytes a to z change, so the bytes of multi-byte UTF-8 characters pass through
    // intact.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void masthead_date_body(Rect area, const ThemePalette& p, const data::DisplayData& d, float s) {
    float y = area.min.y;
    // One centred item of the stack; returns its height.
    auto item = [&](std::string_view display_text, FontRef font, Rgba colour, Overflow overflow) {
        // Each item gets all the space left below `y`, and the height actually painted moves `y`
        // on, so the order of the calls is the order on screen.
        const Rect painted = label({{area.min.x, y}, area.max}, display_text,
                                   {.font = font,
                                    .colour = colour,
                                    .align = HAlign::center,
                                    .overflow = overflow,
                                    .order = TextOrder::display});
        y += std::max(painted.height(), 0.0f);
    };
    item(upper_weekday(d.weekday_en), {FontFamily::bold, 14 * s}, p[9], Overflow::elide);
    // The gap is a tenth of the height still free, within fixed bounds: 100 points left give 10,
    // 300 give 18.
    y += std::clamp(0.1f * (area.max.y - y), 6.0f, 18.0f);
    const std::string heading = visual_text(date_heading_he(d));
    const float heading_size = step_down_fit(heading, 46 * s, 16 * s, area.width(), FontFamily::bold);
    // An empty heading still takes up one line, so the dates below keep their place on days
    // without one.
    if (heading.empty())
        y += font_line_height(heading_size);
    else
        item(heading, {FontFamily::bold, heading_size}, p[6], Overflow::elide);
    y += 8 * s;
    // The Hebrew date wraps, so it is reordered row by row after wrapping.
    const Rect painted = label({{area.min.x, y}, area.max}, d.hebrew_date_he,
                               {.font = {FontFamily::proportional, 23 * s},
                                .colour = p[6],
                                .align = HAlign::center,
                                .overflow = Overflow::wrap});
    y += std::max(painted.height(), 0.0f);
    y += 3 * s;
    item(d.civil_date, {FontFamily::bold, 18 * s}, faded(p[6], 0.72f), Overflow::elide);
}

}  // namespace korvane::ui
