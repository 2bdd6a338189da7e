/*
 * Draws the day's times as rows of a time and a name, either in framed heritage panels or in the
 * sections of one modern column. center_lists_panel divides the area and picks the rows and scroll
 * state for each list, and both styles end in list_body. That asks plan_list_body for the font
 * size and row places, paints the rows in view shifted by the scroll offset, and then passes the
 * content height to scroll_rows. The plan is made anew for each draw and leaves scrolling out; the
 * position lives in the caller's AutoScrollState. Measuring and painting both need a current ImGui
 * frame and window.
 */
#include "ui/panels/time_lists.h"

#include <algorithm>

#include "core/unicode.h"
#include "text/visual.h"
#include "ui/auto_scroll.h"
#include "ui/measure.h"
#include "ui/panels/framed.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

namespace {

using config::DisplayLanguage;

// Views of string literals, so a title handed out by time_list_title stays valid for the whole
// run.
struct TitlePair {
    std::string_view hebrew;
    std::string_view english;
};
// Kept in the order of TimeList, because time_list_title indexes the table with the enum's value;
// a new list needs its entry at the same place.
constexpr TitlePair kListTitles[] = {{"זמנים", "Zmanim"}, {"תפילות", "Tefillos"}, {"שיעורים", "Classes"}};

// Hebrew letters and marks only: names made of presentation forms alone stay left-aligned.
bool has_hebrew_block(std::string_view s) {
    // Bytes can be compared without decoding: in UTF-8, D6 and D7 occur only as the first byte of
    // a two-byte character. Presentation forms start with EF and so do not match.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // U+0590..U+05BF are D6 90..BF and U+05C0..U+05FF are D7 80..BF.
        if (c == 0xD7) return true;
        // D6 also begins characters below U+0590, Armenian ones among them, so the second byte
        // decides. A D6 that ends the text does not count.
        if (c == 0xD6 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x90) return true;
    }
    return false;
}

// A text anchored at `x`; one wider than `max_width` is cut with "…" where it ends (on the left
// for a right-to-left label).
void paint_at(std::string_view text, TextOrder order, FontRef font, Rgba colour, float x, float cy, bool right_edge,
              float max_width = 0) {
    // Laid out whole first and again only when too wide; a `max_width` of 0 means no limit.
    auto layout = layout_text(text, font, order);
    if (max_width > 0 && layout->size.x > max_width) layout = layout_text_cut(text, font, order, max_width);
    // Taken from the final layout, so a cut text anchored on the right still ends exactly at `x`.
    const float left = right_edge ? x - layout->size.x : x;
    paint_layout(*layout, {left, cy - layout->size.y * 0.5f}, layout->size.x, colour);
}

}  // namespace

std::string_view time_list_title(TimeList list, DisplayLanguage language) {
    const TitlePair& t = kListTitles[static_cast<std::size_t>(list)];
    return language == DisplayLanguage::english ? t.english : t.hebrew;
}

std::string_view schedule_title(DisplayLanguage language) {
    return language == DisplayLanguage::english ? "Today's Schedule" : "לוח היום";
}

// Reads from `p` and writes to `out`, so no replaced colour feeds another. Slots 9, 10 and 11 stay
// as they were, which keeps the marking of the next row; ordinary rows, painted with slot 7, take
// the colour of slot 6.
ThemePalette schedule_palette(const ThemePalette& p) {
    ThemePalette out = p;
    out.colours[1] = p[5];
    out.colours[2] = faded(p[9], 0.55f);
    out.colours[7] = p[6];
    out.colours[8] = faded(p[6], 0.62f);
    return out;
}

// One Hebrew letter or mark anywhere is enough, so a mostly English name with a Hebrew word also
// goes to the right edge.
bool right_aligned_label(std::string_view label) {
    return has_hebrew_block(label);
}

