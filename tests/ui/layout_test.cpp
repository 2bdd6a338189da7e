/*
 * Checks the toolkit's geometry and colour arithmetic with plain values, so no window or drawing
 * context is needed. Strips and margins are compared as exact rectangles, which pins gaps,
 * rounding and clamping along with the sizes. The colour cases follow a colour from straight to
 * premultiplied, through fading, and back to the straight form that ImGui packs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/toolkit/color.h"
#include "ui/toolkit/layout.h"

namespace korvane::ui {
namespace {

std::vector<float> widths(const std::vector<Rect>& rects) {
    std::vector<float> out;
    out.reserve(rects.size());
    for (const auto& r : rects) out.push_back(r.width());
    return out;
}

TEST(Strip, SplitsFractionsExactCellsAndTheRest) {
    const Rect row{{10, 20}, {1010, 120}};
    // Fractions are of the whole strip, gaps included: 0.20 and 0.24 of 1000 give 200 and 240, and
    // the rest is 1000 - 440 - 2 x 8 = 544.
    const CellSize bottom[] = {CellSize::fraction(0.20f), CellSize::remainder(), CellSize::fraction(0.24f)};
    auto cells = split_strip(row, Axis::horizontal, bottom, 8);
    EXPECT_EQ(widths(cells), (std::vector<float>{200, 544, 240}));
    EXPECT_EQ(cells[1].min.x, 218);
    EXPECT_EQ(cells[2].max.x, 1010);
    EXPECT_EQ(cells[0].min.y, 20);
    EXPECT_EQ(cells[0].max.y, 120);

    const CellSize heading[] = {CellSize::exact(34), CellSize::remainder()};
    auto rows = split_strip(row, Axis::vertical, heading, 5);
    EXPECT_EQ(rows[0], (Rect{{10, 20}, {1010, 54}}));
    EXPECT_EQ(rows[1], (Rect{{10, 59}, {1010, 120}}));

    // Several remainders share what is left equally: (1000 - 100) / 2 = 450.
    const CellSize two_rests[] = {CellSize::exact(100), CellSize::remainder(), CellSize::remainder()};
    EXPECT_EQ(widths(split_strip(row, Axis::horizontal, two_rests, 0)), (std::vector<float>{100, 450, 450}));
}

TEST(Strip, RemainderNeverGoesBelowZero) {
    const Rect narrow{{0, 0}, {100, 10}};
    // The negative size counts as 0 before the rest is worked out: 100 - 80 - 2 x 8 = 4, where -5
    // taken as it stands would give 9. An empty cell still costs its gap.
    const CellSize cells[] = {CellSize::exact(80), CellSize::remainder(), CellSize::exact(-5)};
    auto out = split_strip(narrow, Axis::horizontal, cells, 8);
    EXPECT_EQ(widths(out), (std::vector<float>{80, 4, 0}));
    EXPECT_TRUE(split_strip(narrow, Axis::horizontal, {}, 8).empty());
}

TEST(Margins, ScaledMarginsRoundHalvesAwayAndStayInRange) {
    // 4.5 and -2.5 tell this rounding from half-to-even, which would give 4 and -2. The last two
    // pairs pin the limits of a signed 8-bit margin.
    const std::pair<float, float> cases[] = {{5.5f, 6}, {4.5f, 5}, {4.4f, 4}, {-2.5f, -3}, {300, 127}, {-300, -128}};
    for (auto [in, out] : cases) EXPECT_EQ(scaled_margin(in), out) << in;
}

TEST(Margins, FrameContentTakesOuterThenInnerMarginAndNeverInverts) {
    FrameStyle style;
    style.outer = Margins::symmetric(3, 2);
    // In the order left, right, top, bottom: the left edge lands at 3 + 12 = 15 and the top at 2 +
    // 6 = 8.
    style.inner = {12, 12, 6, 6};
    EXPECT_EQ(frame_content({{0, 0}, {200, 50}}, style), (Rect{{15, 8}, {185, 42}}));
    // Margins of 8 on both sides would put the far edge at 2, before the near one at 8; it is held
    // at 8, leaving an empty rectangle.
    EXPECT_EQ(inset({{0, 0}, {10, 10}}, Margins::uniform(8)), (Rect{{8, 8}, {8, 8}}));
}

TEST(Colours, PremultipliedFadedAndStraightForImGui) {
    // Each channel is multiplied by alpha / 255: 180 x 210 / 255 = 148.2, stored as 148.
    EXPECT_EQ(premultiplied(180, 0, 0, 210), (Rgba{148, 0, 0, 210}));
    EXPECT_EQ(premultiplied(220, 0, 0, 55), (Rgba{47, 0, 0, 55}));
    // Colour 9 of classic_dark faded by 0.65 for the masthead outline.
    EXPECT_EQ(faded({0xF2, 0xB7, 0x49, 0xFF}, 0.65f), (Rgba{157, 119, 47, 166}));
    // Factors above 1 saturate at 255 and negative ones stop at 0, rather than wrapping round in a
    // byte.
    EXPECT_EQ(faded({200, 200, 200, 200}, 2.0f), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(faded({10, 10, 10, 10}, -1.0f), (Rgba{0, 0, 0, 0}));

    EXPECT_EQ(to_imgui({0x12, 0x34, 0x56, 255}), IM_COL32(0x12, 0x34, 0x56, 255));
    // Undoes the premultiplying: 148 x 255 / 210 = 179.7, rounded to 180.
    EXPECT_EQ(to_imgui({148, 0, 0, 210}), IM_COL32(180, 0, 0, 210));
    // With alpha 0 there is nothing to divide by, so the result is plain transparent black.
    EXPECT_EQ(to_imgui({0, 0, 0, 0}), IM_COL32(0, 0, 0, 0));
    EXPECT_EQ(to_imgui({200, 0, 0, 100}), IM_COL32(255, 0, 0, 100));  // not a valid premultiplied colour: capped
}

}  // namespace
}  // namespace korvane::ui
