#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "ui/headless.h"
#include "ui/panels/framed.h"
#include "ui/theme.h"

namespace korvane::ui {
namespace {

using config::ThemePreset;

TEST(PanelLook, SizesOfBothLooksAtSeveralScales) {
    struct Case {
        bool heritage;
        float s;
        float title;
        Margins body;
    };
    const Case cases[] = {
        {true, 1.0f, 34, Margins::symmetric(11, 8)},      {false, 1.0f, 38, Margins::symmetric(12, 9)},
        {true, 0.5f, 17, Margins::symmetric(6, 4)},        // 5.5 rounds away from zero
        {false, 0.5f, 19, Margins::symmetric(6, 5)},       // 4.5 too
        {true, 1.45f, 49.3f, Margins::symmetric(16, 12)},  // 15.95 and 11.6
    };
    for (const Case& c : cases) {
        const PanelLook look = panel_look(c.heritage, c.s);
        EXPECT_FLOAT_EQ(look.title_height, c.title) << c.heritage << " " << c.s;
        EXPECT_EQ(look.body_margin, c.body) << c.heritage << " " << c.s;
        EXPECT_EQ(look.outline_width, c.heritage ? 2.0f : 1.25f);
        EXPECT_EQ(look.rounding, c.heritage ? 0.0f : 10.0f);
    }
}

TEST(PanelLook, AccentBarIsAThirdOfWideCellsAndNeverUnder48) {
    EXPECT_FLOAT_EQ(accent_bar_width(100), 48);
    EXPECT_FLOAT_EQ(accent_bar_width(149), 48);
    EXPECT_FLOAT_EQ(accent_bar_width(400), 128);
    EXPECT_FLOAT_EQ(accent_bar_width(0), 48);
}

TEST(PanelLook, ModernHeadingIsColourThreeOnlyOnTheLightTheme) {
    for (ThemePreset t : {ThemePreset::classic_dark, ThemePreset::steel_blue, ThemePreset::forest,
                          ThemePreset::high_contrast, ThemePreset::paper_light}) {
        const ThemePalette p = palette(t);
        EXPECT_EQ(modern_heading_colour(p), t == ThemePreset::paper_light ? p[3] : p[7]) << static_cast<int>(t);
    }
}

// The body's area is the panel less the outer margin, the heading strip, the item spacing and the
// body margins, and the body is drawn exactly once with or without a title.
TEST(FramedPanel, BodyAreaAndSingleCall) {
    HeadlessContext ui({1280, 720});
    struct Case {
        ThemePreset theme;
        std::optional<std::string_view> title;
        Rect body;
    };
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    const Case cases[] = {
        // 3 outer, 34 heading, the gap, 11 by 8 body margins.
        {ThemePreset::heritage, "Monday", {{14, 3 + 34 + gap + 8}, {386, 289}}},
        {ThemePreset::heritage, std::nullopt, {{14, 3 + 34 + gap + 8}, {386, 289}}},
        // 38 heading, 12 by 9; an untitled modern strip keeps its height.
        {ThemePreset::classic_dark, "זמנים", {{15, 3 + 38 + gap + 9}, {385, 288}}},
        {ThemePreset::paper_light, std::nullopt, {{15, 3 + 38 + gap + 9}, {385, 288}}},
    };
    for (const Case& c : cases) {
        int calls = 0;
        Rect got;
        ui.frame([&](Rect) {
            framed_panel({{0, 0}, {400, 300}}, palette(c.theme), 1.0f, c.title, [&](Rect body) {
                ++calls;
                got = body;
            });
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, c.body) << static_cast<int>(c.theme) << " " << got.min.x << "," << got.min.y << " " << got.max.x
                               << "," << got.max.y;
    }
}

// The extent of the vertices painted in one colour; empty when none is.
struct Extent {
    int count = 0;
    ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};
Extent painted_in(Rgba colour) {
    Extent e;
    const ImDrawData* d = ImGui::GetDrawData();
    for (int i = 0; i < d->CmdListsCount; ++i)
        for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer)
            if (v.col == to_imgui(colour)) {
                ++e.count;
                e.min = {std::min(e.min.x, v.pos.x), std::min(e.min.y, v.pos.y)};
                e.max = {std::max(e.max.x, v.pos.x), std::max(e.max.y, v.pos.y)};
            }
    return e;
}

// The modern strip's accent bar follows the cell's width and the scale; the heading text is in
// the heading colour. Without a title the modern strip paints nothing and the heritage band is
// filled but holds no text.
TEST(HeadingStrip, AccentBarTitleAndEmptyStrips) {
    HeadlessContext ui({1280, 720});
    ThemePalette modern = palette(ThemePreset::steel_blue);
    modern.colours[9] = Rgba{9, 9, 9, 255};
    modern.colours[7] = Rgba{7, 7, 7, 255};
    struct Case {
        float width, s, bar;
    };
    for (const Case c : {Case{100, 1.0f, 48}, Case{400, 1.0f, 128}, Case{400, 0.5f, 128}}) {
        ui.frame([&](Rect) { heading_strip({{10, 20}, {10 + c.width, 58}}, modern, "Zmanim", c.s); });
        const Extent bar = painted_in(modern[9]);
        ASSERT_GT(bar.count, 0) << c.width;
        EXPECT_NEAR(bar.min.x, 10, 0.6f);  // antialiased edges: the opaque part is 0.5 inside
        EXPECT_NEAR(bar.min.y, 20, 0.6f);
        EXPECT_NEAR(bar.width(), c.bar, 1.1f) << c.width;
        EXPECT_NEAR(bar.height(), 3 * c.s, 1.1f);
        EXPECT_GT(painted_in(modern[7]).count, 0) << "heading text";
    }
    ui.frame([&](Rect) { heading_strip({{10, 20}, {410, 58}}, modern, std::nullopt, 1.0f); });
    EXPECT_EQ(painted_in(modern[9]).count, 0);
    EXPECT_EQ(painted_in(modern[7]).count, 0);

    ThemePalette heritage = palette(ThemePreset::heritage);
    heritage.colours[3] = Rgba{3, 3, 3, 255};
    heritage.colours[4] = Rgba{4, 4, 4, 255};
    ui.frame([&](Rect) { heading_strip({{0, 0}, {300, 34}}, heritage, std::nullopt, 1.0f); });
    const Extent band = painted_in(heritage[3]);
    EXPECT_NEAR(band.width(), 300, 1.1f);
    EXPECT_NEAR(band.height(), 34, 1.1f);
    EXPECT_EQ(painted_in(heritage[4]).count, 0);
    ui.frame([&](Rect) { heading_strip({{0, 0}, {300, 34}}, heritage, "יום רביעי", 1.0f); });
    const Extent title = painted_in(heritage[4]);
    ASSERT_GT(title.count, 0);
    EXPECT_NEAR((title.min.x + title.max.x) / 2, 150, 3);  // centred
    EXPECT_NEAR((title.min.y + title.max.y) / 2, 17, 4);
}

}  // namespace
}  // namespace korvane::ui