ListLayout plan_list_body(Rect area, std::span<const data::TimeLabel> rows, float a) {
    ListLayout out;
    // Also guards the divisions by `n` and the `rows.back()` further down.
    if (rows.empty()) return out;
    const float n = static_cast<float>(rows.size());
    const float x0 = area.min.x, x1 = area.max.x, y0 = area.min.y;
    const float W = area.width(), H = area.height();
    const float floor = smallest_legible_size(a);
    out.gap = a;
    // An equal share of the height after the gaps: 10 rows in 209 units at scale 1 get (209 - 9) /
    // 10 = 20 each.
    out.row_height = std::max(std::max(H - (n - 1) * a, 1.0f) / n, 1.0f);
    // The row less a small margin, held between 6 and 16.5 scaled units and to 76% of the row. For
    // a row of 20 at scale 1, 18 is clamped to 16.5 and then capped at 15.2.
    float fs =
        std::min(std::clamp(std::max(H - (n - 1) * a, 0.0f) / n - 2 * a, 6 * a, 16.5f * a), 0.76f * out.row_height);
    // Applied after the cap, so legibility wins over fitting; the row height is raised to match
    // below.
    fs = std::max(fs, floor);
    // Two rounds exactly: the second corrects for the narrower time column after a shrink.
    for (int round = 0; round < 2; ++round) {
        // What is left for names after the insets and the time column: 16 on the left, 10 between
        // the columns and 8 on the right, all scaled. These must agree with `time_right`,
        // `label_left` and `label_right` below.
        const float wt = measure_widest_time(rows, fs);
        const float room = std::max(W - 8 * a - wt - 10 * a - 16 * a, 1.0f);
        const float wl = measure_widest_row_label(rows, fs);
        // Shrinks in proportion to the excess: names 180 wide in a room of 126 bring a size of 15
        // to 10.5, unless the floor is higher. The size only goes down here.
        if (wl > room) fs = std::max(fs * room / wl, floor);
    }
    out.font_size = fs;
    // Rows hold their font as a row of the shared height would at the cap; in an area lower than
    // that which still holds a line of the font, a row is as high as the area, so that it can be
    // seen whole.
    const float held = fs / 0.76f;
    // With the font held at 12, a row needs about 15.8. Twenty rows sharing 100 units would get
    // 4.05 each, so they grow to 15.8 and the content, with gaps of 1, reaches about 335 and
    // overflows.
    out.row_height = std::max(out.row_height, H >= fs ? std::min(held, H) : held);
    // Measured again because the last round may have changed the size.
    out.time_right = x0 + 16 * a + measure_widest_time(rows, fs);
    out.label_left = out.time_right + 10 * a;
    out.label_right = x1 - 8 * a;
    out.rows.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float top = y0 + static_cast<float>(i) * (out.row_height + a);
        // Absolute positions for an unscrolled list; list_body subtracts the offset from its own
        // copy.
        out.rows.push_back({{x0, top}, {x1, top + out.row_height}});
    }
    // Runs to the bottom of the last row, with no gap counted after it.
    out.content_height = out.rows.back().max.y - y0;
    return out;
}

