#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/headless_imgui.h"
#include "text/visual.h"
#include "ui/measure.h"
#include "ui/panels/time_lists.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {
namespace {

using config::DisplayLanguage;
using config::ThemePreset;
using data::TimeLabel;

std::vector<TimeLabel> rows_of(std::size_t n, std::string label = "Mincha", std::string time = "1:45 pm") {
    return std::vector<TimeLabel>(n, TimeLabel{.time_text = std::move(time), .label = std::move(label)});
}

class ListBody : public test_support::HeadlessImGuiTest<> {
protected:
    // Plans inside a frame, where the fonts can measure.
    static ListLayout plan(Rect area, const std::vector<TimeLabel>& rows, float s = 1.0f) {
        ListLayout out;
        headless_->frame([&](Rect) { out = plan_list_body(area, rows, s); });
        return out;
    }
};

// How the rows share the area: with 1 × s between neighbours, the font following the rows down to
// the 0.76 × row cap but never below the legible 11 × s; rows that a legible font does not fit
// grow to hold it, and the list then reaches past the area.
TEST_F(ListBody, RowsShareTheAreaDownToTheLegibleSize) {
    struct Case {
        float width, height;
        std::size_t n;
        float s;
        float row_height;
        float font;
    };
    const float held = 11 / 0.76f;  // the row that holds an 11-point font
    const Case cases[] = {
        {400, 300, 10, 1.0f, 29.1f, 16.5f},  // capped at 16.5 × s
        {400, 300, 1, 1.0f, 300, 16.5f},
        {400, 300, 10, 0.5f, (300 - 4.5f) / 10, 8.25f},  // 16.5 × 0.5
        {400, 200, 10, 1.0f, 19.1f, 0.76f * 19.1f},      // the row cap, above the floor
        {400, 100, 10, 1.0f, held, 11},                  // 6.916 would be too small
        {400, 26.6f, 3, 1.0f, held, 11},
        {400, 20, 12, 1.0f, held, 11},
        {400, 0, 4, 1.0f, held, 11},
        {400, 12.9f, 6, 1.0f, 12.9f, 11},  // lower than a held row: a row as high as the area
        {600, 700, 40, 1.45f, 11 * 1.45f / 0.76f, 11 * 1.45f},
    };
    for (const Case& c : cases) {
        const Rect area{{10, 20}, {10 + c.width, 20 + c.height}};
        const ListLayout l = plan(area, rows_of(c.n, "Shacharis", "7:05 am"), c.s);
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " n=" << c.n << " s=" << c.s);
        ASSERT_EQ(l.rows.size(), c.n);
        EXPECT_FLOAT_EQ(l.row_height, c.row_height);
        EXPECT_NEAR(l.font_size, c.font, 1e-4);
        EXPECT_FLOAT_EQ(l.rows.front().min.y, 20);
        for (std::size_t i = 1; i < c.n; ++i) EXPECT_NEAR(l.rows[i].min.y - l.rows[i - 1].max.y, c.s, 1e-3);
        EXPECT_NEAR(l.content_height, l.rows.back().max.y - 20, 1e-3);
        if (l.font_size > 11 * c.s) {
            EXPECT_LE(l.content_height, c.height + 1e-3) << "fits when not held";
        }
        for (const Rect& r : l.rows) EXPECT_EQ(r.width(), c.width);
    }
    EXPECT_TRUE(plan({{0, 0}, {400, 300}}, {}).rows.empty());
}

// What happens to names that do not fit: one font for the list, shrunk in two rounds to the
// room beside the widest time, never below the legible 11 × s.
TEST_F(ListBody, WideNamesShrinkTheWholeListInTwoRounds) {
    const Rect area{{0, 0}, {300, 300}};
    const std::string name = "A long name of a class that fits after a shrink";
    std::vector<TimeLabel> rows = rows_of(4);
    rows[2].label = name;
    const ListLayout l = plan(area, rows);
    float fit = 0, wt = 0;
    headless_->frame([&](Rect) {
        wt = measure_widest_time(rows, l.font_size);
        fit = measure_widest_row_label(rows, l.font_size);
    });
    const float room = 300 - 8 - wt - 10 - 16;
    EXPECT_LT(l.font_size, 16.5f);
    EXPECT_GT(l.font_size, 11);
    EXPECT_LE(fit, room * 1.02f);  // the second round corrects the first one's estimate
    EXPECT_GT(fit, room * 0.9f);

    // A name that never fits stops at 11 × s.
    rows[2].label = std::string(300, 'W');
    EXPECT_FLOAT_EQ(plan(area, rows).font_size, 11);
    EXPECT_FLOAT_EQ(plan({{0, 0}, {300, 60}}, rows_of(30, std::string(2000, 'W'))).font_size, 11);
    EXPECT_FLOAT_EQ(plan(area, rows, 0.5f).font_size, 5.5f);
}

