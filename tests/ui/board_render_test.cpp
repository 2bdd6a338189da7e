#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "data/sample_provider.h"
#include "ui/board.h"
#include "ui/board_layout.h"
#include "ui/theme.h"
#include "ui/toolkit/headless.h"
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
class BoardRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { headless_ = new HeadlessContext({1280, 720}); }
    static void TearDownTestSuite() {
        delete headless_;
        headless_ = nullptr;
    }
    void SetUp() override {
        ImGui::SetCurrentContext(headless_->context());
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

    static HeadlessContext* headless_;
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
HeadlessContext* BoardRender::headless_ = nullptr;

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
