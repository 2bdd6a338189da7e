#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text/visual.h"
#include "ui/headless.h"
#include "ui/measure.h"
#include "ui/panels/clock_date.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {
namespace {

using config::ThemePreset;

TEST(ClockShape, RoofBandAndPeaksFromThePanelSize) {
    // Areas 6 points larger than the panel rectangles, for the 3-point inset.
    const ClockShape wide = clock_shape({{0, 0}, {306, 186}}, 1.0f);
    EXPECT_FLOAT_EQ(wide.roof, 54);
    EXPECT_FLOAT_EQ(wide.band, 38.88f);
    EXPECT_FLOAT_EQ(wide.peak_in, 48);
    EXPECT_FLOAT_EQ(wide.peak_half, 37.44f);
    EXPECT_FLOAT_EQ(wide.time_size, 38.88f);
    EXPECT_FLOAT_EQ(wide.time_centre.x, 153);
    EXPECT_FLOAT_EQ(wide.time_centre.y, 3 + 21.6f);
    EXPECT_EQ(wide.details, (Rect{{19, 3 + 47.52f}, {287, 175}}));

    const ClockShape narrow = clock_shape({{0, 0}, {206, 186}}, 1.0f);
    EXPECT_FLOAT_EQ(narrow.peak_in, 32);
    EXPECT_FLOAT_EQ(narrow.peak_half, 24.96f);
    EXPECT_FLOAT_EQ(1.36f * narrow.peak_in, 43.52f);

    // A low panel: the roof follows the height, and a tiny one never inverts its detail area.
    EXPECT_FLOAT_EQ(clock_shape({{0, 0}, {306, 106}}, 1.0f).roof, 0.31f * 100);
    const ClockShape tiny = clock_shape({{0, 0}, {20, 10}}, 1.0f);
    EXPECT_GE(tiny.details.width(), 0);
    EXPECT_GE(tiny.details.height(), 0);
}

TEST(ClockDetails, CountdownText) {
    const std::string prefix = "סזק\"ש בעוד ";
    EXPECT_EQ(countdown_line_text(605), prefix + "10:05");
    EXPECT_EQ(countdown_line_text(59), prefix + "00:59");
    EXPECT_EQ(countdown_line_text(7200), prefix + "120:00");
    EXPECT_EQ(countdown_line_text(0), prefix + "00:00");
    EXPECT_EQ(countdown_line_text(-61), prefix + "00:00");
}

class ClockDetailLines : public ::testing::Test {
protected:
    ThemePalette p = palette(ThemePreset::heritage);
    data::DisplayData d;
    std::vector<std::string> texts(bool countdown) const {
        std::vector<std::string> out;
        for (const DetailLine& l : clock_detail_lines(d, p, countdown, 1.0f)) out.push_back(l.text);
        return out;
    }
};

TEST_F(ClockDetailLines, OrdinaryDayHasOnlyTheWeekdayEvenWhenEmpty) {
    EXPECT_EQ(texts(true), std::vector<std::string>{""});
    d.weekday_he = "יום שני";
    d.candle_lighting_text = "  \t ";
    d.upcoming_event_he = " ";
    const auto lines = clock_detail_lines(d, p, false, 1.0f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, text::visual("יום שני"));
    EXPECT_EQ(lines[0].colour, faded(p[6], 0.82f));
    EXPECT_FLOAT_EQ(lines[0].size, 23);
}

TEST_F(ClockDetailLines, OrderColoursAndTheCountdownOnlyWhenAsked) {
    d.weekday_he = "יום ששי";
    d.candle_lighting_text = " הדלקת נרות 4:12 ";
    d.upcoming_event_he = "ראש חודש טבת ביום ראשון";
    d.sof_zman_ksh_countdown = 605;
    EXPECT_EQ(texts(false), (std::vector<std::string>{text::visual("יום ששי"), text::visual("הדלקת נרות 4:12"),
                                                      text::visual("ראש חודש טבת ביום ראשון")}));
    const auto lines = clock_detail_lines(d, p, true, 0.5f);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].text, text::visual(countdown_line_text(605)));
    EXPECT_EQ(lines[1].colour, (Rgba{255, 105, 92, 255}));
    EXPECT_FLOAT_EQ(lines[1].size, 11);
    EXPECT_EQ(lines[2].colour, p[6]);
    EXPECT_FLOAT_EQ(lines[2].size, 9.5f);
    EXPECT_EQ(lines[3].colour, p[9]);

    d.shabbos_mevarchim_he = "שבת מברכים";
    d.motzaei_shabbat_text = "מוצאי שבת 5:20";
    d.pirkei_avot_text = "פרקי אבות פרק א";
    EXPECT_EQ(texts(true).size(), 7u);
    EXPECT_EQ(texts(true)[2], text::visual("שבת מברכים"));
    EXPECT_EQ(texts(true)[5], text::visual("פרקי אבות פרק א"));
}

