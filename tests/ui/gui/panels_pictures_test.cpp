#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/fields.h"
#include "core/file.h"
#include "data/config_provider.h"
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
using config::DisplayLanguage;
using config::ThemePreset;
using testing::GlWindow;

// 2026-12-16 15:00 UTC, 10:00 in New York, after the Shema countdown: every list has a row still to come.
constexpr data::Moment kMorning{std::chrono::seconds(1'797'433'200)};
// 10:00 the same day in UTC, the sample board's zone on a machine kept in UTC.
constexpr data::Moment kSampleMorning{std::chrono::seconds(1'797'415'200)};

struct Board {
    std::string name;
    data::DisplayData data;
    DisplayLanguage language;
};

data::DisplayData configured(DisplayLanguage language) {
    config::AppConfig cfg;
    cfg.timezone = "America/New_York";
    cfg.ui.language = language;
    data::ConfigProvider provider(cfg);
    return provider.get(kMorning, "Welcome");
}

// Pixels of exactly this colour inside the rectangle.
int count_colour(const platform::RgbaImage& img, Rect r, Rgba want) {
    int n = 0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
            if (img.pixels[i] == want.r && img.pixels[i + 1] == want.g && img.pixels[i + 2] == want.b) ++n;
        }
    return n;
}

// The three list areas of the schedule cell, as the column splits it.
std::vector<Rect> list_cells(Rect cell, bool heritage, float s) {
    const ImVec2 gap{8, 5};
    std::vector<Rect> out;
    Rect rest = cell;
    float left = 0.54f, upper = 0.6f;
    if (!heritage) {
        rest = inset(cell, {19, 19, 15, 15});
        const CellSize rows[] = {CellSize::exact(30 * s), CellSize::remainder()};
        rest = split_strip(rest, Axis::vertical, rows, gap.y)[1];
        left = 0.57f;
        upper = 0.67f;
    }
    const CellSize columns[] = {CellSize::fraction(left), CellSize::remainder()};
    const CellSize stack[] = {CellSize::fraction(upper), CellSize::remainder()};
    const auto c = split_strip(rest, Axis::horizontal, columns, gap.x);
    const auto r = split_strip(c[1], Axis::vertical, stack, gap.y);
    return {c[0], r[0], r[1]};
}

// The sample board and a configured board in Hebrew and in English, in the heritage and a modern
// look, at a morning moment. Writes build/panel-pictures/NAME-THEME.png and checks that the clock
// panel's band and each list's next-row band are on the picture.
TEST(PanelPictures, SampleAndConfiguredBoardsInBothLooks) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "panel-pictures";
    fs::create_directories(dir);
    const std::vector<Board> boards = {
        {"sample", data::SampleProvider().get(kSampleMorning, "הודעה: שיעור מיוחד הערב"), DisplayLanguage::hebrew},
        {"configured-he", configured(DisplayLanguage::hebrew), DisplayLanguage::hebrew},
        {"configured-en", configured(DisplayLanguage::english), DisplayLanguage::english},
    };
    for (const Board& b : boards) {
        for (const char* list : {"zmanim", "tefillos", "classes"}) {
            const auto& rows = std::string_view(list) == "zmanim"     ? b.data.zmanim
                               : std::string_view(list) == "tefillos" ? b.data.tefillos
                                                                      : b.data.classes;
            EXPECT_TRUE(std::ranges::any_of(rows, &data::TimeLabel::is_next)) << b.name << " " << list;
        }
    }
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    const ImVec2 size{1920, 1080};
    GlWindow window(static_cast<int>(size.x), static_cast<int>(size.y));
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    for (const Board& b : boards)
        for (ThemePreset theme : {ThemePreset::heritage, ThemePreset::classic_dark}) {
            const std::string name = fmt::format("{}-{}", b.name, config::enum_name(theme));
            SCOPED_TRACE(name);
            install_style(window.context(), theme);
            const BoardInputs inputs{.branding = branding,
                                     .payments = payments,
                                     .alerts = alerts,
                                     .experimental = experimental,
                                     .theme = theme,
                                     .language = b.language};
            UiState state;
            platform::RgbaImage picture;
            // Nine seconds: a list too long for its cell at a legible size (the Classes) has
            // scrolled to its end, where it waits with its next row in view.
            for (int f = 0; f < 18; ++f)
                picture = window.bare_frame([&] { render(window.context(), b.data, state, {}, inputs, 0.5f); });
            auto png = platform::encode_png(picture);
            ASSERT_TRUE(png) << png.error();
            ASSERT_TRUE(replace_file(dir / (name + ".png"), *png, 0644));

            const ThemePalette p = palette(theme);
            const BoardLayout l = plan_board(size, b.data, inputs);
            for (const Slot& slot : l.slots) {
                if (slot.kind == PanelKind::heritage_clock) {
                    EXPECT_GT(count_colour(picture, slot.rect, p[3]), 1000) << "clock band";
                }
                if (slot.kind != PanelKind::center_lists) continue;
                const auto cells = list_cells(slot.rect, p.heritage, l.scale);
                for (std::size_t i = 0; i < cells.size(); ++i)
                    EXPECT_GT(count_colour(picture, cells[i], p[11]), 2000) << "next-row band of list " << i;
            }
        }
}

}  // namespace
}  // namespace korvane::ui
