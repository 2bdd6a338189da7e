/*
 * Checks how times of day become 12-hour text, how the builders turn a fixed "HH:MM" into a
 * labelled row, and how mark_next chooses the one row to highlight. Everything works on values
 * passed in, without clock or files.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "data/display_data.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;

TEST(TimeText, FormsOfTheThreeLists) {
    struct Case {
        TimeOfDay time;
        const char* hm;
        const char* hm_ampm;
        const char* hms_ampm;
    };
    // Hours 0 and 12 both print as 12, and 13:07:03 becomes 1:07:03 pm. Smaller parts are cut, not
    // rounded: 6:42:59.999 stays 6:42:59.
    const Case cases[] = {
        {0s, "12:00", "12:00 am", "12:00:00 am"},
        {5min, "12:05", "12:05 am", "12:05:00 am"},
        {6h + 42min + 59s + 999ms, "6:42", "6:42 am", "6:42:59 am"},
        {11h + 59min + 59s, "11:59", "11:59 am", "11:59:59 am"},
        {12h, "12:00", "12:00 pm", "12:00:00 pm"},
        {13h + 7min + 3s, "1:07", "1:07 pm", "1:07:03 pm"},
        {23h + 59min, "11:59", "11:59 pm", "11:59:00 pm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(time_text_hm(c.time), c.hm);
        EXPECT_EQ(time_text_hm_ampm(c.time), c.hm_ampm);
        EXPECT_EQ(time_text_hms_ampm(c.time), c.hms_ampm);
    }
}

TEST(TimeLabelBuilders, ParseTheStaticTimes) {
    EXPECT_EQ(tl("00:05", "x"), (TimeLabel{"12:05", "x", 5min, false}));
    EXPECT_EQ(tl_ampm("00:05", "y").time_text, "12:05 am");
    EXPECT_EQ(tl_ampm("12:00", "y").time_text, "12:00 pm");
    EXPECT_EQ(tl_ampm("23:59", "y"), (TimeLabel{"11:59 pm", "y", 23h + 59min, false}));
}

TEST(TimeLabelBuildersDeathTest, AbortOnATimeThatDoesNotParse) {
    // The hour needs two digits, and 25 is out of range.
    EXPECT_DEATH(tl("7:05", "x"), "static sample times must parse");
    EXPECT_DEATH(tl_ampm("25:00", "x"), "static sample times must parse");
}

std::vector<bool> marks_after(const std::vector<TimeOfDay>& times, TimeOfDay now) {
    std::vector<TimeLabel> rows;
    rows.reserve(times.size());
    // Every row starts out marked, so mark_next must also clear the marks it does not set.
    for (auto t : times) rows.push_back({"", "", t, true});
    mark_next(rows, now);
    std::vector<bool> marks;
    marks.reserve(rows.size());
    for (const auto& row : rows) marks.push_back(row.is_next);
    return marks;
}

TEST(MarkNext, FirstRowInListOrderAtOrAfterNow) {
    // All earlier: none; exactly now: marked; equal times: only the first; unsorted lists keep order.
    EXPECT_EQ(marks_after({6h, 7h}, 8h), (std::vector<bool>{false, false}));
    EXPECT_EQ(marks_after({6h, 8h, 9h}, 8h), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(marks_after({6h, 9h, 9h}, 8h), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(marks_after({10h, 9h, 7h}, 8h), (std::vector<bool>{true, false, false}));
    // One nanosecond past the row's time is already too late.
    EXPECT_EQ(marks_after({8h}, 8h + 1ns), (std::vector<bool>{false}));
    EXPECT_EQ(marks_after({}, 8h), std::vector<bool>{});
}

}  // namespace
}  // namespace korvane::data
