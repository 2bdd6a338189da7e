#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/drawn_text.h"
#include "config/fields.h"
#include "core/file.h"
#include "core/unicode.h"
#include "data/sample_provider.h"
#include "gl_window.h"
#include "platform/image.h"
#include "text/visual.h"
#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/fonts.h"
#include "ui/panels/text_panels.h"
#include "ui/panels/time_lists.h"
#include "ui/rows.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/toolkit.h"
#include "weather/forecast.h"

// The board with long content at the screen shapes synagogues have: long list names, many classes,
// long yahrzeit names and every weather symbol in the ticker. Written to build/long-pictures/.
namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using config::DisplayLanguage;
using config::ThemePreset;
using testing::GlWindow;

constexpr data::Moment kMorning{std::chrono::seconds(1'797'415'200)};

fs::path pictures_dir() {
    fs::path dir = fs::path(KORVANE_BINARY_DIR) / "long-pictures";
    fs::create_directories(dir);
    return dir;
}

void save(const platform::RgbaImage& img, const std::string& name) {
    auto png = platform::encode_png(img);
    ASSERT_TRUE(png) << png.error();
    ASSERT_TRUE(replace_file(pictures_dir() / (name + ".png"), *png, 0644));
}

data::TimeLabel row(std::string time, std::string label) {
    return {std::move(time), std::move(label), {}, false};
}

data::DisplayData long_content() {
    data::DisplayData d = data::SampleProvider().get(kMorning, "");
    d.tefillos.insert(d.tefillos.begin() + 1,
                      row("7:15 am", "שחרית מנין ותיקין בבית המדרש הגדול עם הנץ החמה ממש ביום חול"));
    d.classes = {row("6:00 am", "Daf Yomi with Rabbi Yosef Yitzchak Schneersohn in the main sanctuary"),
                 row("7:30 am", "שיעור חסידות בספר התניא עם הרב לוי יצחק שניאורסון בבית המדרש"),
                 row("9:00 am", "Chumash with Rashi"),
                 row("12:30 pm", "הלכות שבת"),
                 row("8:00 pm", "Gemara Berachos for beginners and those returning after many years"),
                 row("9:15 pm", "שיעור רמב״ם")};
    d.classes[2].is_next = true;
    d.mispalelim_he = {
        "ר' אברהם יצחק בן ר' משה ישראל הכהן ז״ל\nמרת שרה רבקה בת ר' יעקב יוסף ע״ה\nר' דוד בן ר' "
        "שלמה ז״ל\nמרת חנה בת ר' אליהו הלוי ע״ה",
        "ר' מנחם מענדל בן ר' שמואל ז״ל\nמרת רחל לאה בת ר' ברוך שלום ע״ה"};
    d.ticker_text =
        "\u26C5 40°F Hot | \U0001F32B Fog | \U0001F32C Breezy | \u2600 Sunny | \u2601 Cloudy | \u2614 Rain | "
        "\u2744 Snow | \u26A1 Thunder";
    return d;
}

struct Look {
    ThemePreset theme;
    DisplayLanguage language;
    config::FontPreset font;
};

TEST(LongContentPictures, AtTheScreenShapesBoardsHave) {
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    const data::DisplayData data = long_content();
    const Look looks[] = {{ThemePreset::heritage, DisplayLanguage::hebrew, config::FontPreset::david_libre},
                          {ThemePreset::classic_dark, DisplayLanguage::english, config::FontPreset::noto_sans_hebrew}};
    for (ImVec2 size : {ImVec2{1280, 720}, ImVec2{1366, 768}, ImVec2{1080, 1920}}) {
        GlWindow window(static_cast<int>(size.x), static_cast<int>(size.y));
        if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
        for (const Look& look : looks) {
            install_fonts(window.context(), {.preset = look.font});
            install_style(window.context(), look.theme);
            const std::string name = fmt::format("{}-{}-{}x{}", config::enum_name(look.theme),
                                                 config::enum_name(look.language), size.x, size.y);
            SCOPED_TRACE(name);
            const BoardInputs inputs{.branding = branding,
                                     .payments = payments,
                                     .alerts = alerts,
                                     .experimental = experimental,
                                     .theme = look.theme,
                                     .language = look.language};
            UiState state;
            // At the top, and 10 s in, where a scrolling list has stopped at a later row.
            for (const char* moment : {"", "-10s"}) {
                platform::RgbaImage picture;
                for (int f = 0; f < (*moment ? 16 : 4); ++f)
                    picture = window.bare_frame([&] { render(window.context(), data, state, {}, inputs, 0.5f); });
                save(picture, name + moment);
            }
        }
    }
}

// The ink of a cell as a mask: true where a pixel is far from black.
std::vector<bool> ink(const platform::RgbaImage& img, Rect r) {
    std::vector<bool> mask;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
            mask.push_back(img.pixels[i] + img.pixels[i + 1] + img.pixels[i + 2] > 3 * 96);
        }
    return mask;
}

// Ink columns in a rectangle: how many pixels of text colour each column holds.
int ink_pixels(const platform::RgbaImage& img, Rect r) {
    int n = 0;
    for (bool b : ink(img, r)) n += b ? 1 : 0;
    return n;
}

// Long names in a list, Hebrew and English, in the David and the Noto faces: each name ends
// before its time's column (Hebrew) or before the list's right margin (English), cut with "…".
// Writes build/long-pictures/list-names-FONT.png.
TEST(LongContentPictures, ListNamesThatDoNotFitStopBeforeTheirTime) {
    GlWindow window(1280, 720);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    ThemePalette p = palette(ThemePreset::heritage);
    p.colours[7] = kWhite;
    const std::vector<data::TimeLabel> rows = {
        row("6:30 am", "שחרית"), row("7:15 am", "שחרית מנין ותיקין בבית המדרש הגדול עם הנץ החמה ממש ביום חול"),
        row("8:00 pm", "Gemara Berachos for beginners and those returning after many years"), row("9:15 pm", "מעריב")};
    const Rect areas[] = {{{20, 20}, {300, 120}}, {{20, 200}, {620, 260}}, {{700, 20}, {1260, 700}}};
    for (config::FontPreset font : {config::FontPreset::david_libre, config::FontPreset::noto_sans_hebrew}) {
        SCOPED_TRACE(config::enum_name(font));
        install_fonts(window.context(), {.preset = font});
        std::vector<ListLayout> plans(std::size(areas));
        const auto draw = [&](Rect) {
            for (std::size_t i = 0; i < std::size(areas); ++i) {
                plans[i] = plan_list_body(areas[i], rows, 1.0f);
                AutoScrollState still{0, 1e9f, false};
                list_body(areas[i], p, rows, 1.0f, still, {});
            }
        };
        platform::RgbaImage picture;
        for (int f = 0; f < 3; ++f) picture = window.frame(draw);
        save(picture, fmt::format("list-names-{}", config::enum_name(font)));
        for (std::size_t i = 0; i < std::size(areas); ++i) {
            const Rect a = areas[i];
            const ListLayout& l = plans[i];
            SCOPED_TRACE(i);
            // The gap between the times and the names, and the margin right of the names.
            EXPECT_EQ(ink_pixels(picture, {{l.time_right + 2, a.min.y}, {l.label_left - 1, a.max.y}}), 0)
                << "a name reaches its time";
            EXPECT_EQ(ink_pixels(picture, {{l.label_right + 1, a.min.y}, {a.max.x, a.max.y}}), 0)
                << "a name runs past the right margin";
            EXPECT_GT(ink_pixels(picture, {{l.label_left, a.min.y}, {l.label_right, a.max.y}}), 100);
        }
    }
}

// True when `drawn` (a row as `drawn_rows` reads it) is a logical beginning of `logical` with "…"
// after it, put in display order.
bool is_cut_beginning(const std::string& drawn, std::string_view logical) {
    const std::string_view mark = text::Paragraph(logical).right_to_left() ? "\u200F" : "\u200E";
    for (std::size_t end = 0; end <= logical.size(); ++end) {
        if (end < logical.size() && (static_cast<unsigned char>(logical[end]) & 0xC0) == 0x80) continue;
        const std::string cut = std::string(mark) + std::string(logical.substr(0, end)) + "\u2026";
        if (app::testing::without_blanks(text::remove_invisible_format(text::visual(cut))) == drawn) return true;
    }
    return false;
}

// Names too wide for their row, in a list and in a yahrzeit box, at the fractional scales of real
// screens: each is cut at its logical end and then ordered, so it keeps its beginning (on the right
// of a Hebrew name, on the left of one that starts in English) and the "…" stands where its
// paragraph ends. Writes build/long-pictures/cut-names-WxH-SCALE.png.
TEST(LongContentPictures, ANameTooWideKeepsItsBeginning) {
    const std::vector<data::TimeLabel> rows = {
        row("6:30 am", "ר' משה בן אברהם (Moshe Cohen) 1998"),
        row("7:30 am", "Shiur in ספר התניא with Rabbi Levi Yitzchak Schneersohn in the main hall"),
        row("8:00 pm", "שיעור חסידות בספר התניא עם הרב לוי יצחק שניאורסון בבית המדרש"),
    };
    const std::string yahrzeits = "ר' אברהם יצחק בן ר' יעקב 12345 ז\"ל\nר' שמואל בן ר' דוד הלוי מבית הכנסת הישן 152";
    struct Screen {
        int width, height;
        float scale;
    };
    for (Screen screen : {Screen{1366, 768, 1.2f}, Screen{1080, 1920, 1.25f}}) {
        const std::string name = fmt::format("cut-names-{}x{}-{}", screen.width, screen.height, screen.scale);
        SCOPED_TRACE(name);
        GlWindow window(screen.width, screen.height, screen.scale);
        if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
        install_fonts(window.context(), {});
        ThemePalette p = palette(ThemePreset::classic_dark);
        p.colours[7] = kWhite;
        const Rect list{{20, 20}, {230, 160}}, box{{20, 200}, {200, 320}};
        ListLayout plan;
        const auto draw = [&](Rect) {
            AutoScrollState still{0, 1e9f, false}, box_scroll{0, 1e9f, false};
            plan = plan_list_body(list, rows, 1.0f);
            list_body(list, p, rows, 1.0f, still, {});
            mispalelim_box(box, p, "yahrzeit", yahrzeits, box_scroll, {.dt = 0, .speed = 1, .scale = 1}, 18);
        };
        platform::RgbaImage picture;
        for (int f = 0; f < 3; ++f) picture = window.frame(draw);
        save(picture, name);
        const auto letters = app::testing::drawn_letters(*ImGui::GetDrawData(), "board");
        std::vector<std::string> sources;
        sources.reserve(rows.size() + 2);
        for (const auto& r : rows) sources.push_back(r.label);
        for (std::string_view entry : {std::string_view(yahrzeits).substr(0, yahrzeits.find('\n')),
                                       std::string_view(yahrzeits).substr(yahrzeits.find('\n') + 1)})
            sources.emplace_back(entry);
        std::vector<std::string> drawn;
        // The names' column of the list, right of its times, and the box.
        const Rect names{{plan.label_left - 1, list.min.y}, list.max};
        for (Rect area : {names, box})
            for (std::string& r : app::testing::drawn_rows(letters, area.min, area.max))
                if (r.find("\u2026") != std::string::npos) drawn.push_back(std::move(r));
        ASSERT_EQ(drawn.size(), sources.size()) << "every name is cut";
        for (std::size_t i = 0; i < sources.size(); ++i) {
            SCOPED_TRACE(sources[i]);
            const std::string first_word = sources[i].substr(0, sources[i].find(' '));
            const std::string shown_first = app::testing::without_blanks(text::visual(first_word));
            const std::string& d = drawn[i];
            if (text::Paragraph(sources[i]).right_to_left()) {
                EXPECT_TRUE(d.starts_with("\u2026")) << d;
                EXPECT_TRUE(d.ends_with(shown_first)) << d;
            } else {
                EXPECT_TRUE(d.ends_with("\u2026")) << d;
                EXPECT_TRUE(d.starts_with(shown_first)) << d;
            }
            EXPECT_TRUE(is_cut_beginning(d, sources[i])) << d;
        }
    }
}

// The modern look with the optional row, at 1280 × 720 and at the fractional scales of real
// screens: the Classes section, the lowest of the schedule, still shows its first class whole.
// Writes build/long-pictures/classes-row-WxH-SCALE.png.
TEST(LongContentPictures, TheClassesSectionKeepsALegibleRow) {
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    data::DisplayData data = data::SampleProvider().get(kMorning, "");
    data.classes = {row("9:00 am", "Chumash"), row("8:00 pm", "Tanya")};
    data.show_daily_thought_panel = true;
    data.daily_thought_he = "A thought for the day.";
    const BoardInputs inputs{.branding = branding,
                             .payments = payments,
                             .alerts = alerts,
                             .experimental = experimental,
                             .theme = ThemePreset::classic_dark,
                             .language = DisplayLanguage::english};
    struct Screen {
        int width, height;
        float scale;
    };
    for (Screen screen : {Screen{1280, 720, 1}, Screen{1366, 768, 1.2f}, Screen{1080, 1920, 1.25f}}) {
        const std::string name = fmt::format("classes-row-{}x{}-{}", screen.width, screen.height, screen.scale);
        SCOPED_TRACE(name);
        GlWindow window(screen.width, screen.height, screen.scale);
        if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
        install_fonts(window.context(), {});
        install_style(window.context(), ThemePreset::classic_dark);
        UiState state;
        platform::RgbaImage picture;
        for (int f = 0; f < 4; ++f)
            picture = window.bare_frame([&] { render(window.context(), data, state, {}, inputs, 0.0f); });
        save(picture, name);
        const ImVec2 points{static_cast<float>(screen.width) / screen.scale,
                            static_cast<float>(screen.height) / screen.scale};
        const BoardLayout layout = plan_board(points, data, inputs);
        ASSERT_TRUE(layout.optional_row);
        const auto slot = std::find_if(layout.slots.begin(), layout.slots.end(),
                                       [](const Slot& s) { return s.kind == PanelKind::center_lists; });
        ASSERT_NE(slot, layout.slots.end());
        const auto letters = app::testing::drawn_letters(*ImGui::GetDrawData(), "");
        const auto rows = app::testing::drawn_rows(letters, slot->rect.min, slot->rect.max);
        EXPECT_TRUE(std::ranges::any_of(rows, [](const std::string& r) {
            return r.find("Chumash") != std::string::npos;
        })) << ::testing::PrintToString(rows);
    }
}

// The rows of the rectangle that hold ink, as runs of rows [first, last] at most a row apart.
std::vector<std::pair<int, int>> ink_bands(const platform::RgbaImage& img, Rect r) {
    std::vector<std::pair<int, int>> bands;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y) {
        const float fy = static_cast<float>(y);
        if (ink_pixels(img, {{r.min.x, fy}, {r.max.x, fy + 1}}) == 0) continue;
        // A mark above the letters (a geresh) may stand a pixel apart from them.
        if (!bands.empty() && bands.back().second >= y - 2)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

// Yahrzeit names longer than their box: each entry keeps one row of its own, never broken, and the
// entries stand apart. Writes build/long-pictures/yahrzeit-names-FONT.png.
TEST(LongContentPictures, YahrzeitNamesAreNeverBrokenAcrossRows) {
    GlWindow window(1280, 720);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    ThemePalette p = palette(ThemePreset::classic_dark);
    p.colours[1] = Rgba{0, 0, 0, 255};  // box fill
    p.colours[2] = Rgba{0, 0, 0, 255};  // box outline
    p.colours[7] = kWhite;
    const std::vector<std::string> columns = {
        "ר' אברהם יצחק בן ר' משה ישראל הכהן ז״ל\nמרת שרה רבקה בת ר' יעקב יוסף ע״ה\nר' דוד בן ר' שלמה ז״ל\n"
        "ר' שמעון בן ר' ישעיהו זלמן מבית הכנסת הישן שברחוב העליון ז״ל",
        "Reuven ben Yaakov\nMiriam bas Avraham Yitzchak HaKohen of blessed memory"};
    const std::size_t entries[] = {4, 2};
    const Rect bodies[] = {{{20, 20}, {420, 320}}, {{500, 20}, {1260, 700}}};
    for (config::FontPreset font : {config::FontPreset::david_libre, config::FontPreset::noto_sans_hebrew}) {
        SCOPED_TRACE(config::enum_name(font));
        install_fonts(window.context(), {.preset = font});
        UiState state;
        const auto draw = [&](Rect) {
            for (Rect body : bodies)
                mispalelim_body(body, p, columns, state, DisplayLanguage::hebrew, {.dt = 0, .speed = 1, .scale = 1});
        };
        platform::RgbaImage picture;
        for (int f = 0; f < 3; ++f) picture = window.frame(draw);
        save(picture, fmt::format("yahrzeit-names-{}", config::enum_name(font)));
        for (Rect body : bodies) {
            const float half = body.width() * 0.5f;
            const Rect boxes[] = {{body.min, {body.min.x + half, body.max.y}},
                                  {{body.min.x + half + 8, body.min.y}, body.max}};
            for (std::size_t b = 0; b < 2; ++b) {
                SCOPED_TRACE(b);
                const auto bands = ink_bands(picture, inset(boxes[b], Margins::uniform(11)));
                ASSERT_EQ(bands.size(), entries[b]) << "an entry broken across rows" << ::testing::PrintToString(bands);
                int line = 0;
                for (auto [first, last] : bands) line = std::max(line, last - first + 1);
                for (std::size_t i = 1; i < bands.size(); ++i)
                    EXPECT_GE(bands[i].first - bands[i - 1].second, line / 3) << "entries run together";
            }
        }
    }
}

// A ticker text holding line feeds (a configured text, a day file's, a forecast's) is drawn as
// one line across the bar. Writes build/long-pictures/ticker-line-feeds.png.
TEST(LongContentPictures, TheTickerIsOneLine) {
    GlWindow window(1280, 200);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    ThemePalette p = palette(ThemePreset::classic_dark);
    p.colours[12] = Rgba{0, 0, 0, 255};
    p.colours[8] = kWhite;
    const config::BrandingConfig branding;
    const Rect bars[] = {{{0, 20}, {1280, 50}}, {{0, 100}, {1280, 130}}};
    const std::string texts[] = {"Welcome\nShacharis at 7:00\r\nMincha at 4:15", "שבת שלום\nמנחה בשעה 4:15"};
    UiState states[2];
    platform::RgbaImage picture;
    for (int f = 0; f < 3; ++f)
        picture = window.frame([&](Rect) {
            for (std::size_t i = 0; i < 2; ++i) ticker(bars[i], p, states[i], texts[i], nullptr, branding, 4.0f, 1.0f);
        });
    save(picture, "ticker-line-feeds");
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto bands = ink_bands(picture, bars[i]);
        ASSERT_EQ(bands.size(), 1u) << ::testing::PrintToString(bands);
        EXPECT_LE(bands[0].second - bands[0].first + 1, 16) << "one row of 15 points";
        EXPECT_GE(bands[0].first, bars[i].min.y + 3) << "the row is not cut at the top";
    }
}

// Characters beyond U+FFFF without a stand-in (an emoji, a flag, a variation selector after a
// symbol), and those of the Basic Multilingual Plane that no board font has, are left out of the drawn text, never
// drawn as the replacement mark: the line is drawn as it is without them. Writes
// build/long-pictures/emoji-left-out.png.
TEST(LongContentPictures, CharactersWithoutAStandInAreLeftOut) {
    GlWindow window(900, 300);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    const std::pair<std::string, std::string> lines[] = {
        {"Shabbat Shalom \U0001F600 friends \U0001F1EE\U0001F1F1", "Shabbat Shalom  friends "},
        {"\u2721\uFE0F שבת שלום \U0001F56F\uFE0F", "\u2721 שבת שלום "},
        // Symbols of the Basic Multilingual Plane that no board font has.
        {"Mazel tov \u2B50\u2728\u2705\u2757 \u231A\u23F0\u26EA\u26BD!", "Mazel tov  !"},
    };
    const auto draw = [&](Rect) {
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            const float y = 10 + 90 * static_cast<float>(i);
            label({{10, y}, {440, y + 40}}, lines[i].first, {.font = {FontFamily::proportional, 28}});
            label({{460, y}, {890, y + 40}}, lines[i].second, {.font = {FontFamily::proportional, 28}});
        }
    };
    platform::RgbaImage picture;
    for (int f = 0; f < 3; ++f) picture = window.frame(draw);
    save(picture, "emoji-left-out");
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        const float y = 10 + 90 * static_cast<float>(i);
        EXPECT_TRUE(ink(picture, {{10, y}, {440, y + 40}}) == ink(picture, {{460, y}, {890, y + 40}}))
            << lines[i].second;
    }
}