void list_body(Rect area, const ThemePalette& p, std::span<const data::TimeLabel> rows, float a,
               AutoScrollState& scroll, ScrollPace pace) {
    // An empty list leaves its scroll state untouched.
    if (rows.empty()) return;
    const ListLayout plan = plan_list_body(area, rows, a);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const FontRef time_font{FontFamily::monospace, plan.font_size};
    const FontRef label_font{FontFamily::proportional, plan.font_size};
    push_clip(area);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const data::TimeLabel& row = rows[i];
        Rect r = plan.rows[i];
        r.min.y -= scroll.offset;
        r.max.y -= scroll.offset;
        // Rows wholly outside the area are skipped; those partly inside are trimmed by the clip.
        if (r.max.y < area.min.y || r.min.y > area.max.y) continue;
        const float cy = r.center().y;
        // Filled before the texts so that they lie on top of it.
        if (row.is_next)
            dl->AddRectFilled({r.min.x, r.min.y + 0.2f * a}, {r.max.x, r.max.y - 0.2f * a}, to_imgui(p[11]), 6.0f);
        const Rgba colour = row.is_next ? p[10] : p[7];
        // Passed without a width limit, as the column was measured for the widest time at this
        // size.
        paint_at(row.time_text, TextOrder::display, time_font, colour, plan.time_right, cy, true);
        // A name that does not fit at the legible size stops short of its time, whichever side it
        // is aligned to; it is cut before it is ordered, so it keeps its beginning.
        const float room = std::max(plan.label_right - plan.label_left, 1.0f);
        // `room` is kept at 1 or more because paint_at would take 0 as no limit and let the name
        // run over the times.
        if (right_aligned_label(row.label))
            paint_at(row.label, TextOrder::logical, label_font, colour, plan.label_right, cy, true, room);
        else
            paint_at(row.label, TextOrder::logical, label_font, colour, plan.label_left, cy, false, room);
    }
    pop_clip();

    // Comes after painting, so a change of offset shows from the next draw. The step is a row and
    // its gap, the distance between the tops of two rows.
    scroll_rows(scroll, area, plan.content_height, plan.row_height + plan.gap, pace.dt, pace.speed);
}

void heritage_list_panel(Rect area, const ThemePalette& p, std::string_view title,
                         std::span<const data::TimeLabel> rows, float s, AutoScrollState& scroll, ScrollPace pace) {
    framed_panel(area, p, s, title, [&](Rect body) { list_body(body, p, rows, s, scroll, pace); });
}

namespace {

constexpr Margins kSectionInner{10, 10, 8, 8};
constexpr Margins kSectionOuter{3, 3, 3, 3};
// Multiplied by the scale where used. schedule_section and the height estimate below share these
// three constants, so a change to one reaches both.
constexpr float kSectionHeading = 25;

// The height a schedule section needs for its heading and one row of names at the legible size.
float schedule_section_height_for_a_row(float s) {
    // Mirrors the layout of schedule_section: margins, heading, the spacing under it, and a row
    // sized as plan_list_body holds the font, with one unit to spare. A change to that layout must
    // be repeated here.
    return kSectionOuter.top + kSectionOuter.bottom + kSectionInner.top + kSectionInner.bottom + kSectionHeading * s +
           ImGui::GetStyle().ItemSpacing.y + smallest_legible_size(s) / 0.76f + 1;
}

}  // namespace

void schedule_section(Rect area, const ThemePalette& p, std::string_view title, std::span<const data::TimeLabel> rows,
                      float s, AutoScrollState& scroll, ScrollPace pace) {
    const Rect inside = frame(area, {.fill = Rgba{0, 0, 0, 22},
                                     .stroke = faded(p[6], 0.14f),
                                     .stroke_width = 1.0f,
                                     .rounding = 8,
                                     .inner = kSectionInner,
                                     .outer = kSectionOuter});
    // The heading has a fixed height and the list takes the rest, so a low section loses rows
    // first.
    const CellSize cells[] = {CellSize::exact(kSectionHeading * s), CellSize::remainder()};
    strip(inside, Axis::vertical, cells, ImGui::GetStyle().ItemSpacing.y, [&](std::size_t i, Rect cell) {
        if (i == 0)
            paint_section_heading(cell, title, p[9], 15);
        else
            list_body(cell, p, rows, s, scroll, pace);
    });
}

void command_center_title(Rect area, const ThemePalette& p, std::string_view text, float s) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float cy = area.center().y;
    // The dot's slot is 8 scaled units wide and the circle 7, centred in it.
    const float dot = 8 * s;
    dl->AddCircleFilled({area.min.x + dot * 0.5f, cy}, 3.5f * s, to_imgui(p[9]));
    float x = area.min.x + dot + gap;
    auto title = layout_text(text, {FontFamily::bold, 18 * s});
    paint_layout(*title, {x, cy - title->size.y * 0.5f}, title->size.x, p[6]);
    x += title->size.x + gap;
    // A title that reaches the right edge gets no rule, which would otherwise run backwards.
    if (x < area.max.x) dl->AddLine({x, cy}, {area.max.x, cy}, to_imgui(faded(p[6], 0.18f)), 1.0f);
}

