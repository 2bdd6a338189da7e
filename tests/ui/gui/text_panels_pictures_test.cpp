/*
 * Renders the whole board with overlong texts and checks how it behaves over time: which panels
 * scroll, whether texts are laid out again once late fonts arrive, and whether payment methods
 * take turns. Each test passes the same data and inputs to render frame after frame, with a
 * UiState that carries scrolling and cached layouts from one frame to the next. Time is set by the
 * test, through render's last argument or ImGui's clock, so results do not hang on the machine's
 * speed. Where single panels are judged, plan_board supplies the rectangles in which pixels are
 * counted.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "config/fields.h"
#include "core/file.h"
#include "data/sample_provider.h"
#include "gl_window.h"
#include "platform/image.h"
#include "platform/qr.h"
#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using config::ThemePreset;
using testing::GlWindow;

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Every daily text long enough to scroll, the history as an HTML page, both optional panels.
data::DisplayData long_texts() {
    // The moment is fixed, so the clock and the dates read the same in each picture. The check
    // that still panels do not change depends on it.
    data::DisplayData d =
        data::SampleProvider().get(data::Moment{std::chrono::seconds(1'770'000'000)}, "הודעה: שיעור מיוחד הערב");
    d.hayom_yom_he = repeated("אדמו\"ר הזקן אמר: כל יהודי צריך ללמוד בכל יום שיעור בתורה, ולהתפלל בכוונה. ", 12);
    d.hayom_yom_en = repeated(
                         "The Alter Rebbe said that every Jew should study a portion of Torah each day, "
                         "and pray with intention; the words of prayer should be said slowly and clearly.\n",
                         3) +
                     "\n" + repeated("A second paragraph follows, justified to both edges like the first. ", 8);
    // Entities, bold, italics, a link and a line break are mixed here, so the history panel has
    // more to lay out than plain paragraphs.
    d.jewish_history_day_raw =
        "<p><b>5541 (1781)</b> &ndash; A community opened its first school &amp; library.</p>"
        "<p><i>5610 (1850)</i>: The great synagogue was <a href='#'>dedicated</a> in the presence of the "
        "whole town.<br>Its doors were open to all.</p>" +
        repeated("<p>Another year, another event in the long history of the people.</p>", 8);
    d.show_jewish_history_panel = true;
    d.tehillim_he = repeated("פרק קמה: תהלה לדוד ארוממך אלוקי המלך ואברכה שמך לעולם ועד.\n", 10);
    d.shiurei_limud_he =
        "חומש: פרשת וישב, שלישי\nתניא: פרק כ\"ה\nרמב\"ם: הלכות שבת פרק ג\nGemara: Berachos 5\n"
        "Mishnah: Peah 2:3";
    // Two entries of very different length: the first repeats a name and date eight times, the
    // second holds just one.
    d.mispalelim_he = {repeated("ר' משה בן ר' אברהם ז\"ל\nכ\"ו שבט\n", 8), "מרת שרה בת ר' יעקב ע\"ה\nכ\"ח שבט"};
    d.daily_thought_he = repeated("A thought for the day: small deeds done each day build a life of meaning. ", 6);
    d.show_daily_thought_panel = true;
    d.laws_and_customs_he = repeated("נוהגים להדליק נרות חנוכה בבית הכנסת בין מנחה למעריב. ", 8);
    d.show_laws_and_customs_panel = true;
    return d;
}

// Both pictures must have the same size, since one index, computed from the width of a, serves
// both. The rectangle is cut to whole pixels with its right and bottom edges left out, and a
// change in alpha alone is not counted.
int pixels_differing(const platform::RgbaImage& a, const platform::RgbaImage& b, Rect r) {
    int count = 0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + static_cast<std::size_t>(x)) * 4;
            if (a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2])
                ++count;
        }
    return count;
}

// Two pictures of each look, three seconds apart after the top pause: the scrolling panels moved,
// every other panel held still. Writes build/text-panel-pictures/THEME-{a,b}.png.
TEST(TextPanelPictures, LongTextsScrollAndStillPanelsStayPut) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "text-panel-pictures";
    fs::create_directories(dir);
    const data::DisplayData data = long_texts();
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    // One window and one set of fonts serve both themes. Only the style is installed again for
    // each.
    GlWindow window(1920, 1080);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    for (auto theme : {ThemePreset::heritage, ThemePreset::classic_dark}) {
        SCOPED_TRACE(config::enum_name(theme));
        install_style(window.context(), theme);
        BoardInputs inputs{.branding = branding,
                           .payments = payments,
                           .alerts = alerts,
                           .experimental = experimental,
                           .scroll_speed_multiplier = 1.0f,
                           .theme = theme,
                           .language = config::DisplayLanguage::english};
        // A new state for each theme starts the panels at the top again. Carried over from the
        // theme before, they would already be part way through their scroll.
        UiState state;
        platform::RgbaImage first, second;
        // Past the 4-second pause at the top, then 3 more seconds of scrolling.
        for (int f = 0; f < 6; ++f)
            first = window.bare_frame([&] { render(window.context(), data, state, {}, inputs, 1.0f); });
        for (int f = 0; f < 3; ++f)
            second = window.bare_frame([&] { render(window.context(), data, state, {}, inputs, 1.0f); });
        // The pictures are written before the panels are compared, so they are there to look at
        // when a comparison fails.
        for (auto [name, img] : {std::pair{"a", &first}, std::pair{"b", &second}}) {
            auto png = platform::encode_png(*img);
            ASSERT_TRUE(png) << png.error();
            ASSERT_TRUE(replace_file(dir / fmt::format("{}-{}.png", config::enum_name(theme), name), *png, 0644));
        }
        // The size, data and inputs must be those of the rendered frames, otherwise the rectangles
        // would not match the panels in the pictures.
        const BoardLayout layout = plan_board({1920, 1080}, data, inputs);
        for (const Slot& slot : layout.slots) {
            const int changed = pixels_differing(first, second, slot.rect);
            // A panel kind not listed here is expected to hold perfectly still, so a new kind that
            // scrolls must be added to the list. For those listed, a single changed pixel is
            // enough.
            switch (slot.kind) {
                case PanelKind::hayom_yom_he:
                case PanelKind::hayom_yom_en:
                case PanelKind::jewish_history:
                case PanelKind::tehillim:
                case PanelKind::yahrzeit:
                case PanelKind::daily_thought:
                case PanelKind::laws_and_customs:
                case PanelKind::masthead_slot:
                // The Classes list needs more room than its cell at a legible size.
                case PanelKind::center_lists:
                    EXPECT_GT(changed, 0) << "panel " << static_cast<int>(slot.kind) << " scrolls";
                    break;
                default:
                    // The daily study, the dates and the clock of a fixed moment hold still.
                    EXPECT_EQ(changed, 0) << "panel " << static_cast<int>(slot.kind) << " holds still";
                    break;
            }
        }
    }
}

// What the justified English text and the history page were laid out as, to compare two boards.
std::string laid_out_texts(const UiState& state) {
    // Positions are written to a tenth of a pixel, so tiny rounding differences between two
    // layouts seldom show, while a changed line break or a different face does.
    std::string out = state.hayom_yom_en_justify.justified + "\n--\n";
    for (const auto& piece : state.history_rich_cache.layout.pieces)
        out += fmt::format("{} at {:.1f},{:.1f}\n", piece.text, piece.pos.x, piece.pos.y);
    return out;
}

// The fonts are baked on a worker, as on the board, so the first frames measure with ImGui's
// own face. Once the board's faces are in, the justified English text and the history page are
// laid out as on a board started with them, at the fractional scales of real screens. Writes
// build/text-panel-pictures/late-fonts-WxH-SCALE.png.
TEST(TextPanelPictures, TextsLaidOutBeforeTheFontsAreInAreLaidOutAgain) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "text-panel-pictures";
    fs::create_directories(dir);
    const data::DisplayData data = long_texts();
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    const BoardInputs inputs{.branding = branding,
                             .payments = payments,
                             .alerts = alerts,
                             .experimental = experimental,
                             .theme = ThemePreset::classic_dark,
                             .language = config::DisplayLanguage::english};
    struct Screen {
        int width, height;
        float scale;
    };
    for (Screen screen : {Screen{1366, 768, 1.2f}, Screen{1280, 720, 1.1f}, Screen{1080, 1920, 1.25f}}) {
        const std::string name = fmt::format("late-fonts-{}x{}-{}", screen.width, screen.height, screen.scale);
        SCOPED_TRACE(name);
        GlWindow window(screen.width, screen.height, screen.scale);
        if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
        ImGui::SetCurrentContext(window.context());
        FontLibrary& fonts = toolkit().fonts;
        // The promise holds the font worker back until the test lets it go. The future is shared
        // so that the hook can be copied and can wait more than once. If the test returns early,
        // destroying the promise also wakes the waiter, and this happens before the window goes,
        // because the window was declared first.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Background building and the hook must be set before install_fonts, so that the build it
        // asks for meets the hook.
        fonts.build_in_background(true);
        fonts.set_build_hook([released] { released.wait(); });
        install_fonts(window.context(), {});
        install_style(window.context(), ThemePreset::classic_dark);
        // The first board lives through the change of fonts; the second is not drawn until the
        // worker has been released, and serves as the model to compare with.
        UiState early, fresh;
        const auto draw = [&](UiState& state) {
            // A time step of zero keeps the panels from scrolling, so the frames differ only by
            // what the fonts change.
            return window.bare_frame([&] { render(window.context(), data, state, {}, inputs, 0.0f); });
        };
        for (int f = 0; f < 3; ++f) draw(early);
        ASSERT_TRUE(fonts.building()) << "the first frames are drawn before the fonts are in";
        release.set_value();
        // At least four passes are drawn, f from 0 to 3, even if the fonts settle at once, which
        // gives the boards frames in which to lay their texts out again. The limit of 100 ends the
        // loop if they never settle, and the assertion after it reports that.
        for (int f = 0; f < 100 && !(fonts_settled() && f > 3); ++f) {
            fonts.wait();
            draw(early);
            draw(fresh);
        }
        ASSERT_TRUE(fonts_settled());
        draw(fresh);
        const platform::RgbaImage picture = draw(early);
        auto png = platform::encode_png(picture);
        ASSERT_TRUE(png) << png.error();
        ASSERT_TRUE(replace_file(dir / (name + ".png"), *png, 0644));
        // Two empty layouts would compare equal, so both texts must be there before the comparison
        // means anything.
        ASSERT_FALSE(fresh.hayom_yom_en_justify.justified.empty());
        ASSERT_FALSE(fresh.history_rich_cache.layout.pieces.empty());
        EXPECT_EQ(laid_out_texts(early), laid_out_texts(fresh));
    }
}

// A QR picture as a GL texture: 4 pixels a module, a 4-module quiet zone, black on white.
struct QrTexture {
    // Stays 0 when the text cannot be encoded; the destructor then has nothing to delete, and a
    // test can tell by it that there is no picture.
    GLuint name = 0;
    BoardTexture texture;
    explicit QrTexture(std::string_view text) {
        auto qr = platform::encode_qr(text, platform::QrErrorCorrection::medium);
        if (!qr) return;
        // Four quiet modules on either side add 8: a code of 25 modules gives (25 + 8) * 4 = 132
        // pixels a side. The picture starts all white and opaque, so only dark modules need
        // painting.
        const int side = (qr->size + 8) * 4;
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side * side) * 4, 255);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Integer division maps four pixels to one module, and the 4 taken off is the
                // quiet zone: x 15 gives -1, still outside, and x 16 gives module 0. With 25
                // modules, x 115 is the last inside, at 24.
                const int mx = x / 4 - 4, my = y / 4 - 4;
                if (mx >= 0 && my >= 0 && mx < qr->size && my < qr->size && qr->dark(mx, my))
                    for (int k = 0; k < 3; ++k) rgba[(static_cast<std::size_t>(y) * side + x) * 4 + k] = 0;
            }
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // Only one level is uploaded, and the default minifying filter would need mipmaps, leaving
        // the texture incomplete. Nearest sampling also keeps the modules pure black and white,
        // which the count of exactly black pixels relies on.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        texture = {reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(name)),
                   {static_cast<float>(side), static_cast<float>(side)}};
    }
    ~QrTexture() {
        if (name != 0) glDeleteTextures(1, &name);
    }
};

// Counts exact matches only, so pixels blended at the edge of a shape are left out. Alpha is
// ignored.
int pixels_of(const platform::RgbaImage& img, Rect r, Rgba colour) {
    int count = 0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
            if (img.pixels[i] == colour.r && img.pixels[i + 1] == colour.g && img.pixels[i + 2] == colour.b) ++count;
        }
    return count;
}

// The donation panel in the Tehillim cell, rotating every second through three methods with QR
// pictures. Writes build/text-panel-pictures/payment-{1,2}.png a second apart.
TEST(TextPanelPictures, PaymentMethodsRotate) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "text-panel-pictures";
    fs::create_directories(dir);
    const data::DisplayData data = long_texts();
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    // Three methods are switched on and each has one second, so the whole second modulo 3 tells
    // whose turn it is.
    payments.enabled = true;
    payments.replace = config::PaymentReplacePanel::tehillim;
    payments.rotation_seconds = 1;
    payments.zelle.enabled = true;
    payments.cash_app.enabled = true;
    payments.cash_app.account_label = "$Shul770";
    payments.venmo.enabled = true;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    GlWindow window(1920, 1080);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL window (run under xvfb-run): " << window.error();
    install_fonts(window.context(), {});
    install_style(window.context(), ThemePreset::heritage);
    QrTexture zelle("https://pay.example/zelle"), cash("https://cash.example/$Shul770"), venmo("https://venmo.example");
    ASSERT_NE(zelle.name, 0u);
    BoardTextures textures;
    textures.payment_zelle = &zelle.texture;
    textures.payment_cash_app = &cash.texture;
    textures.payment_venmo = &venmo.texture;
    const BoardInputs inputs{.branding = branding,
                             .payments = payments,
                             .alerts = alerts,
                             .experimental = experimental,
                             .theme = ThemePreset::heritage,
                             .language = config::DisplayLanguage::english};
    const BoardLayout layout = plan_board({1920, 1080}, data, inputs);
    const auto slot = std::find_if(layout.slots.begin(), layout.slots.end(),
                                   [](const Slot& s) { return s.kind == PanelKind::payment; });
    // The lambda and the checks below dereference the slot, so the test must stop here if the
    // board has no payment panel.
    ASSERT_NE(slot, layout.slots.end());

    UiState state;
    // The colours stand in the order in which the methods take turns, so that an index into them
    // can be compared with the second modulo 3.
    const Rgba bands[] = {{108, 48, 190, 255}, {0, 190, 80, 255}, {0, 140, 220, 255}};
    // Takes the colour with the most exact pixels inside the panel. If none of the three occurs
    // the result is -1, which no expected value equals.
    auto shown = [&](const platform::RgbaImage& img) {
        int best = -1, most = 0;
        for (int k = 0; k < 3; ++k)
            if (int n = pixels_of(img, slot->rect, bands[k]); n > most) {
                most = n;
                best = k;
            }
        return best;
    };
    // Each picture must show the method of its own moment on the input clock. The clock is set
    // a second further for each picture, so the test does not depend on how fast frames run.
    std::vector<int> seen;
    // Goes on only while the latest picture shows the same method as the first. Normally two shots
    // do: 1.5 s gives method 1, 2.5 s gives method 2, and the loop ends. If the method never
    // changes, it gives up after six.
    for (int shot = 1; shot <= 6 && (seen.empty() || seen.front() == seen.back()); ++shot) {
        platform::RgbaImage picture;
        double t = 0;
        for (int f = 0; f < 2; ++f)
            picture = window.bare_frame([&] {
                // Set inside the frame, after the frame's start has moved the clock on by itself,
                // so render sees exactly this time. The half second keeps it clear of the moment
                // when the turn changes.
                ImGui::GetCurrentContext()->Time = 0.5 + shot;
                t = ImGui::GetTime();
                render(window.context(), data, state, textures, inputs, 0.016f);
            });
        auto png = platform::encode_png(picture);
        ASSERT_TRUE(png) << png.error();
        // Shots after the second overwrite payment-2.png, so that file holds the last picture
        // taken.
        ASSERT_TRUE(replace_file(dir / fmt::format("payment-{}.png", std::min(shot, 2)), *png, 0644));
        const int expected = static_cast<int>(static_cast<std::uint64_t>(t) % 3);
        EXPECT_EQ(shown(picture), expected) << "at " << t << " s";
        EXPECT_GT(pixels_of(picture, slot->rect, {0, 0, 0, 255}), 1000) << "the QR code's dark modules";
        seen.push_back(shown(picture));
    }
    EXPECT_NE(seen.front(), seen.back()) << "the methods take turns";
}

}  // namespace
}  // namespace korvane::ui
