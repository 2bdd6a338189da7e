/*
 * These tests check what the board's planning and helper functions return, by comparing values and
 * without drawing anything. A Board holds default configuration and data, a test changes a few
 * fields, and plan() hands them to plan_board, so a changed field shows up only in a layout
 * planned after the change. The layout lists its cells as slots tagged with a row, and kinds() and
 * slot() pick one row's cells out of that list in order. The ticker tests differ in that a UiState
 * carries the offset and text hash from one call to the next, so the order of their calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "config/defaults.h"
#include "ui/board_layout.h"
#include "ui/panels.h"

namespace korvane::ui {
namespace {

using config::DisplayLanguage;
using config::PaymentReplacePanel;
using config::ThemePreset;
using config::WebEmbedReplacePanel;

// The configuration sections a board reads, with the inputs that point at them.
struct Board {
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    data::DisplayData data;
    ThemePreset theme = ThemePreset::heritage;
    DisplayLanguage language = DisplayLanguage::hebrew;

    // With history shown, the first middle cell is the jewish_history panel; with it off, that
    // cell becomes jewish_history_disabled.
    Board() { data.show_jewish_history_panel = true; }
    // The test day offset is not set here and keeps its default, because no test in this suite
    // looks at the banner through the layout.
    BoardInputs inputs() const {
        return {.branding = branding,
                .payments = payments,
                .alerts = alerts,
                .experimental = experimental,
                .theme = theme,
                .language = language};
    }
    // The default window gives scale 1 and a board 1272 points wide (1280 less 4 on either side),
    // the width that the expected values below build on.
    BoardLayout plan(ImVec2 window = {1280, 720}) const { return plan_board(window, data, inputs()); }
};

// Slot order is kept, so comparing the result checks the left-to-right order of the cells as well
// as their kinds.
std::vector<PanelKind> kinds(const BoardLayout& l, BoardRow row) {
    std::vector<PanelKind> out;
    for (const auto& s : l.slots)
        if (s.row == row) out.push_back(s.kind);
    return out;
}

// The index counts cells within the row: seen++ runs only after the row has matched. The result
// refers into the layout, so with a temporary layout it may be used only within the same
// statement.
const Slot& slot(const BoardLayout& l, BoardRow row, std::size_t index) {
    std::size_t seen = 0;
    for (const auto& s : l.slots)
        if (s.row == row && seen++ == index) return s;
    // Static, so that the returned reference stays valid. ADD_FAILURE marks the test as failed but
    // lets it run on, so a cell must still be returned.
    static const Slot none{};
    ADD_FAILURE() << "no such cell";
    return none;
}

// Heights are in points. The flag is both input and expectation: it switches the Daily Thought on
// and says whether the optional row should exist; without that row its height is given as 0.
struct RowCase {
    ImVec2 window;
    bool optional;
    float scale, header, middle, optional_height, bottom, status, ticker;
};

TEST(BoardRows, HeightsAndScaleOverWindowSizes) {
    // G is the window height less 8 points of margin and the status and ticker rows, and the other
    // rows take shares of it. At s = 1 the header gets 0.27 × 644 = 173.88, the middle 0.43 × 644
    // = 276.92 and the bottom 0.30 × 644 = 193.2, less four 5-point gaps = 173.2. With the
    // optional row the shares are 0.25, 0.36, 0.16 and 0.23, and the bottom pays for five gaps:
    // 148.12 - 25 = 123.12. Smaller scales use other shares, such as 0.40 for the middle at 0.625.
    const RowCase cases[] = {
        // s = 1: G = 720 - 8 - 68 = 644.
        {{1280, 720}, false, 1.0f, 173.88f, 276.92f, 0, 173.2f, 42, 26},
        {{1280, 720}, true, 1.0f, 161.0f, 231.84f, 103.04f, 123.12f, 42, 26},
        // 1.5 is held at 1.45.
        {{1920, 1080}, false, 1.45f, 262.818f, 418.562f, 0, 272.02f, 60.9f, 37.7f},
        {{3840, 2160}, false, 1.45f, 554.418f, 882.962f, 0, 596.02f, 60.9f, 37.7f},
        // 0.6 < s < 1.
        {{800, 600}, false, 0.625f, 148.365f, 219.8f, 0, 161.335f, 26.25f, 16.25f},
        {{800, 600}, true, 0.625f, 137.375f, 186.83f, 87.92f, 112.375f, 26.25f, 16.25f},
        // s = 0.5 (also for 320 x 240, which would be 0.33).
        {{640, 360}, false, 0.5f, 85.86f, 120.84f, 0, 91.3f, 21, 13},
        {{640, 360}, true, 0.5f, 79.5f, 111.3f, 47.7f, 54.5f, 21, 13},
        {{320, 240}, false, 0.5f, 53.46f, 75.24f, 0, 49.3f, 21, 13},
        // Too small for the fixed rows: G = 1 and the bottom row shrinks to nothing.
        {{60, 40}, false, 0.5f, 0.27f, 0.38f, 0, 0, 21, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.x << "x" << c.window.y << (c.optional ? " optional" : ""));
        Board b;
        // The switch alone opens the optional row; no text has to be set for it.
        b.data.show_daily_thought_panel = c.optional;
        const BoardLayout l = b.plan(c.window);
        EXPECT_FLOAT_EQ(l.scale, c.scale);
        EXPECT_EQ(l.optional_row, c.optional);
        EXPECT_EQ(l.board, (Rect{{4, 4}, {c.window.x - 4, c.window.y - 4}}));
        EXPECT_NEAR(l.header.height(), c.header, 0.01);
        EXPECT_NEAR(l.middle.height(), c.middle, 0.01);
        // Without the row there is no height to compare, and the bottom row then follows the
        // middle one directly.
        if (c.optional) {
            EXPECT_NEAR(l.optional.height(), c.optional_height, 0.01);
        }
        EXPECT_NEAR(l.bottom.height(), c.bottom, 0.01);
        EXPECT_NEAR(l.status_bar.height(), c.status, 0.01);
        EXPECT_NEAR(l.ticker.height(), c.ticker, 0.01);
        // Stacked from the top with 5 points between rows, each over the board's whole width.
        EXPECT_EQ(l.header.min.y, 4);
        EXPECT_NEAR(l.middle.min.y, l.header.max.y + 5, 0.01);
        EXPECT_NEAR(l.bottom.min.y, (c.optional ? l.optional.max.y : l.middle.max.y) + 5, 0.01);
        EXPECT_NEAR(l.status_bar.min.y, l.bottom.max.y + 5, 0.01);
        // The stacking holds even where the rows do not fit: at 60 x 40 the ticker starts near
        // 45.65 and ends near 58.65, below the window's edge.
        EXPECT_NEAR(l.ticker.min.y, l.status_bar.max.y + 5, 0.01);
        EXPECT_EQ(l.ticker.width(), c.window.x - 8);
    }
}

// The two optional panels follow different rules: Laws and Customs needs its switch and a text
// that is more than white space, while Daily Thought needs its switch alone.
TEST(BoardRows, OptionalRowNeedsAShownPanelWithText) {
    Board b;
    b.data.show_laws_and_customs_panel = true;
    b.data.laws_and_customs_he = " \n\t \n";
    EXPECT_FALSE(b.plan().optional_row);

    b.data.laws_and_customs_he = "הלכה";
    BoardLayout only_laws = b.plan();
    ASSERT_TRUE(only_laws.optional_row);
    EXPECT_EQ(kinds(only_laws, BoardRow::optional), std::vector{PanelKind::laws_and_customs});
    // A lone panel takes the whole row; there is no empty second half.
    EXPECT_EQ(slot(only_laws, BoardRow::optional, 0).rect, only_laws.optional);

    b.data.show_daily_thought_panel = true;
    BoardLayout both = b.plan();
    EXPECT_EQ(kinds(both, BoardRow::optional), (std::vector{PanelKind::daily_thought, PanelKind::laws_and_customs}));
    // The first cell is half of the full 1272, 636 points, with nothing taken off for the gap; the
    // second therefore starts at 4 + 636 + 8 = 648.
    EXPECT_FLOAT_EQ(slot(both, BoardRow::optional, 0).rect.width(), 0.5f * 1272);
    EXPECT_FLOAT_EQ(slot(both, BoardRow::optional, 1).rect.min.x, 4 + 0.5f * 1272 + 8);

    // A blank Daily Thought still shows, with the not-available sentence.
    b.data.show_laws_and_customs_panel = false;
    // The laws text is still set here, so this also shows that text without the switch does not
    // bring the panel back.
    EXPECT_EQ(kinds(b.plan(), BoardRow::optional), std::vector{PanelKind::daily_thought});
}

// The language chooses only the fallback sentence. A thought that has text is returned as it is,
// in Hebrew even for an English board, with its outer white space kept.
TEST(BoardCells, DailyThoughtFallsBackToTheNotAvailableSentence) {
    data::DisplayData d;
    d.daily_thought_he = " \n  \n";
    EXPECT_EQ(daily_thought_text(d, DisplayLanguage::english), "No Daily Thought available for this date.");
    EXPECT_EQ(daily_thought_text(d, DisplayLanguage::hebrew), "לא נמצאה חשיבה יומית לתאריך זה");
    d.daily_thought_he = "  מחשבה\n";
    EXPECT_EQ(daily_thought_text(d, DisplayLanguage::english), "  מחשבה\n");  // handed on unchanged
}

// At 1,000 points the side cells can be read as shares: 20% and 24% in the bottom row, 25% twice
// in the middle, 30% and 23% in the header. The centre cell takes what is left after two 8-point
// gaps, for example 1000 - 200 - 240 - 16 = 544.
TEST(BoardCells, WidthsOfTheRows) {
    Board b;
    // A board 1,000 points wide.
    BoardLayout l = b.plan({1008, 720});
    std::vector<float> bottom, middle, header;
    for (std::size_t i = 0; i < 3; ++i) {
        bottom.push_back(slot(l, BoardRow::bottom, i).rect.width());
        middle.push_back(slot(l, BoardRow::middle, i).rect.width());
        header.push_back(slot(l, BoardRow::header, i).rect.width());
    }
    EXPECT_EQ(bottom, (std::vector<float>{200, 544, 240}));
    EXPECT_EQ(middle, (std::vector<float>{250, 484, 250}));
    EXPECT_EQ(header, (std::vector<float>{300, 454, 230}));
    EXPECT_EQ(slot(l, BoardRow::bottom, 2).rect.max.x, 1004);
    EXPECT_FALSE(l.masthead_box);

    // The modern header: a box 3 points inside the row, its three sections across the box.
    b.theme = ThemePreset::forest;
    // The theme is read while planning, so the layout has to be made again. The box is 1000 - 2 ×
    // 3 = 994 points wide and ends at 1004 - 3 = 1001, which is where the last section must end
    // too.
    l = b.plan({1008, 720});
    ASSERT_TRUE(l.masthead_box);
    EXPECT_EQ(*l.masthead_box, inset(l.header, Margins::uniform(3)));
    EXPECT_EQ(kinds(l, BoardRow::header),
              (std::vector{PanelKind::masthead_date, PanelKind::masthead_clock, PanelKind::masthead_slot}));
    EXPECT_NEAR(slot(l, BoardRow::header, 0).rect.width(), 0.24f * 994, 0.01);
    EXPECT_NEAR(slot(l, BoardRow::header, 2).rect.width(), 0.27f * 994, 0.01);
    EXPECT_NEAR(slot(l, BoardRow::header, 2).rect.max.x, 1001, 0.01);
}

// Each replacement target is given even when its switch is off, so a case can show that the target
// alone changes nothing.
struct SlotCase {
    const char* name;
    bool payments_on;
    PaymentReplacePanel replace;
    bool embed_on;
    WebEmbedReplacePanel embed_replace;
    bool history_shown;
    std::vector<PanelKind> header, middle, bottom;
};

// A donation takes its cell whether or not history is shown, and wins over a stream aimed at the
// same cell. A stream takes the history cell only while history is shown; otherwise the disabled
// panel stays.
TEST(BoardCells, ReplacementsBySlotRules) {
    using K = PanelKind;
    using P = PaymentReplacePanel;
    using E = WebEmbedReplacePanel;
    // These are the rows with nothing replaced, in the heritage theme that a Board starts with.
    // The mispalelim target stands for the yahrzeit cell.
    const std::vector<K> header{K::heritage_date, K::heritage_clock, K::hayom_yom_he};
    const std::vector<K> middle{K::jewish_history, K::center_lists, K::hayom_yom_en};
    const std::vector<K> bottom{K::tehillim, K::daily_study, K::yahrzeit};
    const SlotCase cases[] = {
        {"nothing replaced", false, P::jewish_history, false, E::jewish_history, true, header, middle, bottom},
        {"payments off", false, P::daily_study, false, E::jewish_history, true, header, middle, bottom},
        {"history switched off",
         false,
         P::tehillim,
         false,
         E::jewish_history,
         false,
         header,
         {K::jewish_history_disabled, K::center_lists, K::hayom_yom_en},
         bottom},
        {"donation for tehillim",
         true,
         P::tehillim,
         false,
         E::jewish_history,
         true,
         header,
         middle,
         {K::payment, K::daily_study, K::yahrzeit}},
        {"donation for daily study",
         true,
         P::daily_study,
         false,
         E::jewish_history,
         true,
         header,
         middle,
         {K::tehillim, K::payment, K::yahrzeit}},
        {"donation for yahrzeits",
         true,
         P::mispalelim,
         false,
         E::jewish_history,
         true,
         header,
         middle,
         {K::tehillim, K::daily_study, K::payment}},
        {"donation for history while off",
         true,
         P::jewish_history,
         true,
         E::jewish_history,
         false,
         header,
         {K::payment, K::center_lists, K::hayom_yom_en},
         bottom},
        {"donation for hebrew hayom yom",
         true,
         P::hayom_yom_hebrew,
         false,
         E::jewish_history,
         true,
         {K::heritage_date, K::heritage_clock, K::payment},
         middle,
         bottom},
        {"donation for english hayom yom",
         true,
         P::hayom_yom_english,
         true,
         E::hayom_yom_english,
         true,
         header,
         {K::jewish_history, K::center_lists, K::payment},
         bottom},
        {"stream for history",
         false,
         P::jewish_history,
         true,
         E::jewish_history,
         true,
         header,
         {K::live_stream, K::center_lists, K::hayom_yom_en},
         bottom},
        {"stream for history while off",
         false,
         P::jewish_history,
         true,
         E::jewish_history,
         false,
         header,
         {K::jewish_history_disabled, K::center_lists, K::hayom_yom_en},
         bottom},
        {"stream for english hayom yom",
         false,
         P::jewish_history,
         true,
         E::hayom_yom_english,
         true,
         header,
         {K::jewish_history, K::center_lists, K::live_stream},
         bottom},
        {"stream for hebrew hayom yom",
         false,
         P::jewish_history,
         true,
         E::hayom_yom_hebrew,
         true,
         {K::heritage_date, K::heritage_clock, K::live_stream},
         middle,
         bottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        b.payments.enabled = c.payments_on;
        b.payments.replace = c.replace;
        b.experimental.web_embed_enabled = c.embed_on;
        b.experimental.web_embed_replace = c.embed_replace;
        b.data.show_jewish_history_panel = c.history_shown;
        // All three rows come from one plan, so a replacement that also disturbed a cell in
        // another row would fail the case.
        const BoardLayout l = b.plan();
        EXPECT_EQ(kinds(l, BoardRow::header), c.header);
        EXPECT_EQ(kinds(l, BoardRow::middle), c.middle);
        EXPECT_EQ(kinds(l, BoardRow::bottom), c.bottom);
    }
}

// A stream's slot records the panel whose place it took. The English hayom yom cell is marked
// English on a Hebrew board, for a stream as for a donation, while a donation in the tehillim cell
// keeps the board's language.
TEST(BoardCells, StreamsKeepWhatTheyReplaceAndTheEnglishDonationSpeaksEnglish) {
    Board b;
    b.experimental.web_embed_enabled = true;
    b.experimental.web_embed_replace = WebEmbedReplacePanel::hayom_yom_english;
    EXPECT_EQ(slot(b.plan(), BoardRow::middle, 2).replaces, PanelKind::hayom_yom_en);
    EXPECT_EQ(slot(b.plan(), BoardRow::middle, 2).language, DisplayLanguage::english);  // on a Hebrew board
    b.experimental.web_embed_replace = WebEmbedReplacePanel::jewish_history;
    EXPECT_EQ(slot(b.plan(), BoardRow::middle, 0).replaces, PanelKind::jewish_history);
    b.experimental.web_embed_replace = WebEmbedReplacePanel::hayom_yom_hebrew;
    EXPECT_EQ(slot(b.plan(), BoardRow::header, 2).replaces, PanelKind::hayom_yom_he);

    // The stream stays switched on but is aimed at the header, so it does not compete for the
    // cells checked from here on.
    b.payments.enabled = true;
    b.payments.replace = PaymentReplacePanel::hayom_yom_english;
    EXPECT_EQ(slot(b.plan(), BoardRow::middle, 2).language, DisplayLanguage::english);
    b.payments.replace = PaymentReplacePanel::tehillim;
    EXPECT_EQ(slot(b.plan(), BoardRow::bottom, 0).language, DisplayLanguage::hebrew);
}

// The title comes from comparing the address with the two known player addresses; one that matches
// neither gets the general title.
TEST(BoardCells, StreamTitleFollowsTheAddress) {
    const std::string kotel = std::string(config::kotel_player_url);
    const std::string live = std::string(config::live_770_player_url);
    EXPECT_EQ(live_stream_title(kotel, DisplayLanguage::english), "KOTEL LIVE");
    EXPECT_EQ(live_stream_title(kotel, DisplayLanguage::hebrew), "הכותל חי");
    EXPECT_EQ(live_stream_title(live, DisplayLanguage::english), "770 LIVE");
    EXPECT_EQ(live_stream_title(live, DisplayLanguage::hebrew), "770 חי");
    // The stored preset does not matter, only the address.
    EXPECT_EQ(live_stream_title("https://example.org/stream.m3u8", DisplayLanguage::english), "LIVE STREAM");
    EXPECT_EQ(live_stream_title("", DisplayLanguage::hebrew), "שידור חי");
}

// Minutes are not carried into hours, so 6000 seconds read 100:00, and a time already past is held
// at 00:00.
TEST(Overlays, CountdownAndTestBannerTexts) {
    const std::pair<std::int64_t, const char*> countdowns[] = {
        {305, "Sof Zman Krias Shema in 05:05"},   {245, "Sof Zman Krias Shema in 04:05"},
        {9, "Sof Zman Krias Shema in 00:09"},     {0, "Sof Zman Krias Shema in 00:00"},
        {6000, "Sof Zman Krias Shema in 100:00"}, {7200, "Sof Zman Krias Shema in 120:00"},
        {-75, "Sof Zman Krias Shema in 00:00"},
    };
    for (const auto& [n, text] : countdowns) EXPECT_EQ(shema_countdown_text(n, DisplayLanguage::english), text);
    // The Hebrew text is in display order: the numbers first on the left, the words reversed.
    const std::string he = shema_countdown_text(125, DisplayLanguage::hebrew);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with 125 seconds as 02:05.
    EXPECT_EQ(he.rfind("02:05", 0), 0u) << he;
    EXPECT_NE(he.find("ש\"ק"), std::string::npos) << he;

    using std::chrono::seconds;
    // With no day offset and no set time there is no banner. A zero offset is left out when a time
    // is given, and a positive one gets a plus sign.
    EXPECT_EQ(test_banner_text(0, std::nullopt), "");
    EXPECT_EQ(test_banner_text(-2, std::nullopt), "TEST: -2d");
    EXPECT_EQ(test_banner_text(-3, std::nullopt), "TEST: -3d");
    EXPECT_EQ(test_banner_text(0, seconds(23 * 3600 + 59 * 60 + 59)), "TEST: 23:59:59");
    EXPECT_EQ(test_banner_text(0, seconds(7 * 3600 + 5 * 60)), "TEST: 07:05:00");
    EXPECT_EQ(test_banner_text(1, seconds(7 * 3600 + 30 * 60)), "TEST: +1d 07:30:00");
}

TEST(BoardValues, OpacityFlashAndSpeed) {
    EXPECT_EQ(opacity_alpha(1.7f), 255);
    EXPECT_EQ(opacity_alpha(1.0f), 255);
    // 0.5 × 255 = 127.5 is cut down to 127, not rounded up.
    EXPECT_EQ(opacity_alpha(0.5f), 127);
    EXPECT_EQ(opacity_alpha(0.0f), 0);
    EXPECT_EQ(opacity_alpha(-0.2f), 0);
    EXPECT_EQ(opacity_alpha(std::nanf("")), 0);

    // Each colour channel is scaled by alpha: 220 × 55 / 255 = 47.45, stored as 47, as the check
    // on red below confirms.
    const Rgba red = premultiplied(220, 0, 0, 55), white = premultiplied(255, 255, 255, 35);
    // 2 Hz changes every half second; 0.1 Hz flashes as 0.2 Hz, every 5 seconds.
    EXPECT_EQ(shema_flash_colour(0.2, 2.0f), red);
    // Red and white alternate with the count of whole steps, time × rate: 0.7 × 2 = 1.4 is odd and
    // gives white, 1.2 × 2 = 2.4 is even and gives red.
    EXPECT_EQ(shema_flash_colour(0.7, 2.0f), white);
    EXPECT_EQ(shema_flash_colour(1.2, 2.0f), red);
    EXPECT_EQ(shema_flash_colour(4.9, 0.1f), red);
    EXPECT_EQ(shema_flash_colour(5.1, 0.1f), white);
    EXPECT_EQ(shema_flash_colour(10.1, 0.1f), red);
    EXPECT_EQ(shema_flash_colour(5.1, std::nanf("")), white);
    EXPECT_EQ(red, (Rgba{47, 0, 0, 55}));

    // Speeds are held between 0.1 and 3; a value within that range passes unchanged.
    EXPECT_EQ(clamped_scroll_speed(5.0f), 3.0f);
    EXPECT_EQ(clamped_scroll_speed(0.05f), 0.1f);
    EXPECT_EQ(clamped_scroll_speed(0.5f), 0.5f);
}

TEST(Ticker, EntersFromTheRightMovesAtFixedSpeedAndRestarts) {
    UiState st;
    // First frame: the stored hash is 0, so the text starts at the bar's right edge.
    EXPECT_FLOAT_EQ(advance_ticker(st, "שלום", 1272, 3000, 0.016f), 1272 - 1.44f);
    EXPECT_FLOAT_EQ(advance_ticker(st, "שלום", 1272, 3000, 0.016f), 1272 - 2 * 1.44f);
    // The text leaves on the left after (1272 + 3000) / 90 seconds and restarts at the right edge.
    int frames = 2;
    // While the text moves, every offset lies below the second one, so the loop ends at the jump
    // back to the right edge. The count starts at 2 for the two calls above and leaves out the
    // restarting frame: about 2966 frames, or 47.46 seconds, against 4272 / 90 = 47.47.
    float offset = 0;
    while ((offset = advance_ticker(st, "שלום", 1272, 3000, 0.016f)) < 1272 - 2 * 1.44f) ++frames;
    // Exact, because the restarting frame returns the edge itself and drops the distance by which
    // the text overshot.
    EXPECT_EQ(offset, 1272);
    EXPECT_NEAR(frames * 0.016, (1272 + 3000) / 90.0, 0.02);
    // A new text restarts at the right edge in the same frame; a resize does not.
    advance_ticker(st, "שלום", 1272, 3000, 1.0f);
    // A time step of 0 shows the starting place without any movement.
    EXPECT_FLOAT_EQ(advance_ticker(st, "other", 1272, 100, 0.0f), 1272);
    // The offset carries on from 1272 although the bar is now 600 wide, so for a while the text
    // lies beyond its right edge.
    EXPECT_FLOAT_EQ(advance_ticker(st, "other", 600, 100, 1.0f), 1272 - 90);
    // An offset of exactly 0 is taken as a fresh start.
    st.ticker_offset = 0;
    EXPECT_FLOAT_EQ(advance_ticker(st, "other", 600, 100, 0.5f), 600 - 45);
    EXPECT_NE(ticker_hash(""), ticker_hash("a"));
}

// The last argument turns the direction round: the text starts at minus its own width, just out of
// sight on the left, and its offset grows.
TEST(Ticker, ARightToLeftLineEntersFromTheLeftAndRestartsThere) {
    UiState st;
    EXPECT_FLOAT_EQ(advance_ticker(st, "שלום", 1272, 300, 0.016f, true), -300 + 1.44f);
    EXPECT_FLOAT_EQ(advance_ticker(st, "שלום", 1272, 300, 1.0f, true), -300 + 1.44f + 90);
    // Its left end leaves the bar on the right after (1272 + 300) / 90 seconds.
    int frames = 2;
    // Here the starting 2 stands for the first short call and for the restarting frame, which the
    // loop does not count. The one-second call is the 1 added in the check below.
    float offset = 0;
    while ((offset = advance_ticker(st, "שלום", 1272, 300, 0.016f, true)) > -300 + 1.44f + 90) ++frames;
    EXPECT_EQ(offset, -300);
    EXPECT_NEAR(1 + frames * 0.016, (1272 + 300) / 90.0, 0.02);
    // An offset of exactly 0 is an ordinary place on the way.
    st.ticker_offset = 0;
    // Unlike the other direction, 0 does not restart the text: half a second adds 45 points to it.
    EXPECT_FLOAT_EQ(advance_ticker(st, "שלום", 1272, 300, 0.5f, true), 45);
    EXPECT_FLOAT_EQ(advance_ticker(st, "other", 1272, 50, 0.0f, true), -50) << "a new text starts on the left";
}

// The logo keeps its texture's proportions, stays 2 points from the bar's ends and is centred in
// its height. At 20 points high a 200 × 100 texture is 40 wide, so on the right it spans 1234 to
// 1274, and vertically it starts at 100 + (26 - 20) / 2 = 103.
TEST(Ticker, LogoSizeAndPlace) {
    const Rect bar{{4, 100}, {1276, 126}};
    config::BrandingConfig b;
    b.logo_height = 20;
    b.logo_opacity = 1;
    b.logo_position = config::LogoPosition::right;
    auto r = ticker_logo_rect(bar, {200, 100}, b);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Rect{{1234, 103}, {1274, 123}}));
    b.logo_position = config::LogoPosition::left;
    EXPECT_EQ(ticker_logo_rect(bar, {200, 100}, b)->min.x, 6);
    b.logo_position = config::LogoPosition::center;
    EXPECT_EQ(ticker_logo_rect(bar, {200, 100}, b)->center().x, 640);
    // Taller than the bar allows: 26 - 4 = 22 points; a texture without height is square.
    b.logo_height = 80;
    EXPECT_EQ(ticker_logo_rect(bar, {200, 100}, b)->height(), 22);
    EXPECT_EQ(ticker_logo_rect(bar, {200, 0}, b)->width(), 22);
    b.logo_height = -5;
    // No rectangle means that there is no logo to draw: a negative height gives none, and neither
    // does an opacity of 0.
    EXPECT_FALSE(ticker_logo_rect(bar, {200, 100}, b));
    b.logo_height = 20;
    b.logo_opacity = 0;
    EXPECT_FALSE(ticker_logo_rect(bar, {200, 100}, b));
    b.logo_opacity = 1.5f;
    // Opacity above 1 does not hide the logo; the limit is applied when it is turned into an alpha
    // value.
    EXPECT_TRUE(ticker_logo_rect(bar, {200, 100}, b));
    EXPECT_EQ(opacity_alpha(b.logo_opacity), 255);
}

}  // namespace
}  // namespace korvane::ui
