#include <gtest/gtest.h>

#include <string>

#include "ui/panels/text_panels.h"
#include "ui/toolkit/headless.h"

namespace korvane::ui {
namespace {

using config::DisplayLanguage;

const AutoScrollState kMoved{5, 1, true};  // a state that every reset or scroll step would change
const Rect kBody{{10, 10}, {410, 310}};
const ScrollClock kClock{0.016f, 1.0f, 1.0f};

class TextPanelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { headless_ = new HeadlessContext(); }
    static void TearDownTestSuite() {
        delete headless_;
        headless_ = nullptr;
    }
    void SetUp() override { ImGui::SetCurrentContext(headless_->context()); }
    static void frame(const std::function<void()>& draw) {
        headless_->frame([&](Rect) { draw(); });
    }
    static HeadlessContext* headless_;
    ThemePalette pal = palette(config::ThemePreset::classic_dark);
};
HeadlessContext* TextPanelsTest::headless_ = nullptr;

TEST_F(TextPanelsTest, ShortTehillimStandsStillLongerOnesScroll) {
    struct Case {
        std::string text;
        bool still;
    };
    const Case cases[] = {
        {"  1-5  ", true},
        {std::string(22, 'x'), true},
        {"אאאאאאאאאאא", true},  // 11 letters, 22 bytes
        {std::string(23, 'x'), false},
        {"1\n2", false},
        {"   ", false},
    };
    for (const auto& c : cases) {
        AutoScrollState s = kMoved;
        frame([&] { tehillim_body(kBody, pal, c.text, s, kClock); });
        if (c.still)
            EXPECT_EQ(s, kMoved) << c.text;
        else if (c.text == "   ")
            EXPECT_EQ(s, kMoved) << "a blank text draws nothing and keeps the state";
        else
            EXPECT_EQ(s, AutoScrollState{}) << c.text << ": the scrolling form, which fits";
    }
}

TEST_F(TextPanelsTest, HistoryPageWinsThenConfiguredTextThenTheMessage) {
    data::DisplayData d;
    d.jewish_history_day_raw = "<p>On this day</p>";
    d.jewish_history_he = "configured";
    UiState st;
    frame([&] { jewish_history_body(kBody, pal, d, st, DisplayLanguage::english, kClock); });
    EXPECT_EQ(st.history_rich_cache.builds, 1u);
    EXPECT_FALSE(st.jewish_history_justify.filled);

    d.jewish_history_day_raw = "  \n";
    d.jewish_history_he = "";
    frame([&] { jewish_history_body(kBody, pal, d, st, DisplayLanguage::english, kClock); });
    EXPECT_EQ(st.jewish_history_justify.justified, "No Jewish History available for this date.");

    UiState hebrew;
    frame([&] { jewish_history_body(kBody, pal, d, hebrew, DisplayLanguage::hebrew, kClock); });
    EXPECT_FALSE(hebrew.jewish_history_justify.filled) << "the Hebrew message is not justified";
    d.jewish_history_he = "1948 - 2026";
    frame([&] { jewish_history_body(kBody, pal, d, hebrew, DisplayLanguage::english, kClock); });
    EXPECT_FALSE(hebrew.jewish_history_justify.filled) << "digits and dashes are shown as Hebrew texts are";
}

TEST_F(TextPanelsTest, EnglishWithoutHebrewIsJustified) {
    EXPECT_TRUE(reads_as_english("No Daily Thought available for this date."));
    EXPECT_FALSE(reads_as_english("Shabbos שבת is near"));
    EXPECT_FALSE(reads_as_english("5787"));
    EXPECT_FALSE(reads_as_english(""));
}

TEST_F(TextPanelsTest, YahrzeitColumnsScrollOnTheirOwnAndBlankListsShowTheMessage) {
    std::string long_column;
    for (int i = 0; i < 60; ++i) long_column += "Reuven ben Yaakov\n";
    for (const auto& columns : {std::vector<std::string>{}, std::vector<std::string>{" ", "\n"}}) {
        UiState st;
        st.mispalelim_left_scroll = st.mispalelim_right_scroll = kMoved;
        frame([&] { mispalelim_body(kBody, pal, columns, st, DisplayLanguage::hebrew, kClock); });
        EXPECT_EQ(st.mispalelim_left_scroll, kMoved) << "only the message is shown";
        EXPECT_EQ(st.mispalelim_right_scroll, kMoved);
    }
    UiState st;
    st.mispalelim_left_scroll = {0, 0, false};
    st.mispalelim_right_scroll = kMoved;
    const std::vector<std::string> columns{long_column, "Short", "never shown"};
    frame([&] { mispalelim_body(kBody, pal, columns, st, DisplayLanguage::english, kClock); });
    EXPECT_GT(st.mispalelim_left_scroll.offset, 0);
    EXPECT_EQ(st.mispalelim_right_scroll, AutoScrollState{}) << "the short right column fits";
}

}  // namespace
}  // namespace korvane::ui

#include "ui/panels/masthead.h"

namespace korvane::ui {
namespace {

TEST(Masthead, DailyTextColoursComeFromTheHeadingColour) {
    const ThemePalette p = palette(config::ThemePreset::steel_blue);
    const ThemePalette m = masthead_text_palette(p);
    EXPECT_EQ(m[7], p[6]);
    EXPECT_EQ(m[8], faded(p[6], 0.68f));
    for (std::size_t k : {0u, 1u, 2u, 6u, 9u, 12u}) EXPECT_EQ(m[k], p[k]) << k;
}

}  // namespace
}  // namespace korvane::ui
