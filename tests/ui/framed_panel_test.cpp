#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "ui/panels/framed.h"
#include "ui/theme.h"
#include "ui/toolkit/headless.h"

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

}  // namespace
}  // namespace korvane::ui