void center_lists_panel(Rect area, const ThemePalette& p, const data::DisplayData& d, DisplayLanguage language, float s,
                        ListScrolls& scrolls, ScrollPace pace) {
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    // Views into `d`, not copies; they are used within this call.
    auto list = [&](TimeList which) -> std::span<const data::TimeLabel> {
        switch (which) {
            case TimeList::zmanim: return d.zmanim;
            case TimeList::tefillos: return d.tefillos;
            case TimeList::classes: return d.classes;
        }
        return {};
    };
    // Returned by reference so that each list advances its own position in the caller's `scrolls`.
    auto scroll = [&](TimeList which) -> AutoScrollState& {
        switch (which) {
            case TimeList::zmanim: return scrolls.zmanim;
            case TimeList::tefillos: return scrolls.tefillos;
            case TimeList::classes: return scrolls.classes;
        }
        return scrolls.zmanim;
    };
    if (p.heritage) {
        const CellSize columns[] = {CellSize::fraction(0.54f), CellSize::remainder()};
        // Heritage gives the zmanim the left column and stacks the tefillos over the classes in
        // the right one.
        const CellSize stack[] = {CellSize::fraction(0.6f), CellSize::remainder()};
        strip(area, Axis::horizontal, columns, spacing.x, [&](std::size_t i, Rect cell) {
            if (i == 0)
                return heritage_list_panel(cell, p, time_list_title(TimeList::zmanim, language), list(TimeList::zmanim),
                                           s, scroll(TimeList::zmanim), pace);
            strip(cell, Axis::vertical, stack, spacing.y, [&](std::size_t j, Rect part) {
                const TimeList which = j == 0 ? TimeList::tefillos : TimeList::classes;
                heritage_list_panel(part, p, time_list_title(which, language), list(which), s, scroll(which), pace);
            });
        });
        return;
    }
    // The outer frame takes its colours from `p`; the title and the sections take theirs from
    // `sp`.
    const ThemePalette sp = schedule_palette(p);
    const Rect inside = frame(area, {.fill = p[5],
                                     .stroke = faded(p[9], 0.55f),
                                     .stroke_width = 1.5f,
                                     .rounding = 12,
                                     .inner = Margins::symmetric(16, 12),
                                     .outer = Margins::uniform(3)});
    const CellSize rows[] = {CellSize::exact(30 * s), CellSize::remainder()};
    const CellSize columns[] = {CellSize::fraction(0.57f), CellSize::remainder()};
    strip(inside, Axis::vertical, rows, spacing.y, [&](std::size_t i, Rect row) {
        if (i == 0) return command_center_title(row, sp, schedule_title(language), s);
        strip(row, Axis::horizontal, columns, spacing.x, [&](std::size_t j, Rect cell) {
            if (j == 0)
                return schedule_section(cell, sp, time_list_title(TimeList::zmanim, language), list(TimeList::zmanim),
                                        s, scroll(TimeList::zmanim), pace);
            // Classes keep at least one row at the legible size (a low middle row would leave them
            // a sliver): what they lack is taken from the Tefillos above, which scroll instead.
            const float tefillos = std::max(
                std::min(0.67f * cell.height(), cell.height() - spacing.y - schedule_section_height_for_a_row(s)),
                0.0f);
            // With a spacing of 8 and a section needing 80, a cell of 300 gives the tefillos 201,
            // the 67% share. A cell of 200 gives them 112 instead of 134, which leaves the classes
            // their 80.
            const CellSize stack[] = {CellSize::exact(tefillos), CellSize::remainder()};
            strip(cell, Axis::vertical, stack, spacing.y, [&](std::size_t k, Rect part) {
                const TimeList which = k == 0 ? TimeList::tefillos : TimeList::classes;
                schedule_section(part, sp, time_list_title(which, language), list(which), s, scroll(which), pace);
            });
        });
    });
}

}  // namespace korvane::ui