TEST(ClockDetails, RowsShareTheHeightAndFontsAreCapped) {
    const DetailRows seven = detail_rows({200, 140}, 7, 1.0f);
    EXPECT_FLOAT_EQ(seven.row_height, 134.0f / 7);
    EXPECT_FLOAT_EQ(detail_font_size(23, seven.row_height, 1.0f), 0.78f * 134 / 7);
    const DetailRows one = detail_rows({200, 140}, 1, 1.0f);
    EXPECT_FLOAT_EQ(one.row_height, 140);
    EXPECT_FLOAT_EQ(detail_font_size(23, one.row_height, 1.0f), 23);
    // No space at all: rows of 1 point, fonts of the legible 11 × scale, gap at least half a point.
    const DetailRows none = detail_rows({0, 0}, 3, 0.5f);
    EXPECT_FLOAT_EQ(none.row_height, 1);
    EXPECT_FLOAT_EQ(none.row_width, 1);
    EXPECT_FLOAT_EQ(none.gap, 0.5f);
    EXPECT_FLOAT_EQ(detail_font_size(19, none.row_height, 0.5f), 5.5f);
    const DetailRows crowded = detail_rows({200, 40}, 7, 1.0f);
    EXPECT_FLOAT_EQ(detail_font_size(23, crowded.row_height, 1.0f), 11) << "held at the legible size";
    EXPECT_FLOAT_EQ(detail_rows({10, 10}, 0, 1.0f).row_height, 10);
}

// Seven lines in a strip that would hold them only at 4 points: they are drawn at a legible size
// and scroll; the same lines in a tall strip stand still.
TEST(ClockDetails, CrowdedLinesScrollAtALegibleSize) {
    HeadlessContext ui({1280, 720});
    data::DisplayData d;
    d.weekday_he = "יום ששי";
    d.sof_zman_ksh_countdown = 605;
    d.shabbos_mevarchim_he = "שבת מברכים";
    d.motzaei_shabbat_text = "מוצאי שבת 5:20";
    d.candle_lighting_text = "הדלקת נרות 4:12";
    d.pirkei_avot_text = "פרקי אבות פרק א";
    d.upcoming_event_he = "ראש חודש טבת ביום ראשון";
    const ThemePalette p = palette(ThemePreset::classic_dark);
    for (const auto& [height, scrolls] : {std::pair{40.0f, true}, std::pair{400.0f, false}}) {
        AutoScrollState scroll{0, 0, false};
        reset_painted_text_stats();
        ui.frame([&](Rect) {
            render_clock_detail_lines({{0, 100}, {300, 100 + height}}, p, d, true, 1.0f, scroll, {1.0f, 1.0f});
        });
        EXPECT_GE(painted_text_stats().smallest_size, 11) << height;
        EXPECT_EQ(scroll.offset > 0, scrolls) << height;
    }
}

TEST(DateHeading, HolidaysThenPortion) {
    struct Case {
        const char* holidays;
        const char* portion;
        std::string want;
    };
    const Case cases[] = {
        {"חנוכה", "וישב", "חנוכה • וישב"},
        {"   ", "וישב", "וישב"},
        {" חנוכה ", "", "חנוכה"},
        {"", "", ""},
        {"", " מקץ ", "מקץ"},
    };
    for (const Case& c : cases) {
        data::DisplayData d;
        d.holidays_he = c.holidays;
        d.parsha_he = c.portion;
        EXPECT_EQ(date_heading_he(d), c.want) << c.holidays << "|" << c.portion;
    }
}

TEST(UpperWeekday, LettersOnly) {
    EXPECT_EQ(upper_weekday("Wednesday"), "WEDNESDAY");
    EXPECT_EQ(upper_weekday(""), "");
}

TEST(DateBody, RowSizesCapsAndFitting) {
    HeadlessContext ui({1280, 720});
    ui.frame([](Rect) {
        const DateBodySizes z = date_body_sizes({300, 120}, "Short", 1.0f);
        EXPECT_FLOAT_EQ(z.gap, 3);
        EXPECT_FLOAT_EQ(z.row_height, 38);
        EXPECT_FLOAT_EQ(z.heading, 29.64f);  // fits at 42, held at the row cap
        EXPECT_FLOAT_EQ(z.hebrew_date, 25);
        EXPECT_FLOAT_EQ(z.civil_date, 21);

        // Too long for any size: the legible minimum of 11 × s, below the cap of a tall body.
        const std::string long_heading(400, 'W');
        EXPECT_FLOAT_EQ(date_body_sizes({300, 600}, long_heading, 1.0f).heading, 11);
        const DateBodySizes small = date_body_sizes({300, 600}, long_heading, 0.5f);
        EXPECT_FLOAT_EQ(small.gap, 1.5f);
        EXPECT_FLOAT_EQ(small.heading, 5.5f);
        // A medium heading steps down in 2-point steps to the first size that fits.
        const std::string medium = text::visual("ערב חנוכה • וישב");
        const float fitted = date_body_sizes({200, 600}, medium, 1.0f).heading;
        EXPECT_LE(text_width_at_size(medium, fitted), 200);
        EXPECT_GT(text_width_at_size(medium, fitted + 2), 200);
        EXPECT_FLOAT_EQ(std::fmod(42 - fitted, 2.0f), 0);
        // A body with no height still has rows of 1 point, and sizes no smaller than legible.
        const DateBodySizes flat = date_body_sizes({300, 0}, "x", 1.0f);
        EXPECT_FLOAT_EQ(flat.row_height, 1);
        EXPECT_FLOAT_EQ(flat.heading, 11);
        EXPECT_FLOAT_EQ(flat.civil_date, 11);
    });
}