// A list whose rows need more room than the area scrolls by itself, as the text panels do; a list
// that fits stands still.
TEST_F(ListBody, AListTooLongForItsAreaScrolls) {
    const ThemePalette p = palette(ThemePreset::classic_dark);
    for (const auto& [height, scrolls] : {std::pair{100.0f, true}, std::pair{400.0f, false}}) {
        AutoScrollState s{0, 0, false};
        std::vector<TimeLabel> rows = rows_of(10);
        reset_painted_text_stats();
        headless_->frame([&](Rect) { list_body({{0, 0}, {300, height}}, p, rows, 1.0f, s, {1.0f, 1.0f}); });
        EXPECT_GE(painted_text_stats().smallest_size, 11) << height;
        EXPECT_EQ(s.offset > 0, scrolls) << height;
    }
}

// A list that scrolls stops with each row whole in its area long enough to read it: at least 3 s
// on the input clock, also when the area holds a single row (the modern Classes at 1280 × 720).
TEST_F(ListBody, AScrollingListShowsEachRowWholeForThreeSeconds) {
    const ThemePalette p = palette(ThemePreset::classic_dark);
    std::vector<TimeLabel> rows = rows_of(6);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].label += " " + std::to_string(i);
    const float dt = 1.0f / 30;
    for (float height : {12.9f, 18.0f, 35.0f, 60.0f}) {
        for (float speed : {0.5f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << "height " << height << " speed " << speed);
            const Rect area{{0, 0}, {300, height}};
            AutoScrollState scroll;
            ListLayout l;
            std::vector<float> whole_for(rows.size(), 0), longest(rows.size(), 0);
            float moved = 0;
            // Two minutes on the input clock: more than a whole cycle at either speed.
            for (int f = 0; f < 120 * 30; ++f) {
                const float before = scroll.offset;
                headless_->frame(
                    [&](Rect) {
                        l = plan_list_body(area, rows, 1.0f);
                        list_body(area, p, rows, 1.0f, scroll, {dt, speed});
                    },
                    dt);
                moved = std::max(moved, scroll.offset);
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const Rect r = l.rows[i];
                    const bool whole = r.min.y - before >= area.min.y - 1e-3f && r.max.y - before <= area.max.y + 1e-3f;
                    whole_for[i] = whole ? whole_for[i] + dt : 0;
                    longest[i] = std::max(longest[i], whole_for[i]);
                }
            }
            ASSERT_GT(moved, 0) << "the list scrolls";
            for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_GE(longest[i], 3.0f) << "row " << i;
        }
    }
}

TEST_F(ListBody, ColumnsFollowTheWidestTime) {
    std::vector<TimeLabel> rows = rows_of(3);
    rows[1].time_text = "10:45 pm";
    rows[1].label = "מעריב";
    const ListLayout l = plan({{50, 0}, {450, 200}}, rows);
    float wt = 0;
    headless_->frame([&](Rect) { wt = measure_widest_time(rows, l.font_size); });
    EXPECT_FLOAT_EQ(l.time_right, 50 + 16 + wt);
    EXPECT_FLOAT_EQ(l.label_left, l.time_right + 10);
    EXPECT_FLOAT_EQ(l.label_right, 450 - 8);
}

TEST(ListLabels, OnlyTheHebrewBlockIsRightAligned) {
    EXPECT_TRUE(right_aligned_label("מנחה"));
    EXPECT_TRUE(right_aligned_label("Mincha מנחה"));
    EXPECT_TRUE(right_aligned_label("\u05BF"));  // the first byte pair of the block
    EXPECT_TRUE(right_aligned_label("\u0590"));
    EXPECT_FALSE(right_aligned_label("Maariv"));
    EXPECT_FALSE(right_aligned_label("\uFB2A\uFB2B"));  // presentation forms only
    EXPECT_FALSE(right_aligned_label("\u0589"));        // Armenian, just below the block
    EXPECT_FALSE(right_aligned_label(""));
}

TEST(SchedulePalette, ReplacesFourColours) {
    for (ThemePreset t : {ThemePreset::classic_dark, ThemePreset::paper_light}) {
        const ThemePalette p = palette(t);
        const ThemePalette sp = schedule_palette(p);
        EXPECT_EQ(sp[1], p[5]);
        EXPECT_EQ(sp[2], faded(p[9], 0.55f));
        EXPECT_EQ(sp[7], p[6]);
        EXPECT_EQ(sp[8], faded(p[6], 0.62f));
        for (std::size_t k : {0, 3, 4, 5, 6, 9, 10, 11, 12}) EXPECT_EQ(sp[k], p[k]) << k;
        EXPECT_EQ(sp.heritage, p.heritage);
        EXPECT_EQ(sp.dark, p.dark);
    }
}

TEST(ListTitles, ByLanguage) {
    EXPECT_EQ(time_list_title(TimeList::zmanim, DisplayLanguage::hebrew), "זמנים");
    EXPECT_EQ(time_list_title(TimeList::tefillos, DisplayLanguage::english), "Tefillos");
    EXPECT_EQ(time_list_title(TimeList::classes, DisplayLanguage::hebrew), "שיעורים");
    EXPECT_EQ(schedule_title(DisplayLanguage::english), "Today's Schedule");
    EXPECT_EQ(schedule_title(DisplayLanguage::hebrew), "לוח היום");
}