// Each symbol the forecast can write, drawn in every family: it has a glyph of its own (or a
// stand-in's) and is not the replacement mark. Writes build/long-pictures/weather-symbols.png.
TEST(LongContentPictures, EveryWeatherSymbolIsDrawn) {
    GlWindow window(900, 200);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    std::vector<std::string> texts;
    for (std::string_view symbol : weather::forecast_symbols()) texts.emplace_back(symbol);
    texts.emplace_back("\uFFFD");
    constexpr FontFamily kFamilies[] = {FontFamily::proportional, FontFamily::monospace, FontFamily::bold};
    const auto cell = [&](std::size_t i, std::size_t family) {
        const float x = 10 + 80 * static_cast<float>(i), y = 10 + 60 * static_cast<float>(family);
        return Rect{{x, y}, {x + 70, y + 56}};
    };
    const auto draw = [&](Rect) {
        for (std::size_t f = 0; f < std::size(kFamilies); ++f)
            for (std::size_t i = 0; i < texts.size(); ++i)
                label(cell(i, f), texts[i], {.font = {kFamilies[f], 40}, .colour = kWhite});
    };
    platform::RgbaImage picture;
    for (int f = 0; f < 3; ++f) picture = window.frame(draw);
    save(picture, "weather-symbols");

    ImGui::SetCurrentContext(window.context());
    for (std::size_t f = 0; f < std::size(kFamilies); ++f) {
        ImFont* font = toolkit().fonts.font({kFamilies[f], 40});
        const auto replacement = ink(picture, cell(texts.size() - 1, f));
        for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
            SCOPED_TRACE(texts[i] + " in family " + std::to_string(f));
            window.build_frame([&] {
                const auto layout = layout_text(texts[i], {kFamilies[f], 40});
                ASSERT_EQ(layout->rows.size(), 1u);
                std::size_t pos = 0;
                const std::string& shown = layout->rows[0].text;
                while (pos < shown.size()) {
                    const char32_t c = decode_utf8(shown, pos);
                    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                        << "U+" << std::hex << static_cast<unsigned>(c) << " has no glyph";
                }
            });
            EXPECT_TRUE(ink(picture, cell(i, f)) != replacement) << "drawn as the replacement mark";
        }
    }
}

}  // namespace
}  // namespace korvane::ui
