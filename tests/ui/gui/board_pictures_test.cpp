#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/fields.h"
#include "core/file.h"
#include "data/sample_provider.h"
#include "gl_window.h"
#include "platform/image.h"
#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using config::ThemePreset;
using testing::GlWindow;

constexpr ThemePreset kThemes[] = {ThemePreset::heritage, ThemePreset::classic_dark,  ThemePreset::steel_blue,
                                   ThemePreset::forest,   ThemePreset::high_contrast, ThemePreset::paper_light};

Rgba pixel(const platform::RgbaImage& img, float fx, float fy) {
    const auto x = static_cast<std::size_t>(fx), y = static_cast<std::size_t>(fy);
    const std::size_t i = (y * img.width + x) * 4;
    return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

bool near(Rgba a, Rgba b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The first and last columns of the rectangle holding a pixel far from the background.
std::pair<int, int> ink_columns(const platform::RgbaImage& img, Rect r, Rgba background) {
    int first = -1, last = -1;
    for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x)
        for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
            if (!near(pixel(img, static_cast<float>(x), static_cast<float>(y)), background, 60)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

::testing::AssertionResult has_colour(const platform::RgbaImage& img, ImVec2 at, Rgba want, const char* what) {
    const Rgba got = pixel(img, at.x, at.y);
    if (near(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " at (" << at.x << "," << at.y << "): got " << int(got.r) << ","
                                         << int(got.g) << "," << int(got.b) << " want " << int(want.r) << ","
                                         << int(want.g) << "," << int(want.b);
}

// Renders the sample board in every theme at two sizes, writes each picture to
// build/board-pictures/THEME-WxH.png and checks a few pixels of the theme's palette.
TEST(BoardPictures, EveryThemeAtTwoSizes) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "board-pictures";
    fs::create_directories(dir);
    data::SampleProvider provider;
    // A winter evening: the clock follows the moment, the rest is the sample's.
    const data::DisplayData data = provider.get(data::Moment{std::chrono::seconds(1'770'000'000)},
                                                "הודעה: שיעור מיוחד הערב בשעה 20:00 • Weather: Sunny, 5°C");
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;

    for (ImVec2 size : {ImVec2{1920, 1080}, ImVec2{1280, 720}}) {
        GlWindow window(static_cast<int>(size.x), static_cast<int>(size.y));
        if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
        install_fonts(window.context(), {});
        for (auto theme : kThemes) {
            const std::string name = fmt::format("{}-{}x{}", config::enum_name(theme), size.x, size.y);
            SCOPED_TRACE(name);
            install_style(window.context(), theme);
            const BoardInputs inputs{.branding = branding,
                                     .payments = payments,
                                     .alerts = alerts,
                                     .experimental = experimental,
                                     .theme = theme};
            UiState state;
            platform::RgbaImage picture;
            // The ticker enters from its side: a few seconds bring its text onto the bar.
            for (int f = 0; f < 3; ++f)
                picture = window.bare_frame([&] { render(window.context(), data, state, {}, inputs, 2.0f); });
            auto png = platform::encode_png(picture);
            ASSERT_TRUE(png) << png.error();
            ASSERT_TRUE(replace_file(dir / (name + ".png"), *png, 0644));

            const ThemePalette p = palette(theme);
            const BoardLayout l = plan_board(size, data, inputs);
            EXPECT_TRUE(has_colour(picture, {1, 1}, p[0], "board margin"));
            EXPECT_TRUE(has_colour(picture, {l.ticker.min.x + 12, l.ticker.max.y - 2}, p[12], "ticker bar"));
            EXPECT_TRUE(has_colour(picture, {l.status_bar.min.x + 8, l.status_bar.center().y}, p[1], "status bar"));
            EXPECT_TRUE(has_colour(picture, {l.status_bar.min.x + 3, l.status_bar.center().y}, p[2], "status outline"));
            const Rect first = l.slots.front().rect;
            if (p.heritage)
                EXPECT_TRUE(has_colour(picture, {first.min.x + 6, first.min.y + 6}, p[3], "heading band"));
            else
                EXPECT_TRUE(has_colour(picture, {first.min.x + 20, first.center().y}, p[5], "masthead box"));
            const Rect bottom_left = l.slots.back().rect;
            EXPECT_TRUE(has_colour(picture, {bottom_left.center().x, bottom_left.max.y - 12}, p[1], "panel body"));

            // The status line is centred in its bar, and the ticker text (a Hebrew line, which
            // moves to the right) has entered it from the left.
            const Rect status = inset(l.status_bar, {16, 16, 9, 9});
            auto [left, right] = ink_columns(picture, status, p[1]);
            ASSERT_GE(left, 0) << "no status line";
            EXPECT_NEAR((left + right) * 0.5, status.center().x, 6);
            auto [ticker_left, ticker_right] = ink_columns(picture, inset(l.ticker, {8, 8, 3, 3}), p[12]);
            EXPECT_GE(ticker_left, l.ticker.min.x);
            EXPECT_LT(ticker_right, l.ticker.min.x + l.ticker.width() / 2);
            EXPECT_GE(ticker_right, ticker_left);
        }
    }
}

// The two floating overlays over the heritage board: the Shema countdown at the top centre and
// the TEST banner at the top left. Writes build/board-pictures/heritage-overlays-1280x720.png.
TEST(BoardPictures, OverlaysLieAboveTheRows) {
    GlWindow window(1280, 720);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    install_style(window.context(), ThemePreset::heritage);
    data::DisplayData data =
        data::SampleProvider().get(data::Moment{std::chrono::seconds(1'770'000'000)}, "Sof zman krias shema soon");
    data.sof_zman_ksh_countdown = 245;
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    alerts.sof_zman_ksh_enabled = false;  // no flash, so the pixels under the overlays are the panels'
    config::ExperimentalConfig experimental;
    const BoardInputs inputs{.branding = branding,
                             .payments = payments,
                             .alerts = alerts,
                             .experimental = experimental,
                             .test_day_offset = 1,
                             .test_time_override = std::chrono::seconds(7 * 3600 + 30 * 60)};
    UiState state;
    platform::RgbaImage picture;
    for (int f = 0; f < 2; ++f)
        picture = window.bare_frame([&] { render(window.context(), data, state, {}, inputs, 0.016f); });
    auto png = platform::encode_png(picture);
    ASSERT_TRUE(png);
    ASSERT_TRUE(
        replace_file(fs::path(KORVANE_BINARY_DIR) / "board-pictures" / "heritage-overlays-1280x720.png", *png, 0644));

    const ThemePalette p = palette(ThemePreset::heritage);
    // Red at alpha 210 over the clock panel's band (colour 3), in the countdown box's top margin.
    auto over = [](int top, int under, int alpha) {
        return static_cast<std::uint8_t>((top * alpha + under * (255 - alpha)) / 255);
    };
    const Rgba countdown{over(180, p[3].r, 210), over(0, p[3].g, 210), over(0, p[3].b, 210), 255};
    EXPECT_TRUE(has_colour(picture, {640, 23}, countdown, "countdown box"));
    EXPECT_TRUE(has_colour(picture, {640, 18}, kWhite, "countdown outline"));
    // The banner's fill (colour 1 at 0.85) over the date panel's heading band.
    const Rgba banner{over(p[1].r, p[3].r, 217), over(p[1].g, p[3].g, 217), over(p[1].b, p[3].b, 217), 255};
    EXPECT_TRUE(has_colour(picture, {13, 13}, banner, "banner box"));
}

}  // namespace
}  // namespace korvane::ui