// How many ellipses the draw data holds in any baked face of the bold family.
int bold_ellipses(const ImDrawData* d) {
    std::vector<ImVec2> corners;
    for (int pixels : toolkit().fonts.baked_pixel_sizes(FontFamily::bold)) {
        const ImFontGlyph* g =
            toolkit().fonts.font({FontFamily::bold, static_cast<float>(pixels)})->FindGlyphNoFallback(0x2026);
        if (g != nullptr) corners.push_back({g->U0, g->V0});
    }
    int n = 0;
    for (int i = 0; i < d->CmdListsCount; ++i)
        for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer)
            for (ImVec2 c : corners) n += v.uv.x == c.x && v.uv.y == c.y ? 1 : 0;
    return n;
}

// The date heading of both looks is fitted to its width in the bold face it is drawn in: with David,
// whose bold is wider than its regular face, a heading fitted in the regular face lost the
// portion's name to "…".
TEST(DateBody, TheDateHeadingIsFittedInTheFaceItIsDrawnIn) {
    HeadlessContext ui({1280, 720}, {.preset = config::FontPreset::david_libre});
    data::DisplayData d;
    d.weekday_en = "Wednesday";
    d.hebrew_date_he = "כ״ו כסלו תשפ״ז";
    d.civil_date = "December 16, 2026";
    d.holidays_he = "ראש השנה לאילנות";
    for (const char* portion : {"ויקהל פקודי", "Vayakhel-Pekudei", "אחרי מות קדושים"}) {
        d.parsha_he = portion;
        // From the width that holds the heading in bold at the modern look's smallest size.
        float smallest = 0;
        ui.frame([&](Rect) {
            smallest = text_width_in_font(text::visual(date_heading_he(d)), {FontFamily::bold, 16});
        });
        for (float width = std::ceil(smallest) + 1; width <= 700; width += 5) {
            const Rect area{{0, 0}, {width, 300}};
            // Sizes tried are baked from the next frame.
            for (int f = 0; f < 3; ++f)
                ui.frame([&](Rect) { masthead_date_body(area, palette(ThemePreset::classic_dark), d, 1.0f); });
            EXPECT_EQ(bold_ellipses(ui.draw_data()), 0) << "modern, cut at width " << width << ": " << portion;
            for (int f = 0; f < 3; ++f)
                ui.frame([&](Rect) { heritage_date_panel_body(area, d, palette(ThemePreset::heritage), 1.0f); });
            EXPECT_EQ(bold_ellipses(ui.draw_data()), 0) << "heritage, cut at width " << width << ": " << portion;
        }
    }
}

// The panels draw on every theme, at any size, without leaving the clip stack unbalanced.
TEST(ClockDatePanels, DrawAtAnySizeOnEveryTheme) {
    HeadlessContext ui({1280, 720});
    data::DisplayData d;
    d.current_time_text = "10:42:07 am";
    d.weekday_en = "Wednesday";
    d.weekday_he = "יום רביעי";
    d.hebrew_date_he = "כ״ו כסלו תשפ״ז";
    d.civil_date = "December 16, 2026";
    d.holidays_he = "חנוכה";
    d.parsha_he = "מקץ";
    d.sof_zman_ksh_countdown = 605;
    AutoScrollState scroll;
    for (ThemePreset t : {ThemePreset::heritage, ThemePreset::classic_dark, ThemePreset::paper_light})
        for (Rect r : {Rect{{0, 0}, {420, 220}}, Rect{{10, 10}, {12, 11}}, Rect{{0, 0}, {0, 0}}})
            ui.frame([&](Rect) {
                heritage_clock_panel(r, palette(t), d, 1.0f, scroll, {});
                heritage_date_panel(r, palette(t), d, 1.0f);
                masthead_date_body(r, palette(t), d, 1.0f);
                render_clock_detail_lines(r, palette(t), d, true, 1.0f, scroll, {});
            });
    EXPECT_GT(ui.draw_data()->TotalVtxCount, 0);
}

}  // namespace
}  // namespace korvane::ui
