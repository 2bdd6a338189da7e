#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/fields.h"
#include "core/file.h"
#include "data/config_provider.h"
#include "gl_window.h"
#include "platform/image.h"
#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/fonts.h"
#include "ui/gl/frame_presenter.h"
#include "ui/panels/framed.h"
#include "ui/panels/text_panels.h"
#include "ui/theme.h"

// Pictures of the board's text in both directions, at the sizes where it used to fail: written to
// build/board-pictures/ and checked on a few pixels each.
namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using config::DisplayLanguage;
using config::ThemePreset;
using testing::GlWindow;

// 2026-02-02 18:30 UTC, the default board's zone on a machine kept in UTC: the evening tefillos and
// classes are still to come.
constexpr data::Moment kEvening{std::chrono::seconds(1'770'057'000)};

fs::path pictures_dir() {
    fs::path dir = fs::path(KORVANE_BINARY_DIR) / "board-pictures";
    fs::create_directories(dir);
    return dir;
}

platform::RgbaImage crop(const platform::RgbaImage& img, Rect r) {
    platform::RgbaImage out;
    const auto x0 = static_cast<std::size_t>(std::max(r.min.x, 0.0f));
    const auto y0 = static_cast<std::size_t>(std::max(r.min.y, 0.0f));
    out.width = std::min(static_cast<std::size_t>(r.width()), img.width - x0);
    out.height = std::min(static_cast<std::size_t>(r.height()), img.height - y0);
    out.pixels.reserve(out.width * out.height * 4);
    for (std::size_t y = 0; y < out.height; ++y) {
        const auto* row = img.pixels.data() + ((y0 + y) * img.width + x0) * 4;
        out.pixels.insert(out.pixels.end(), row, row + out.width * 4);
    }
    return out;
}

void save(const platform::RgbaImage& img, const std::string& name) {
    auto png = platform::encode_png(img);
    ASSERT_TRUE(png) << png.error();
    ASSERT_TRUE(replace_file(pictures_dir() / (name + ".png"), *png, 0644));
}

Rgba pixel(const platform::RgbaImage& img, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
    return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

int distance(Rgba a, Rgba b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Bands of rows that hold ink (pixels far from the background) inside the rectangle, each with
// its leftmost and rightmost inked column.
struct InkBand {
    int top = 0, bottom = 0, left = 0, right = 0;
};
std::vector<InkBand> ink_bands(const platform::RgbaImage& img, Rect r, Rgba background) {
    std::vector<InkBand> bands;
    bool open = false;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y) {
        int left = -1, right = -1;
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x)
            if (distance(pixel(img, x, y), background) > 60) {
                if (left < 0) left = x;
                right = x;
            }
        if (left < 0) {
            open = false;
            continue;
        }
        if (!open) bands.push_back({y, y, left, right});
        InkBand& b = bands.back();
        b.bottom = y;
        b.left = std::min(b.left, left);
        b.right = std::max(b.right, right);
        open = true;
    }
    return bands;
}

struct Settings {
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    BoardInputs inputs(ThemePreset theme) const {
        return {
            .branding = branding, .payments = payments, .alerts = alerts, .experimental = experimental, .theme = theme};
    }
};

data::DisplayData default_board() {
    data::ConfigProvider provider{config::AppConfig{}};
    return provider.get(kEvening, "ברוכים הבאים לבית הכנסת • Welcome to our synagogue");
}

// The board drawn for a few seconds of frames, so the ticker has moved onto its bar.
platform::RgbaImage board_picture(GlWindow& window, const data::DisplayData& data, ThemePreset theme,
                                  const Settings& settings = {}, int frames = 3, float dt = 2.0f) {
    install_fonts(window.context(), {});
    install_style(window.context(), theme);
    const BoardInputs in = settings.inputs(theme);
    UiState state;
    platform::RgbaImage picture;
    for (int f = 0; f < frames; ++f)
        picture = window.bare_frame([&] { render(window.context(), data, state, {}, in, dt); });
    return picture;
}

// The default board (the configuration's own tefillos and classes) in the heritage and a modern
// look at 1280 × 720: every list shows its rows at a legible size, the longer ones scrolling.
TEST(TextPictures, DefaultBoardInBothLooksAt1280x720) {
    GlWindow window(1280, 720);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    const data::DisplayData data = default_board();
    for (ThemePreset theme : {ThemePreset::heritage, ThemePreset::classic_dark}) {
        const platform::RgbaImage picture = board_picture(window, data, theme);
        save(picture, fmt::format("default-{}-1280x720", config::enum_name(theme)));
        EXPECT_EQ(picture.width, 1280u);
    }
}

// A Hebrew history page with bold, a link and a year in brackets: every row reads from the right
// and ends at the panel's right edge.
TEST(TextPictures, HebrewHistoryPage) {
    GlWindow window(360, 360);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    install_style(window.context(), ThemePreset::heritage);
    data::DisplayData d;
    d.show_jewish_history_panel = true;
    d.jewish_history_day_raw =
        "<p><b>שנת ה'תקמ\"א (1781)</b> &ndash; נפתח בית הספר הראשון בקהילה, ובו למדו ילדי העיר תורה "
        "ומלאכה.</p><p>בשנת <a href='#'>ה'תר\"י (1850)</a> נחנך בית הכנסת הגדול (The Great Synagogue) "
        "במעמד כל תושבי העיר.</p>";
    const ThemePalette p = palette(ThemePreset::heritage);
    UiState state;
    Rect body;
    const platform::RgbaImage picture = window.frame([&](Rect area) {
        framed_panel(area, p, 1.0f, "יהדות בהיסטוריה", [&](Rect b) {
            body = b;
            jewish_history_body(b, p, d, state, DisplayLanguage::hebrew, {0.0f, 1.0f, 1.0f});
        });
    });
    save(picture, "history-hebrew");
    const auto bands = ink_bands(picture, body, p[1]);
    ASSERT_GE(bands.size(), 4u);
    for (const InkBand& b : bands) EXPECT_GE(b.right, static_cast<int>(body.max.x) - 4) << "row at " << b.top;
    EXPECT_TRUE(std::ranges::any_of(bands, [&](const InkBand& b) { return b.left > body.min.x + 40; }))
        << "a paragraph's short last row is on the right";
}

// A Hebrew Hayom Yom that names people in English: rows that begin with an English name still read
// from the right and are right-aligned.
TEST(TextPictures, HebrewHayomYomWithEnglishNames) {
    GlWindow window(300, 330);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    install_style(window.context(), ThemePreset::heritage);
    const std::string text =
        "סיפר אדמו\"ר הזקן: Rabbi Chaim of Volozhin שאל את רבו, הגאון מווילנא (the Vilna Gaon), מה עושים "
        "כאשר Reb Zalman בא לבקר, והשיב: Welcome every guest בסבר פנים יפות.";
    const ThemePalette p = palette(ThemePreset::heritage);
    AutoScrollState scroll;
    Rect body;
    const platform::RgbaImage picture = window.frame([&](Rect area) {
        framed_panel(area, p, 1.0f, "היום יום", [&](Rect b) {
            body = b;
            hayom_yom_he_body(b, p, text, scroll, {0.0f, 1.0f, 1.0f});
        });
    });
    save(picture, "hayom-yom-hebrew-english-names");
    const auto bands = ink_bands(picture, body, p[1]);
    ASSERT_GE(bands.size(), 5u);
    for (const InkBand& b : bands) EXPECT_GE(b.right, static_cast<int>(body.max.x) - 4) << "row at " << b.top;
}

// A molad day with an owner's status text at 1280 × 720: one row inside the bar, smaller; a longer
// one is cut at its end, on the left.
TEST(TextPictures, ALongStatusLine) {
    GlWindow window(1280, 720);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    const std::string molad_day =
        "משיב הרוח ומוריד הגשם • ותן טל ומטר לברכה • א\"א תחנון • הערב שיעור מיוחד לנשים בבית הכנסת הגדול • "
        "מולד חודש אדר: יום שני בשעה 10:23 ו-5 חלקים";
    const std::pair<std::string, std::string> lines[] = {
        {"status-long-1280x720", molad_day},
        {"status-cut-1280x720", molad_day + " • הקידוש בשבת הקרובה נתרם לעילוי נשמת ר' משה בן ר' אברהם ז\"ל • "
                                            "הציבור מתבקש להקפיד על השקט בשעת התפילה"},
    };
    for (const auto& [name, line] : lines) {
        SCOPED_TRACE(name);
        data::DisplayData data = default_board();
        data.bottom_status_he = line;
        const platform::RgbaImage picture = board_picture(window, data, ThemePreset::heritage);
        save(picture, name);
        Settings settings;
        const BoardLayout l = plan_board({1280, 720}, data, settings.inputs(ThemePreset::heritage));
        const Rect inside = inset(l.status_bar, {15, 15, 8, 8});
        const ThemePalette p = palette(ThemePreset::heritage);
        const auto bands = ink_bands(picture, inset(l.status_bar, {4, 4, 3, 3}), p[1]);
        ASSERT_EQ(bands.size(), 1u) << "one row";
        EXPECT_GE(bands[0].top, static_cast<int>(inside.min.y) - 1);
        EXPECT_LE(bands[0].bottom, static_cast<int>(inside.max.y) + 1);
        EXPECT_GE(bands[0].left, static_cast<int>(inside.min.x) - 1);
        EXPECT_LE(bands[0].right, static_cast<int>(inside.max.x) + 1);
    }
}

// A 3840 × 2160 window of pixels with the display scale 2: the board is laid out as at 1920 × 1080
// points and drawn with twice the pixels.
TEST(TextPictures, FourKWindowAtDisplayScaleTwo) {
    GlWindow window(3840, 2160, 2);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    const data::DisplayData data = default_board();
    const platform::RgbaImage picture = board_picture(window, data, ThemePreset::classic_dark);
    save(picture, "scale2-3840x2160");
    ASSERT_EQ(picture.width, 3840u);
    ASSERT_EQ(picture.height, 2160u);
    Settings settings;
    const BoardLayout l = plan_board({1920, 1080}, data, settings.inputs(ThemePreset::classic_dark));
    // The top left quarter at its own pixels, to see the glyphs' edges.
    save(crop(picture, {{0, 0}, {1920, 1080}}), "scale2-3840x2160-top-left");
    EXPECT_FLOAT_EQ(l.scale, 1.45f);
    const ThemePalette p = palette(ThemePreset::classic_dark);
    // The status bar's fill and the ticker's bar where the 1920 × 1080 layout has them, in pixels.
    const ImVec2 status{l.status_bar.min.x + 8, l.status_bar.center().y};
    EXPECT_LE(distance(pixel(picture, static_cast<int>(2 * status.x), static_cast<int>(2 * status.y)), p[1]), 3);
    const ImVec2 ticker{l.ticker.min.x + 12, l.ticker.max.y - 2};
    EXPECT_LE(distance(pixel(picture, static_cast<int>(2 * ticker.x), static_cast<int>(2 * ticker.y)), p[12]), 3);
    EXPECT_LE(distance(pixel(picture, 1, 1), p[0]), 3) << "the board's margin";
}

// At display scale 2, drawing only what changed (the clock's label each frame, the moving ticker)
// gives the picture a full redraw gives, frame by frame.
TEST(TextPictures, AtDisplayScaleTwoDrawingOnlyTheChangesGivesTheFullRedrawsPicture) {
    GlWindow window(2560, 1440, 2);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    install_style(window.context(), ThemePreset::classic_dark);
    data::DisplayData data = default_board();
    const Settings settings;
    const BoardInputs in = settings.inputs(ThemePreset::classic_dark);
    UiState state;
    FramePresenter presenter;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    int partial = 0;
    for (int f = 0; f < 10; ++f) {
        data.current_time_text = fmt::format("18:30:{:02}", f);
        const bool rebuilt = window.build_frame([&] { render(window.context(), data, state, {}, in, 1.0f / 60.0f); });
        now += std::chrono::milliseconds(16);
        const ImGuiStyle& style = ImGui::GetStyle();
        const FrameFacts facts{.clear_colour = style.Colors[ImGuiCol_WindowBg],
                               .style_colours = style.Colors,
                               .fonts_rebuilt = rebuilt,
                               .now = now};
        presenter.draw(*ImGui::GetDrawData(), facts);
        const platform::RgbaImage drawn = presenter.capture();
        const platform::RgbaImage whole = presenter.capture_full_redraw(*ImGui::GetDrawData(), facts.clear_colour);
        ASSERT_EQ(drawn.width, 2560u);
        ASSERT_EQ(drawn.height, 1440u);
        if (presenter.last_frame_partial()) ++partial;
        if (drawn.pixels != whole.pixels) {
            save(drawn, fmt::format("scale2-damage-{}-tracked", f));
            save(whole, fmt::format("scale2-damage-{}-whole", f));
            FAIL() << "frame " << f << " differs from its full redraw";
        }
    }
    EXPECT_GE(partial, 5) << "the frames after the fonts are baked draw only their changes";
}

// A Hebrew ticker line enters from the left, its first word first.
TEST(TextPictures, HebrewTicker) {
    GlWindow window(1280, 720);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    data::DisplayData data = default_board();
    data.ticker_text = "הודעה: שיעור מיוחד הערב בשעה 20:00 בבית הכנסת • מזג האוויר: בהיר, 5°C";
    const platform::RgbaImage picture = board_picture(window, data, ThemePreset::heritage, {}, 3, 1.0f);
    Settings settings;
    const BoardLayout l = plan_board({1280, 720}, data, settings.inputs(ThemePreset::heritage));
    save(crop(picture, {{0, l.status_bar.min.y - 40}, {1280, 720}}), "ticker-hebrew");
    const ThemePalette p = palette(ThemePreset::heritage);
    const auto bands = ink_bands(picture, inset(l.ticker, {0, 0, 3, 3}), p[12]);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_LT(bands[0].left, static_cast<int>(l.ticker.min.x) + 4) << "the line runs in from the left edge";
    EXPECT_LT(bands[0].right, static_cast<int>(l.ticker.center().x)) << "after 3 s only its first words are in";
}

// At a fractional scale the yahrzeit boxes keep the outline along their top edge.
TEST(TextPictures, YahrzeitBoxesKeepTheirOutlineAtAFractionalScale) {
    GlWindow window(1600, 900);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    data::DisplayData data = default_board();
    data.mispalelim_he = {"ר' משה בן ר' אברהם ז\"ל\nכ\"ו שבט", "מרת שרה בת ר' יעקב ע\"ה\nכ\"ח שבט"};
    const platform::RgbaImage picture = board_picture(window, data, ThemePreset::heritage);
    Settings settings;
    const BoardLayout l = plan_board({1600, 900}, data, settings.inputs(ThemePreset::heritage));
    const Slot& yahrzeit = l.slots.back();
    ASSERT_EQ(yahrzeit.kind, PanelKind::yahrzeit);
    save(crop(picture, yahrzeit.rect), "yahrzeit-1600x900");
    // The body as the framed panel gives it, and the left box's top edge inside it.
    const PanelLook look = panel_look(true, l.scale);
    const Rect inside = inset(yahrzeit.rect, Margins::uniform(3));
    const Rect body = inset({{inside.min.x, inside.min.y + look.title_height + 5}, inside.max}, look.body_margin);
    ASSERT_NE(body.min.y, std::floor(body.min.y)) << "a fractional edge, where the scissor used to cut";
    const ThemePalette p = palette(ThemePreset::heritage);
    const int top = static_cast<int>(std::floor(body.min.y));
    int outline = 0;
    for (int x = static_cast<int>(body.min.x) + 10; x < static_cast<int>(body.center().x) - 10; ++x)
        if (distance(pixel(picture, x, top), p[1]) > 20) ++outline;
    EXPECT_GT(outline, static_cast<int>(body.width() / 2) - 30) << "the top outline along the left box";
}

}  // namespace
}  // namespace korvane::ui