// The vertices painted in one colour, from the board window's draw list.
std::vector<ImVec2> vertices_of(const ImDrawData* d, ImU32 colour) {
    std::vector<ImVec2> out;
    for (int i = 0; i < d->CmdListsCount; ++i)
        for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer)
            if (v.col == colour) out.push_back(v.pos);
    return out;
}

// The next row gets the band across the full width and both texts in colour 10; without a next
// row nothing is painted in the band's colour.
TEST_F(ListBody, NextRowIsMarked) {
    ThemePalette p = palette(ThemePreset::classic_dark);
    // Colours no other paint uses, so the vertices tell who painted what.
    p.colours[11] = Rgba{1, 2, 3, 255};
    p.colours[10] = Rgba{4, 5, 6, 255};
    std::vector<TimeLabel> rows = rows_of(3);
    rows[1].is_next = true;
    const Rect area{{0, 0}, {300, 90}};
    // Without anti-aliasing the band's vertices are the rectangle the code asks for, not its
    // half-point fringe.
    ImGui::SetCurrentContext(headless_->context());
    ImGui::GetStyle().AntiAliasedFill = false;
    AutoScrollState scroll;
    headless_->frame([&](Rect) { list_body(area, p, rows, 1.0f, scroll, {}); });
    ImGui::GetStyle().AntiAliasedFill = true;
    const auto band = vertices_of(headless_->draw_data(), to_imgui(p[11]));
    ASSERT_FALSE(band.empty());
    float min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (ImVec2 v : band) {
        min_x = std::min(min_x, v.x), max_x = std::max(max_x, v.x);
        min_y = std::min(min_y, v.y), max_y = std::max(max_y, v.y);
    }
    const float row_h = (90 - 2) / 3.0f;
    EXPECT_NEAR(min_x, 0, 1e-3);
    EXPECT_NEAR(max_x, 300, 1e-3);
    EXPECT_NEAR(min_y, row_h + 1 + 0.2f, 1e-3);
    EXPECT_NEAR(max_y, 2 * row_h + 1 - 0.2f, 1e-3);
    // Both texts of the next row, and only they, in colour 10.
    const auto marked = vertices_of(headless_->draw_data(), to_imgui(p[10]));
    ASSERT_FALSE(marked.empty());
    for (ImVec2 v : marked) {
        EXPECT_GE(v.y, min_y - 1);
        EXPECT_LE(v.y, max_y + 1);
    }

    rows[1].is_next = false;
    headless_->frame([&](Rect) { list_body(area, p, rows, 1.0f, scroll, {}); });
    EXPECT_TRUE(vertices_of(headless_->draw_data(), to_imgui(p[11])).empty());
}

// Hebrew names end 8 × s from the right edge; other names start after the time column.
TEST_F(ListBody, NamesAreAlignedByScript) {
    ThemePalette p = palette(ThemePreset::heritage);
    p.colours[7] = Rgba{7, 8, 9, 255};
    const Rect area{{0, 0}, {400, 40}};
    for (const char* name : {"מנחה", "Maariv"}) {
        const std::vector<TimeLabel> rows = {{.time_text = "", .label = name}};
        ListLayout l;
        headless_->frame([&](Rect) {
            l = plan_list_body(area, rows, 1.0f);
            AutoScrollState scroll;
            list_body(area, p, rows, 1.0f, scroll, {});
        });
        const auto glyphs = vertices_of(headless_->draw_data(), to_imgui(p[7]));
        ASSERT_FALSE(glyphs.empty()) << name;
        float min_x = 1e9, max_x = -1e9;
        for (ImVec2 v : glyphs) min_x = std::min(min_x, v.x), max_x = std::max(max_x, v.x);
        if (right_aligned_label(name)) {
            EXPECT_LE(max_x, 392.5f) << name;
            EXPECT_GT(max_x, 385) << name;
        } else {
            EXPECT_GE(min_x, l.label_left - 0.5f) << name;
            EXPECT_LT(min_x, l.label_left + 5) << name;
        }
    }
}

// Both looks draw all three lists on any cell, including empty lists and tiny cells.
TEST_F(ListBody, ColumnDrawsInBothLooks) {
    data::DisplayData d;
    d.zmanim = rows_of(9, "עלות השחר", "5:43");
    d.tefillos = rows_of(4, "Shacharis", "7:00 am");
    ListScrolls scrolls;
    for (ThemePreset t : {ThemePreset::heritage, ThemePreset::steel_blue, ThemePreset::paper_light})
        for (DisplayLanguage lang : {DisplayLanguage::hebrew, DisplayLanguage::english})
            for (Rect r : {Rect{{0, 0}, {600, 400}}, Rect{{0, 0}, {5, 5}}})
                headless_->frame([&](Rect) { center_lists_panel(r, palette(t), d, lang, 1.0f, scrolls, {}); });
    SUCCEED();
}

}  // namespace
}  // namespace korvane::ui
