#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "data/config_provider.h"
#include "data/sample_provider.h"
#include "support/headless_imgui.h"
#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/measure.h"
#include "ui/rows.h"
#include "ui/theme.h"
#include "ui/toolkit/style.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::ui {
namespace {

using config::DisplayLanguage;
using config::ThemePreset;

constexpr ThemePreset kThemes[] = {ThemePreset::heritage, ThemePreset::classic_dark,  ThemePreset::steel_blue,
                                   ThemePreset::forest,   ThemePreset::high_contrast, ThemePreset::paper_light};

ImTextureID texture_id(int n) {
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(n));
}

// One atlas for the suite; each test gets a fresh board state and the sample board's data.
class BoardRender : public test_support::HeadlessImGuiTest<> {
protected:
    void SetUp() override {
        HeadlessImGuiTest::SetUp();
        ImGui::GetIO().DisplaySize = {1280, 720};
        data_ = data::SampleProvider().get(data::Moment{std::chrono::seconds(1'770'000'000)},
                                           "הודעה: שיעור מיוחד הערב • Weather 5°");
    }
    BoardInputs inputs() const {
        return {.branding = branding_,
                .payments = payments_,
                .alerts = alerts_,
                .experimental = experimental_,
                .test_day_offset = offset_,
                .theme = theme_,
                .language = language_};
    }
    void frame(float dt = 1.0f / 60.0f) {
        const BoardInputs in = inputs();
        headless_->bare_frame([&] { render(headless_->context(), data_, state_, textures_, in, dt); },
                              dt > 0 ? dt : 0.001f);
    }
    // The draw lists of the windows with these names.
    static std::vector<const ImDrawList*> lists(std::string_view name) {
        std::vector<const ImDrawList*> out;
        const ImDrawData* d = headless_->draw_data();
        for (int i = 0; i < d->CmdListsCount; ++i)
            if (d->CmdLists[i]->_OwnerName && name == d->CmdLists[i]->_OwnerName) out.push_back(d->CmdLists[i]);
        return out;
    }
    // The vertex colours of everything painted with a texture.
    static std::set<ImU32> colours_with_texture(ImTextureID id) {
        std::set<ImU32> out;
        for (const ImDrawList* l : lists("##korvane_board"))
            for (const ImDrawCmd& cmd : l->CmdBuffer)
                if (cmd.TextureId == id)
                    for (unsigned k = 0; k < cmd.ElemCount; ++k)
                        out.insert(l->VtxBuffer[l->IdxBuffer[cmd.IdxOffset + k]].col);
        return out;
    }

    data::DisplayData data_;
    UiState state_;
    BoardTextures textures_;
    config::BrandingConfig branding_;
    config::PaymentsConfig payments_;
    config::AlertsConfig alerts_;
    config::ExperimentalConfig experimental_;
    ThemePreset theme_ = ThemePreset::heritage;
    DisplayLanguage language_ = DisplayLanguage::hebrew;
    std::int32_t offset_ = 0;
};

TEST_F(BoardRender, EveryThemeAndSizeDrawsTheBoardAndOverlaysOnlyWhenAsked) {
    for (ImVec2 size : {ImVec2{1920, 1080}, ImVec2{1280, 720}, ImVec2{320, 240}, ImVec2{8, 8}}) {
        ImGui::GetIO().DisplaySize = size;
        for (auto t : kThemes) {
            theme_ = t;
            frame();
            SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y << " theme " << static_cast<int>(t));
            ASSERT_EQ(lists("##korvane_board").size(), 1u);
            EXPECT_TRUE(lists("##shema_countdown").empty());
            EXPECT_TRUE(lists("##test_banner").empty());
        }
    }
    ImGui::GetIO().DisplaySize = {1280, 720};
    data_.sof_zman_ksh_countdown = 245;
    offset_ = 1;
    frame();
    EXPECT_EQ(lists("##shema_countdown").size(), 1u);
    EXPECT_EQ(lists("##test_banner").size(), 1u);
    // The countdown overlay shows even with the alert switched off; only the flash follows it.
    alerts_.sof_zman_ksh_enabled = false;
    offset_ = 0;
    frame();
    EXPECT_EQ(lists("##shema_countdown").size(), 1u);
    EXPECT_TRUE(lists("##test_banner").empty());
}

TEST_F(BoardRender, TexturesAreTintedByTheirOpacity) {
    const BoardTexture background{texture_id(7), {640, 360}}, logo{texture_id(8), {200, 100}};
    textures_.background = &background;
    textures_.logo = &logo;
    const std::pair<float, ImU32> cases[] = {{0.5f, to_imgui(Rgba{127, 127, 127, 127})}, {1.7f, IM_COL32_WHITE}};
    for (const auto& [opacity, colour] : cases) {
        branding_.background_opacity = opacity;
        branding_.logo_opacity = opacity;
        frame();
        EXPECT_EQ(colours_with_texture(texture_id(7)), std::set<ImU32>{colour}) << opacity;
        EXPECT_EQ(colours_with_texture(texture_id(8)), std::set<ImU32>{colour}) << opacity;
    }
    branding_.background_opacity = -0.2f;
    branding_.logo_opacity = 0;
    frame();
    EXPECT_TRUE(colours_with_texture(texture_id(7)).empty());
    EXPECT_TRUE(colours_with_texture(texture_id(8)).empty());
}

TEST_F(BoardRender, TickerStartsAtTheRightEdgeAndMovesNinetyPointsASecond) {
    ImGui::GetIO().DisplaySize = {1920, 1080};
    data_.ticker_text = "Special class tonight • Weather 5°";
    frame(0.016f);
    const float bar = 1920 - 8;
    EXPECT_FLOAT_EQ(state_.ticker_offset, bar - 1.44f);
    EXPECT_EQ(state_.ticker_text_hash, ticker_hash(data_.ticker_text));
    frame(0.5f);
    EXPECT_FLOAT_EQ(state_.ticker_offset, bar - 1.44f - 45);
    data_.ticker_text = "a new message";
    frame(0.0f);
    EXPECT_FLOAT_EQ(state_.ticker_offset, bar);
    // A broken time step moves nothing.
    frame(std::nanf(""));
    frame(-1.0f);
    EXPECT_FLOAT_EQ(state_.ticker_offset, bar);
}

// A line whose paragraph reads from the right enters at the bar's left edge and moves right, so
// its first word comes in first; it restarts on the left once it has left on the right.
TEST_F(BoardRender, AHebrewTickerEntersFromTheLeft) {
    ImGui::GetIO().DisplaySize = {1920, 1080};
    data_.ticker_text = "הודעה: שיעור מיוחד הערב • Weather 5°";
    frame(0.016f);
    float width = 0;
    headless_->frame([&](Rect) {
        width = layout_text(data_.ticker_text, {FontFamily::proportional, 15 * 1.45f})->size.x;
    });
    ASSERT_GT(width, 100);
    EXPECT_FLOAT_EQ(state_.ticker_offset, -width + 1.44f);
    frame(0.5f);
    EXPECT_FLOAT_EQ(state_.ticker_offset, -width + 1.44f + 45);
    const float bar = 1920 - 8;
    state_.ticker_offset = bar - 2;
    frame(0.016f);
    EXPECT_FLOAT_EQ(state_.ticker_offset, bar - 2 + 1.44f);
    frame(0.016f);
    EXPECT_FLOAT_EQ(state_.ticker_offset, -width) << "left the bar on the right: back to the left edge";
}

// A status line that needs more than one row at its size: one row inside the bar, in a smaller
// size down to 0.6 of it, and cut with "…" at its end (the left, for Hebrew) when even that is too
// wide.
TEST_F(BoardRender, AStatusLineStaysOneRowInsideItsBar) {
    const BoardLayout l = plan_board({1280, 720}, data_, inputs());
    const Rect inside = inset(l.status_bar, {15, 15, 8, 8});
    const std::string molad_day =
        "משיב הרוח ומוריד הגשם • ותן טל ומטר לברכה • א\"א תחנון • מולד חודש אדר: יום שני בשעה 10:23 ו-5 חלקים • "
        "הערב שיעור מיוחד לנשים בבית הכנסת הגדול לרגל ראש חודש • הקידוש בשבת הקרובה נתרם לעילוי נשמת ר' משה בן "
        "ר' אברהם ז\"ל • הציבור מתבקש להקפיד על השקט בשעת התפילה";
    // The first words of it that no longer fit one row at 24 points.
    std::string medium;
    headless_->frame([&](Rect) {
        for (std::size_t end = 0; end != std::string::npos;) {
            end = molad_day.find(' ', end + 1);
            medium = molad_day.substr(0, end);
            if (layout_text(medium, {FontFamily::bold, 24})->size.x > inside.width()) break;
        }
    });
    struct Case {
        std::string text;
        float min_size, max_size;
        bool cut;
    };
    const Case cases[] = {
        {"משיב הרוח • ותן טל ומטר", 24, 24, false},
        {medium, 14.4f, 23, false},
        {molad_day, 14.4f, 14.4f, true},
    };
    ThemePalette p = palette(ThemePreset::classic_dark);
    p.colours[7] = Rgba{7, 8, 9, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        data_.bottom_status_he = c.text;
        headless_->frame([&](Rect) {
            auto layout = fit_status_line(inside, c.text, 1.0f);
            ASSERT_EQ(layout->rows.size(), 1u);
            EXPECT_GE(layout->font.size, c.min_size - 1e-4f);
            EXPECT_LE(layout->font.size, c.max_size + 1e-4f);
            EXPECT_LE(layout->size.x, inside.width());
            EXPECT_EQ(layout->rows[0].text.starts_with("…"), c.cut);
            status_bar(l.status_bar, p, data_, 1.0f);
        });
        float top = 1e9, bottom = -1e9;
        for (const ImDrawList* list : lists("board"))
            for (const ImDrawVert& v : list->VtxBuffer)
                if (v.col == to_imgui(p[7])) {
                    top = std::min(top, v.pos.y);
                    bottom = std::max(bottom, v.pos.y);
                    EXPECT_GE(v.pos.x, inside.min.x - 1);
                    EXPECT_LE(v.pos.x, inside.max.x + 1);
                }
        ASSERT_LT(top, bottom) << "the line was painted";
        EXPECT_GE(top, inside.min.y - 1);
        EXPECT_LE(bottom, inside.max.y + 1);
    }
}

// The smallest text that the default board paints, in every theme at the two common screen
// sizes, is at least 11 points × the board's scale.
TEST_F(BoardRender, NoTextOfTheDefaultBoardIsBelowTheLegibleSize) {
    data::ConfigProvider provider{config::AppConfig{}};
    data_ = provider.get(data::Moment{std::chrono::seconds(1'770'000'000)}, "Welcome to our synagogue");
    for (ImVec2 size : {ImVec2{1280, 720}, ImVec2{1920, 1080}}) {
        ImGui::GetIO().DisplaySize = size;
        for (auto t : kThemes) {
            theme_ = t;
            SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y << " theme " << static_cast<int>(t));
            frame();
            reset_painted_text_stats();
            frame();
            const PaintedTextStats painted = painted_text_stats();
            EXPECT_GT(painted.texts, 40u);
            EXPECT_GE(painted.smallest_size, 11 * board_scale(size) - 1e-3f);
        }
    }
}

// In the modern masthead the live stream that takes the daily text's place keeps to the section's
// 18 × 14-point padding, as the other sections' bodies do.
TEST_F(BoardRender, TheMastheadStreamKeepsItsSectionsPadding) {
    experimental_.web_embed_enabled = true;
    experimental_.web_embed_replace = config::WebEmbedReplacePanel::hayom_yom_hebrew;
    experimental_.web_embed_autoplay = false;
    theme_ = ThemePreset::classic_dark;
    frame();
    const BoardLayout l = plan_board({1280, 720}, data_, inputs());
    const Rect slot = l.slots[2].rect;
    ASSERT_EQ(l.slots[2].kind, PanelKind::masthead_slot);
    // The masthead box's own outline and rounded corner run along the slot's edges.
    const Rect inner_band = inset(slot, Margins::uniform(5));
    const Rect padded = inset(slot, Margins::symmetric(18, 14));
    int inside = 0;
    for (const ImDrawList* list : lists("##korvane_board"))
        for (const ImDrawVert& v : list->VtxBuffer) {
            if (v.pos.x < inner_band.min.x || v.pos.x > inner_band.max.x || v.pos.y < inner_band.min.y ||
                v.pos.y > inner_band.max.y)
                continue;
            ++inside;
            EXPECT_GE(v.pos.x, padded.min.x - 1);
            EXPECT_LE(v.pos.x, padded.max.x + 1);
            EXPECT_GE(v.pos.y, padded.min.y - 1);
            EXPECT_LE(v.pos.y, padded.max.y + 1);
        }
    EXPECT_GT(inside, 20) << "the stream panel was drawn";
}

TEST_F(BoardRender, ASteadyFrameLaysOutNoTextAgain) {
    for (auto t : {ThemePreset::heritage, ThemePreset::paper_light}) {
        theme_ = t;
        data_.sof_zman_ksh_countdown = 245;
        offset_ = -3;
        frame();
        frame();
        const auto before = layout_stats().misses;
        frame();
        EXPECT_EQ(layout_stats().misses, before) << static_cast<int>(t);
    }
}

TEST_F(BoardRender, ASteadyFrameReordersNoTextAgain) {
    for (auto t : {ThemePreset::heritage, ThemePreset::paper_light}) {
        theme_ = t;
        data_.sof_zman_ksh_countdown = 245;
        frame();
        frame();
        const auto before = layout_stats().reorders;
        frame();
        EXPECT_EQ(layout_stats().reorders, before) << static_cast<int>(t);
    }
}

// A board on which nothing moves asks for no next frame; the window then waits for the next
// displayed second. Whatever moves, or waits to move, asks for its own.
TEST_F(BoardRender, ItAsksForTheNextFrameOnlyWhileSomethingOnItMoves) {
    using std::chrono::milliseconds;
    ImGui::GetIO().DisplaySize = {1920, 1080};
    const data::DisplayData still;
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) frame();
        return state_.repaint_after;
    };
    data_ = still;
    EXPECT_EQ(settle(), std::nullopt) << "an empty ticker stands still too";

    data_.ticker_text = "Special class tonight";
    EXPECT_EQ(settle(), kMovingRepaint);

    // A text that does not fit waits at its top first: the frame that ends the wait is asked for.
    data_ = still;
    for (int i = 0; i < 200; ++i) data_.hayom_yom_he += "אשרי האיש אשר לא הלך בעצת רשעים. ";
    const auto waiting = settle();
    ASSERT_TRUE(waiting.has_value());
    EXPECT_GT(*waiting, milliseconds(3000));
    EXPECT_LE(*waiting, milliseconds(4000));
    frame(4.0f);
    frame();
    EXPECT_EQ(state_.repaint_after, kMovingRepaint) << "it scrolls";

    data_ = still;
    payments_.enabled = true;
    payments_.replace = config::PaymentReplacePanel::hayom_yom_hebrew;
    const BoardTexture zelle{texture_id(11), {300, 300}}, cash_app{texture_id(12), {300, 300}};
    textures_.payment_zelle = &zelle;
    EXPECT_EQ(settle(), std::nullopt) << "one method does not take turns";
    textures_.payment_cash_app = &cash_app;
    EXPECT_EQ(settle(), kPaymentRotationRepaint);
    textures_ = {};

    data_.sof_zman_ksh_countdown = 245;
    alerts_.sof_zman_ksh_enabled = true;
    EXPECT_EQ(settle(), kMovingRepaint) << "the Shema flash";
}

// Each drawn region is cleared to the style's window colour first; where that is the board's own
// background, the board paints no window-sized fill over it, which would cost every drawn pixel a
// second pass. With another clear colour the fill stays.
TEST_F(BoardRender, TheBoardLeavesItsBackgroundToTheClearWhereTheyAreOne) {
    const ImVec2 size{1280, 720};
    ImGui::GetIO().DisplaySize = size;
    auto window_fills = [&] {
        const ImU32 background = to_imgui(palette(theme_)[0]);
        int corners = 0;
        for (const ImDrawList* l : lists("##korvane_board"))
            for (const ImDrawVert& v : l->VtxBuffer)
                if (v.col == background && v.pos.x == size.x && v.pos.y == size.y) ++corners;
        return corners;
    };
    const ImGuiStyle toolkit_style = ImGui::GetStyle();
    const bool dark = toolkit().dark_mode;
    for (auto t : {ThemePreset::heritage, ThemePreset::paper_light}) {
        theme_ = t;
        hand_over_style(toolkit().styles, toolkit_style);
        frame();
        EXPECT_GT(window_fills(), 0) << "the toolkit's own window colour";
        install_style(headless_->context(), t);
        frame();
        EXPECT_EQ(window_fills(), 0) << static_cast<int>(t);
    }
    hand_over_style(toolkit().styles, toolkit_style);
    toolkit().dark_mode = dark;
}

TEST_F(BoardRender, TheBoardsTextsHaveTheirGlyphs) {
    std::vector<std::string> texts{data_.bottom_status_he,
                                   data_.ticker_text,
                                   data_.current_time_text,
                                   shema_countdown_text(245, DisplayLanguage::hebrew),
                                   shema_countdown_text(245, DisplayLanguage::english),
                                   test_banner_text(-3, std::chrono::seconds(3600)),
                                   "Settings -> Testing can change day/time",
                                   "זמן נוכחי",
                                   "תהילים שיעורי לימוד ימי המתפללים יהדות בהיסטוריה מושבת בהגדרות תרומות",
                                   "חשיבה יומית הלכות ומנהגים הכותל חי שידור חי"};
    for (auto family : {FontFamily::proportional, FontFamily::bold}) {
        ImFont* font = toolkit().fonts.font({family, 24});
        ASSERT_NE(font, nullptr);
        for (const auto& t : texts)
            for (std::size_t pos = 0; pos < t.size();) {
                const char32_t c = decode_utf8(t, pos);
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << "U+" << std::hex << static_cast<unsigned>(c) << " in " << t;
            }
    }
}

}  // namespace
}  // namespace korvane::ui
