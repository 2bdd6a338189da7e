/*
 * Draws text panels and masthead sections in headless frames and judges them by what they leave
 * behind. The panel tests read the scroll states and caches that the bodies update in place, so
 * each expectation depends on the state the body was given. The masthead tests instead search
 * ImGui's draw data for vertices of a known colour, which requires a finished frame and shades
 * that differ between the parts being told apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/headless_imgui.h"
#include "ui/panels/text_panels.h"

namespace korvane::ui {
namespace {

using config::DisplayLanguage;

const AutoScrollState kMoved{5, 1, true};  // a state that every reset or scroll step would change
const Rect kBody{{10, 10}, {410, 310}};
const ScrollClock kClock{0.016f, 1.0f, 1.0f};

class TextPanelsTest : public test_support::HeadlessImGuiTest<> {
protected:
    // Drops the area that the headless frame passes to its callback, since these tests draw into
    // fixed rectangles of their own.
    static void frame(const std::function<void()>& draw) {
        headless_->frame([&](Rect) { draw(); });
    }
    ThemePalette pal = palette(config::ThemePreset::classic_dark);
};

TEST_F(TextPanelsTest, ShortTehillimStandsStillLongerOnesScroll) {
    struct Case {
        std::string text;
        bool still;
    };
    // The limit lies between 22 and 23 bytes on a single line: 22 x's stand still and 23 take the
    // scrolling form. A line break also forces that form, even for the three bytes of "1\n2".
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
        // Standing text never touches the state, so kMoved survives, while scrolling text that
        // fits resets it to the default. The blank text is not still but must keep kMoved too, so
        // it needs a branch of its own before the reset check.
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
    // Both sources are set, so one build of the rich cache with the justify cache still unfilled
    // shows that the page was drawn and the configured text was not.
    EXPECT_EQ(st.history_rich_cache.builds, 1u);
    EXPECT_FALSE(st.jewish_history_justify.filled);

    // Whitespace alone counts as no page, and with the configured text empty too, only the message
    // is left.
    d.jewish_history_day_raw = "  \n";
    d.jewish_history_he = "";
    frame([&] { jewish_history_body(kBody, pal, d, st, DisplayLanguage::english, kClock); });
    EXPECT_EQ(st.jewish_history_justify.justified, "No Jewish History available for this date.");

    // A fresh state is needed because the English message has already filled the justify cache in
    // st.
    UiState hebrew;
    frame([&] { jewish_history_body(kBody, pal, d, hebrew, DisplayLanguage::hebrew, kClock); });
    EXPECT_FALSE(hebrew.jewish_history_justify.filled) << "the Hebrew message is not justified";
    // The display language is English in this call, so the unfilled cache shows that the text
    // itself decides, not the language setting.
    d.jewish_history_he = "1948 - 2026";
    frame([&] { jewish_history_body(kBody, pal, d, hebrew, DisplayLanguage::english, kClock); });
    EXPECT_FALSE(hebrew.jewish_history_justify.filled) << "digits and dashes are shown as Hebrew texts are";
}

TEST_F(TextPanelsTest, EnglishWithoutHebrewIsJustified) {
    // One Hebrew word among English ones is enough to rule a text out, and so is having no letters
    // at all, as with "5787" or the empty text.
    EXPECT_TRUE(reads_as_english("No Daily Thought available for this date."));
    EXPECT_FALSE(reads_as_english("Shabbos שבת is near"));
    EXPECT_FALSE(reads_as_english("5787"));
    EXPECT_FALSE(reads_as_english(""));
}

TEST_F(TextPanelsTest, YahrzeitColumnsScrollOnTheirOwnAndBlankListsShowTheMessage) {
    std::string long_column;
    // Sixty lines in a body 300 points high would have 5 points each, so this column is sure to
    // overflow.
    for (int i = 0; i < 60; ++i) long_column += "Reuven ben Yaakov\n";
    for (const auto& columns : {std::vector<std::string>{}, std::vector<std::string>{" ", "\n"}}) {
        UiState st;
        st.mispalelim_left_scroll = st.mispalelim_right_scroll = kMoved;
        frame([&] { mispalelim_body(kBody, pal, columns, st, DisplayLanguage::hebrew, kClock); });
        EXPECT_EQ(st.mispalelim_left_scroll, kMoved) << "only the message is shown";
        EXPECT_EQ(st.mispalelim_right_scroll, kMoved);
    }
    UiState st;
    // From this state a single frame is enough to move an overflowing column. The right one starts
    // at kMoved instead, so that its reset can be seen.
    st.mispalelim_left_scroll = {0, 0, false};
    st.mispalelim_right_scroll = kMoved;
    const std::vector<std::string> columns{long_column, "Short", "never shown"};
    frame([&] { mispalelim_body(kBody, pal, columns, st, DisplayLanguage::english, kClock); });
    EXPECT_GT(st.mispalelim_left_scroll.offset, 0);
    EXPECT_EQ(st.mispalelim_right_scroll, AutoScrollState{}) << "the short right column fits";
}

}  // namespace
}  // namespace korvane::ui

#include "ui/panels.h"
#include "ui/panels/masthead.h"

namespace korvane::ui {
namespace {

TEST(Masthead, DailyTextColoursComeFromTheHeadingColour) {
    const ThemePalette p = palette(config::ThemePreset::steel_blue);
    const ThemePalette m = masthead_text_palette(p);
    EXPECT_EQ(m[7], p[6]);
    EXPECT_EQ(m[8], faded(p[6], 0.68f));
    // Replacing 7 and 8 must leave their source, colour 6, and these other entries as they were.
    for (std::size_t k : {0u, 1u, 2u, 6u, 9u, 12u}) EXPECT_EQ(m[k], p[k]) << k;
}

struct Painted {
    int count = 0;
    // The bounds start inside out so that the first match sets both corners. With a count of 0
    // they stay that way, so check the count before using them.
    ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
};
// Where the last frame painted `colour` inside the band of heights [top, bottom].
Painted painted(Rgba colour, float top = -1e9f, float bottom = 1e9f) {
    Painted e;
    // ImGui keeps this data only until the next frame begins, so call this before drawing another
    // one.
    const ImDrawData* d = ImGui::GetDrawData();
    for (int i = 0; i < d->CmdListsCount; ++i)
        for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer)
            if (v.col == to_imgui(colour) && v.pos.y >= top && v.pos.y <= bottom) {
                ++e.count;
                e.min = {std::min(e.min.x, v.pos.x), std::min(e.min.y, v.pos.y)};
                e.max = {std::max(e.max.x, v.pos.x), std::max(e.max.y, v.pos.y)};
            }
    return e;
}

// The clock section is a padded section with its divider, and its caption is the masthead's dot
// and faded text, centred as one row above the time.
TEST_F(TextPanelsTest, MastheadClockSectionHasTheDividerAndTheDottedCaption) {
    data::DisplayData data;
    data.current_time_text = "12:34:56";
    UiState ui;
    const config::BrandingConfig branding;
    const config::PaymentsConfig payments;
    const config::AlertsConfig alerts;
    const config::ExperimentalConfig experimental;
    const BoardInputs inputs{
        .branding = branding, .payments = payments, .alerts = alerts, .experimental = experimental};
    const BoardTextures textures;
    const PanelContext ctx{pal, data, ui, inputs, textures};
    // The section is 600 wide, which puts its centre at x = 400, the value the caption and the
    // time are checked against.
    const Rect area{{100, 50}, {700, 250}};
    frame([&] { masthead_clock_section(area, ctx); });

    // The divider is inset 18 points at both ends, so it runs from y = 68 to 232, and its centre
    // lies one point inside the right edge, at x = 699.
    const Painted divider = painted(faded(pal[6], 0.2f));
    ASSERT_GT(divider.count, 0);
    EXPECT_NEAR(divider.min.y, 50 + 18, 1);
    EXPECT_NEAR(divider.max.y, 250 - 18, 1);
    EXPECT_NEAR((divider.min.x + divider.max.x) / 2, 700 - 1, 1);

    // The caption's row sits inside the 14-point top padding, the dot left of the text, and the
    // row as a whole is centred on the section.
    const float caption_top = 50 + 14, caption_bottom = caption_top + 20;
    const Painted dot = painted(pal[9], caption_top, caption_bottom);
    // The divider has the same base colour and crosses this band from y = 68 to 84; only its
    // factor of 0.2 against 0.65 keeps its vertices out of the text's bounds.
    const Painted text = painted(faded(pal[6], 0.65f), caption_top, caption_bottom);
    ASSERT_GT(dot.count, 0);
    ASSERT_GT(text.count, 0);
    EXPECT_NEAR(dot.max.x - dot.min.x, 7, 1.5);
    EXPECT_LT(dot.max.x, text.min.x);
    EXPECT_NEAR((dot.min.x + text.max.x) / 2, 400, 3);

    // The big time is below the caption, in colour 6.
    const Painted time = painted(pal[6], caption_bottom, 250);
    EXPECT_GT(time.count, 0);
    EXPECT_NEAR((time.min.x + time.max.x) / 2, 400, 3);
}

// Without the divider flag a section paints no divider.
TEST_F(TextPanelsTest, MastheadSectionWithoutDivider) {
    // The callback paints nothing, so a match could only come from the section itself.
    frame([&] { masthead_section({{0, 0}, {300, 200}}, pal, false, [](Rect) {}); });
    EXPECT_EQ(painted(faded(pal[6], 0.2f)).count, 0);
}

}  // namespace
}  // namespace korvane::ui
