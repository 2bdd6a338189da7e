/*
 * Checks that class and prayer times become display rows with a 12-hour text, a label and the time
 * of day they stand for. The expected rows are compared whole, so order and dropped entries count
 * as well.
 */
#include <gtest/gtest.h>

#include "data/time_lists.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;

// Unreadable times ("7:5x" and the empty one) give no row, and spaces around a time are ignored.
// Equal times keep their configured order, as the two 06:15 entries show.
TEST(ClassRows, SortedByTimeWithTheSharedParser) {
    config::ClassesConfig classes;
    classes.items = {
        {"20:00", "ערב"}, {"06:15", "בוקר"}, {"07:05 ", "רווח אחרי"}, {" 7:05", "רווח לפני"},
        {"7:5x", "שגוי"}, {"", "ריק"},       {"06:15", "שני בבוקר"},
    };
    const auto rows = class_rows(classes);
    const std::vector<TimeLabel> expected = {
        {"6:15 am", "בוקר", 6h + 15min, false},
        {"6:15 am", "שני בבוקר", 6h + 15min, false},
        {"7:05 am", "רווח אחרי", 7h + 5min, false},
        {"7:05 am", "רווח לפני", 7h + 5min, false},
        {"8:00 pm", "ערב", 20h, false},
    };
    EXPECT_EQ(rows, expected);
}

TEST(TefillahRows, LabelledInTheConfiguredLanguage) {
    const std::vector<schedule::ServiceTime> times = {{7h, config::ServiceKind::shacharis},
                                                      {19h + 17min + 10s, config::ServiceKind::mincha}};
    // The text drops the seconds, but the row's time keeps them: 19:17:10 shows as 7:17 pm.
    EXPECT_EQ(
        tefillah_rows(times, config::DisplayLanguage::hebrew),
        (std::vector<TimeLabel>{{"7:00 am", "שחרית", 7h, false}, {"7:17 pm", "מנחה חול", 19h + 17min + 10s, false}}));
    EXPECT_EQ(tefillah_rows(times, config::DisplayLanguage::english)[1].label, "Mincha");
}

}  // namespace
}  // namespace korvane::data
