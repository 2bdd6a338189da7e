/*
 * Draws small scenes with the toolkit in an 800 by 320 OpenGL window and judges the pictures that
 * come back by their pixels. The fixture opens a window with fonts and style for each test, the
 * test paints through a callback given to the window's frame, and the helpers then sample single
 * pixels, find how far ink reaches, or compare bands of rows. The two text tests save their
 * picture as a PNG before they judge it, so a failed check leaves something to look at.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/file.h"
#include "gl_window.h"
#include "platform/image.h"
#include "text/visual.h"
#include "ui/measure.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using testing::GlWindow;

// Pixels lie row by row from the top, four bytes each: in a picture 800 wide, (3, 3) starts at
// byte (3 * 800 + 3) * 4 = 9612. Nothing checks the range, so callers must stay inside the
// picture.
Rgba pixel(const platform::RgbaImage& img, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
    return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

// The tolerance holds for each colour channel by itself, while alpha must match exactly.
bool near(Rgba a, Rgba b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           a.a == b.a;
}

// Columns of the rectangle in which some pixel differs from the background.
std::pair<int, int> ink_columns(const platform::RgbaImage& img, Rect r, Rgba background) {
    // Both stay -1 when the rectangle holds no ink.
    int first = -1, last = -1;
    for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x)
        for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
            if (!near(pixel(img, x, y), background, 40)) {
                // The first inked column is kept and the last moves on with each later one. One
                // differing pixel settles a column, hence the break to the next.
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The summed difference of two equally sized bands of rows.
long band_difference(const platform::RgbaImage& img, int top_a, int top_b, int rows) {
    // Alpha is left out of the sum. Rows are compared at the same x, so a sideways shift counts as
    // a difference too.
    long sum = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < static_cast<int>(img.width); ++x) {
            Rgba a = pixel(img, x, top_a + y), b = pixel(img, x, top_b + y);
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    return sum;
}

fs::path picture_path(std::string_view name) {
    fs::path dir = fs::path(KORVANE_BINARY_DIR) / "ui-gui";
    fs::create_directories(dir);
    return dir / name;
}

class RenderTest : public ::testing::Test {
protected:
    // A skip here also keeps the test's body from running, so the tests may use the window without
    // asking whether it opened.
    void SetUp() override {
        window_ = std::make_unique<GlWindow>(800, 320);
        if (!window_->ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window_->error();
        install_fonts(window_->context(), {});
        install_style(window_->context(), config::ThemePreset::heritage);
    }
    std::unique_ptr<GlWindow> window_;
};

TEST_F(RenderTest, HebrewAndEnglishBoardPicture) {
    const ThemePalette p = palette(config::ThemePreset::heritage);
    const Rect hebrew_area{{30, 30}, {770, 80}};
    const Rect english_area{{30, 90}, {770, 130}};
    // The order matters: the board's background fills the screen first and the panel, set in by 10
    // pixels, covers all but a rim of it. That is why (3, 3) shows p[0] below and (20, 140), in
    // the gap between the English line and the strip, shows p[1].
    auto picture = window_->frame([&](Rect screen) {
        frame(screen, {.fill = p[0]});
        FrameStyle panel{.fill = p[1], .stroke = p[2], .stroke_width = 2, .outer = Margins::uniform(10)};
        frame(screen, panel);
        label(hebrew_area, "שלום עולם (בדיקה) 12:30 ☀",
              {.font = {FontFamily::proportional, 40}, .colour = p[7], .align = HAlign::right});
        label(english_area, "Hello board • 7:05 pm × 3°",
              {.font = {FontFamily::bold, 30}, .colour = p[9], .align = HAlign::left});
        const CellSize cells[] = {CellSize::fraction(0.5f), CellSize::remainder()};
        strip({{30, 150}, {770, 300}}, Axis::horizontal, cells, 8, [&](std::size_t i, Rect cell) {
            if (i == 0)
                label(cell, "Shacharis 7:05 am, Mincha 1:45 pm and Maariv after nightfall",
                      {.font = {FontFamily::proportional, 22}, .colour = p[8], .overflow = Overflow::wrap});
            else
                label(cell, "תפילת שחרית בשעה 7:05 ומנחה גדולה בשעה 13:45, ערבית בצאת הכוכבים",
                      {.font = {FontFamily::proportional, 22},
                       .colour = p[8],
                       .align = HAlign::right,
                       .overflow = Overflow::wrap});
        });
    });
    auto png = platform::encode_png(picture);
    ASSERT_TRUE(png) << png.error();
    ASSERT_TRUE(replace_file(picture_path("hebrew_english.png"), *png, 0644));

    EXPECT_TRUE(near(pixel(picture, 3, 3), p[0])) << "board background";
    EXPECT_TRUE(near(pixel(picture, 20, 140), p[1])) << "panel fill";
    // This point lies right at the 10 pixel margin, where the outline may be blended with its
    // neighbours, so it gets a far wider tolerance than the flat fills.
    EXPECT_TRUE(near(pixel(picture, 10, 160), p[2], 60)) << "panel outline";
    auto [hebrew_left, hebrew_right] = ink_columns(picture, hebrew_area, p[1]);
    // The area ends at x 770, which leaves the last glyph 10 pixels of slack. The left bound then
    // shows that the text does not reach back towards x 30.
    EXPECT_GE(hebrew_right, 760) << "right-aligned Hebrew ends at the area's right edge";
    EXPECT_GT(hebrew_left, 300);
    auto [english_left, english_right] = ink_columns(picture, english_area, p[1]);
    EXPECT_LE(english_left, 34) << "English starts at the area's left edge";
    EXPECT_LT(english_right, 500);
}

TEST_F(RenderTest, LettersArePaintedRightToLeft) {
    // Row 1: the word through the whole pipeline. Row 2: its letters painted one by one from the
    // right, as Hebrew reads. Row 3: the same letters in the wrong (left-to-right) order.
    const std::string word = "שלום";
    const char* letters[] = {"ש", "ל", "ו", "ם"};
    const FontRef font{FontFamily::proportional, 44};
    const Rgba ink = kWhite;
    // The first frame bakes the size; the second is drawn from it.
    const auto draw = [&](Rect screen) {
        frame(screen, {.fill = Rgba{0, 0, 0, 255}});
        label({{100, 10}, {400, 70}}, word, {.font = font, .colour = ink, .align = HAlign::right});
        // Both letter rows span the same width as the word: one pen starts at the word's right
        // edge, 400, and moves left, the other starts a word's width before it and moves right.
        // Only the order of the letters differs.
        float right = 400, left = 400 - text_width_in_font(text::visual(word), font);
        for (const char* l : letters) {
            float w = text_width_in_font(l, font);
            paint_layout(*layout_text(l, font), {right - w, 110}, w, ink);
            right -= w;
            paint_layout(*layout_text(l, font), {left, 210}, w, ink);
            left += w;
        }
    };
    window_->frame(draw);
    auto picture = window_->frame(draw);
    auto png = platform::encode_png(picture);
    ASSERT_TRUE(png);
    ASSERT_TRUE(replace_file(picture_path("letter_order.png"), *png, 0644));
    // The rows are painted 100 pixels apart, so bands of 60 rows from 10, 110 and 210 lay each
    // letter row over the word.
    long right_order = band_difference(picture, 10, 110, 60);
    long wrong_order = band_difference(picture, 10, 210, 60);
    EXPECT_GT(wrong_order, 0);
    // The right order need not match to the pixel, since letters placed singly may be rasterised a
    // little differently. It must differ by less than a quarter: if the wrong order sums to 40000,
    // the right one must stay below 10000.
    EXPECT_LT(right_order * 4, wrong_order) << "right to left " << right_order << ", left to right " << wrong_order;
}

TEST_F(RenderTest, PremultipliedColoursBlendAsTheyShould) {
    // The Shema flash's red at alpha 55 over black leaves the premultiplied red itself; a colour
    // handed to ImGui without converting it would come out about five times darker.
    const Rgba flash = premultiplied(220, 0, 0, 55);
    // Premultiplied, the red is about 220 * 55 / 255 = 47, and over black it stays 47. Multiplied
    // by alpha once more it would drop to about 10, well outside the tolerance of 1. Half-faded
    // white gives 255 * 0.5, so 127 and 128 both pass.
    auto picture = window_->frame([&](Rect screen) {
        frame(screen, {.fill = Rgba{0, 0, 0, 255}});
        frame({{10, 10}, {110, 110}}, {.fill = flash});
        frame({{200, 10}, {300, 110}}, {.fill = faded(kWhite, 0.5f)});
    });
    EXPECT_TRUE(near(pixel(picture, 60, 60), {flash.r, 0, 0, 255}, 1));
    EXPECT_TRUE(near(pixel(picture, 250, 60), {128, 128, 128, 255}, 1));
}

}  // namespace
}  // namespace korvane::ui
