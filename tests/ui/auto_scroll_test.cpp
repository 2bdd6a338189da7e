/*
 * Checks the timing of a panel that scrolls by itself and the layout of study lines in label and
 * value columns. The scrolling state goes from a pause at the top through movement to a pause at
 * the bottom and back, and takes over the offset the area shows, so scrolling by hand is followed.
 * Its timing is tested as plain arithmetic on frame times passed in, while the fixture's tests
 * draw real frames in a headless ImGui context. The layout tests replace font measurements with
 * simple functions.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/headless_imgui.h"
#include "ui/auto_scroll.h"

namespace korvane::ui {
namespace {

// At the top with the full four-second pause ahead; the tests compare whole states with it to
// detect a reset.
const AutoScrollState kFresh{};

// Runs frames of `dt` with the area showing the state's own offset, as it does untouched.
void run(AutoScrollState& s, float max_scroll, int frames, float dt = 0.016f, float multiplier = 1.0f) {
    // The offset is read again for each frame, because a shown offset that differs from the
    // state's counts as scrolling by hand.
    for (int i = 0; i < frames; ++i) advance_auto_scroll(s, max_scroll, s.offset, dt, multiplier);
}

TEST(AutoScroll, TextThatFitsOrOverflowsByAPointAtMostNeverScrolls) {
    for (float max_scroll : {0.0f, 0.5f, 1.0f}) {
        // Starts away from the top and in the bottom pause, so the test shows a reset and not just
        // a state that never moved.
        AutoScrollState s{12, 0, true};
        run(s, max_scroll, 600);
        EXPECT_EQ(s, kFresh) << max_scroll;
    }
}

TEST(AutoScroll, SpeedFollowsTheClampedMultiplier) {
    struct Case {
        float multiplier;
        float per_frame;
    };
    // The base speed is 22 points a second, so a frame of 0.016 s moves 0.352. The multiplier is
    // held between 0.1 and 3: both 3 and 5 give 1.056, both 0 and -2 give 0.0352.
    for (const Case c :
         {Case{1.0f, 0.352f}, Case{5.0f, 1.056f}, Case{3.0f, 1.056f}, Case{0.0f, 0.0352f}, Case{-2.0f, 0.0352f}}) {
        AutoScrollState s{10, 0, false};
        advance_auto_scroll(s, 500, s.offset, 0.016f, c.multiplier);
        EXPECT_NEAR(s.offset - 10, c.per_frame, 1e-4) << c.multiplier;
        EXPECT_EQ(s.pause, 0);
    }
}

// The first 3.9 s leave 0.1 s of the pause, and the frame that uses it up does not scroll yet. One
// second then moves 22 points; two more would reach 66 but stop at 50 and start a pause of 4 s.
// After 3 s of that, a frame of 1.5 s outlasts it and resets the state.
TEST(AutoScroll, FullCycleTopPauseScrollBottomPauseJumpBack) {
    AutoScrollState s;
    run(s, 50, 1, 3.9f);
    EXPECT_EQ(s.offset, 0) << "first waits at the top";
    run(s, 50, 1, 0.1f);
    EXPECT_EQ(s.pause, 0);
    EXPECT_EQ(s.offset, 0);
    run(s, 50, 1, 1.0f);
    EXPECT_FLOAT_EQ(s.offset, 22);
    run(s, 50, 1, 2.0f);
    EXPECT_EQ(s, (AutoScrollState{50, 4, true})) << "stops exactly at the bottom";
    run(s, 50, 1, 3.0f);
    EXPECT_EQ(s.offset, 50) << "waits at the bottom";
    run(s, 50, 1, 1.5f);
    EXPECT_EQ(s, kFresh) << "back to the top with a fresh pause";
    run(s, 50, 1, 3.9f);
    EXPECT_EQ(s.offset, 0) << "and waits there";
}

TEST(AutoScroll, HandScrollingMovesTheOffsetAndScrollingGoesOnFromThere) {
    AutoScrollState s{10, 0, false};
    // The shown 60 replaces the state's 10 before the frame's own 22 points are added.
    advance_auto_scroll(s, 100, 60, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(s.offset, 82);
    // With a frame time of zero nothing scrolls by itself, so only the clamping of the shown
    // offset is seen.
    advance_auto_scroll(s, 100, -30, 0.0f, 1.0f);
    EXPECT_EQ(s.offset, 0) << "clamped to the top";
    advance_auto_scroll(s, 100, 1e9f, 0.0f, 1.0f);
    EXPECT_EQ(s, (AutoScrollState{100, 4, true})) << "clamped to the bottom, where the pause begins";
}

TEST(AutoScroll, BrokenFrameTimesMoveNothing) {
    // Used as they are, a negative time would scroll backwards and NaN or infinity would spoil the
    // offset.
    for (float dt : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        AutoScrollState s{10, 0, false};
        advance_auto_scroll(s, 100, s.offset, dt, 1.0f);
        EXPECT_EQ(s.offset, 10) << dt;
    }
    EXPECT_LT(wheel_scrolled_offset(40, 1, 20, 300), 40) << "wheel up scrolls up";
    // The step is 20.1 points, 0.67 of the last argument's 30.
    EXPECT_FLOAT_EQ(wheel_scrolled_offset(40, -1, 100, 30), 60.1f) << "step limited by the area";
}

class AutoScrollAreaTest : public test_support::HeadlessImGuiTest<> {};

TEST_F(AutoScrollAreaTest, LongTextScrollsShortOrBlankTextDoesNot) {
    std::string long_text;
    for (int i = 0; i < 60; ++i) long_text += "A long daily text that wraps over many rows of the panel. ";
    const ThemePalette pal = palette(config::ThemePreset{});
    const Rect area{{20, 20}, {320, 220}};

    // With no pause left the very first frame scrolls: one second at multiplier 1 gives the 22
    // points.
    AutoScrollState s{0, 0, false};
    headless_->frame([&](Rect) { auto_scrolling_text(area, "t", pal, long_text, HAlign::left, s, 18, 1.0f, 1.0f); });
    EXPECT_FLOAT_EQ(s.offset, 22);

    AutoScrollState short_state{5, 1, true};
    headless_->frame(
        [&](Rect) { auto_scrolling_text(area, "s", pal, "Short.", HAlign::right, short_state, 18, 1.0f, 1.0f); });
    EXPECT_EQ(short_state, kFresh);

    // Neither fresh nor at rest, so a reset would show as clearly as a step. Unlike the short text
    // above, a blank one must cause neither.
    AutoScrollState blank_state{5, 1, true};
    headless_->frame(
        [&](Rect) { auto_scrolling_text(area, "b", pal, " \n\t", HAlign::left, blank_state, 18, 1.0f, 1.0f); });
    EXPECT_EQ(blank_state, (AutoScrollState{5, 1, true})) << "a blank text leaves the state";
}

// The sample day's eight study lines: in a short panel they keep a legible size and scroll; in a
// tall one they fit and stand still.
TEST_F(AutoScrollAreaTest, DailyStudyScrollsRatherThanShrinkingPastLegibility) {
    const std::string study =
        "תניא: ט' - ל'\nחומש: פרשת יתרו, שלישי\nתהלים: פרקים עז - עח\nרמב\"ם ג' פרקים: הלכות שבת ד' - ו'\n"
        "רמב\"ם פרק אחד: הלכות תפילה\nספר המצוות: מצות עשה קנ\"ג\nהיום יום: ט\"ו שבט.\nשיעור גמרא: מסכת ברכות";
    const ThemePalette pal = palette(config::ThemePreset::heritage);
    for (const auto& [height, scrolls] : {std::pair{100.0f, true}, std::pair{400.0f, false}}) {
        AutoScrollState s{0, 0, false};
        // Cleared for each height, so that the smallest size below comes from this frame alone.
        reset_painted_text_stats();
        headless_->frame([&](Rect) {
            auto_scrolling_daily_study({{0, 0}, {500, height}}, "d", pal, study, s, 18, 1.0f, 1.0f, 1.0f);
        });
        EXPECT_GE(painted_text_stats().smallest_size, 11) << height;
        EXPECT_EQ(s.offset > 0, scrolls) << height;
        if (!scrolls) {
            // The state began without a pause, so equality with the fresh one shows that text
            // which fits resets it.
            EXPECT_EQ(s, kFresh);
        }
    }
}

}  // namespace
}  // namespace korvane::ui

namespace korvane::ui {
namespace {

TEST(DailyStudy, LinesSplitAtTheFirstColon) {
    // Blank lines are dropped and outer spaces trimmed. Only the first colon splits, so "a:b:c"
    // gives "a" and "b:c"; a line that starts with a colon or has none becomes a value with an
    // empty label.
    const auto rows = study_rows("Gemara: Berachos 5\r\n\n  a:b:c  \n:whole line\nno colon here\n \t\n");
    const std::vector<StudyRow> expected = {
        {"Gemara", "Berachos 5"}, {"a", "b:c"}, {"", "whole line"}, {"", "no colon here"}};
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(study_rows(" \n\n").empty());
}

TEST(DailyStudy, ManyRowsShrinkInTwelvePassesAtMostAndNeverBelowTheFloors) {
    auto line_height = [](float size) { return size * 1.25f; };
    auto narrow_labels = [](float size) { return size * 3; };
    // Thirty rows cannot fit in 120 points: even at the label floor of 0.6 * 18 = 10.8 a row takes
    // about 15.3, which with the gaps comes to over 630.
    const StudyFit crowded = fit_study_rows(30, 18, 400, 120, 0, line_height, narrow_labels);
    EXPECT_LE(crowded.passes, 12);
    EXPECT_GE(crowded.label_size, 0.6f * 18);
    EXPECT_GE(crowded.value_size, 0.55f * 18);
    EXPECT_FLOAT_EQ(crowded.gap, 5.94f);
    // At the floors the rows hold their fonts and reach past the area, which then scrolls.
    EXPECT_FLOAT_EQ(crowded.row_height, 1.25f * crowded.label_size / 0.88f);
    EXPECT_FLOAT_EQ(crowded.content_height, 30 * crowded.row_height + 29 * crowded.gap);

    const StudyFit roomy = fit_study_rows(2, 18, 400, 300, 0, line_height, narrow_labels);
    // No pass means the starting sizes stand. Labels of size 20 measure 60, less than the minimum
    // of 90, and the values get what remains of the 390 usable points.
    EXPECT_EQ(roomy.passes, 0);
    EXPECT_EQ(roomy.label_size, 20);
    EXPECT_EQ(roomy.value_size, 18);
    EXPECT_EQ(roomy.label_width, 90) << "a narrow label column is widened to 90 points";
    EXPECT_EQ(roomy.value_width, 390 - 90);
    EXPECT_LE(roomy.content_height, 300);

    const StudyFit small = fit_study_rows(3, 10, 400, 300, 0, line_height, narrow_labels);
    EXPECT_FLOAT_EQ(small.gap, 2.0f);

    // The legible size is a floor of its own, above the base size's fractions.
    const StudyFit legible = fit_study_rows(8, 18, 400, 110, 11, line_height, narrow_labels);
    // Eleven lies above both fractions of the base size, 0.6 * 18 = 10.8 and 0.55 * 18 = 9.9, so
    // it is the floor that decides. The rows then outgrow the 110 points instead of shrinking
    // further.
    EXPECT_EQ(legible.value_size, 11);
    EXPECT_GE(legible.label_size, 11);
    EXPECT_GT(legible.content_height, 110);
}

TEST(DailyStudy, AHugeLabelIsHeldToTheUpperBound) {
    auto line_height = [](float size) { return size; };
    const StudyFit fit = fit_study_rows(3, 18, 400, 300, 0, line_height, [](float) { return 5000.0f; });
    // C = 390, A = min(160, 195) = 160, lo = 90, hi = max(min(160, 390 - 140), 90) = 160.
    EXPECT_EQ(fit.label_width, 160);
    // The values take the rest of the usable width: 390 - 160 = 230.
    EXPECT_EQ(fit.value_width, 230);
    const StudyFit tiny = fit_study_rows(3, 18, 400, 300, 0, line_height, [](float) { return 2.2f; });
    EXPECT_EQ(tiny.label_width, 90) << "not below the lower bound";
}

}  // namespace
}  // namespace korvane::ui
