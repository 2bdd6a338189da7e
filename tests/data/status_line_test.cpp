/*
 * Checks the status line's text builders against fixed Hebrew strings. The dated cases start from
 * a civil date, and hebrew() derives the Hebrew date from it, so the two dates handed to the code
 * under test belong to the same day. The tests go from the parts to the whole: seasonal phrases
 * first, then the joining of two texts, then the filtering of the owner's text, and last the
 * assembled line.
 */
#include <gtest/gtest.h>

#include <string>

#include <date/date.h>

#include "data/status_line.h"
#include "platform/hebrew_calendar.h"

namespace korvane::data {
namespace {

using namespace date::literals;

// The conversion has to succeed: value() has no fallback, so a date without a result fails at this
// call and never reaches a comparison.
platform::HebrewDate hebrew(date::year_month_day day) {
    return platform::to_hebrew(day).value();
}

std::string seasonal(date::year_month_day day, bool israel) {
    return seasonal_insertions_he(day, hebrew(day), israel);
}

constexpr bool israel = true;
constexpr bool diaspora = false;

// Changes are pinned from both sides, so a shift by one day fails a row: on 1 April 2026 the line
// still reads משיב הרוח, on 2 April מוריד הטל. The Tachanun note, where present, comes last.
TEST(SeasonalInsertions, BoundaryDates) {
    struct Case {
        date::year_month_day day;
        bool israel;
        const char* expected;
    } cases[] = {
        // 21 and 22 Tishrei (Hoshana Rabba and Shemini Atzeres, both without Tachanun).
        {2026_y / 10 / 2, diaspora, "מוריד הטל • ותן ברכה • א\"א תחנון"},
        {2026_y / 10 / 3, diaspora, "משיב הרוח • ותן ברכה • א\"א תחנון"},
        // 6 and 7 Cheshvan: Israel starts asking for rain, the diaspora does not.
        {2025_y / 10 / 28, israel, "משיב הרוח • ותן ברכה"},
        {2025_y / 10 / 29, israel, "משיב הרוח • ותן טל ומטר"},
        {2025_y / 10 / 29, diaspora, "משיב הרוח • ותן ברכה"},
        // The diaspora's start: December 5, 2026 is a Saturday, so the request begins on the 6th.
        {2026_y / 12 / 4, diaspora, "משיב הרוח • ותן ברכה"},
        {2026_y / 12 / 5, diaspora, "משיב הרוח • ותן ברכה • א\"א תחנון"},
        {2026_y / 12 / 6, diaspora, "משיב הרוח • ותן טל ומטר • א\"א תחנון"},
        {2026_y / 12 / 4, israel, "משיב הרוח • ותן טל ומטר"},
        // Before the civil leap year 2028 the start is December 6.
        {2027_y / 12 / 5, diaspora, "משיב הרוח • ותן ברכה"},
        {2027_y / 12 / 6, diaspora, "משיב הרוח • ותן טל ומטר"},
        {2027_y / 1 / 12, diaspora, "משיב הרוח • ותן טל ומטר"},
        // 14 and 15 Nissan.
        {2026_y / 4 / 1, diaspora, "משיב הרוח • ותן טל ומטר • א\"א תחנון"},
        {2026_y / 4 / 1, israel, "משיב הרוח • ותן טל ומטר • א\"א תחנון"},
        {2026_y / 4 / 2, diaspora, "מוריד הטל • ותן ברכה • א\"א תחנון"},
        {2026_y / 4 / 2, israel, "מוריד הטל • ותן ברכה • א\"א תחנון"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << (c.israel ? " Israel" : " diaspora"));
        EXPECT_EQ(seasonal(c.day, c.israel), c.expected);
    }
}

TEST(SeasonalInsertions, TachanunNote) {
    struct Case {
        date::year_month_day day;
        const char* what;
        bool omitted;
    } cases[] = {
        {2026_y / 11 / 10, "30 Cheshvan, Rosh Chodesh", true},
        {2026_y / 11 / 11, "1 Kislev, Rosh Chodesh", true},
        {2026_y / 11 / 12, "2 Kislev, an ordinary weekday", false},
        {2026_y / 12 / 7, "Chanukah", true},
        {2026_y / 3 / 3, "Purim", true},
        {2026_y / 2 / 2, "15 Shvat", true},
        {2026_y / 9 / 29, "a weekday of Chol HaMoed Sukkos", true},
        {2026_y / 9 / 14, "Fast of Gedaliah", false},
        {2026_y / 12 / 20, "Tenth of Teves", false},
        {2026_y / 7 / 23, "Tisha B'Av", true},
        {2026_y / 9 / 10, "28 Elul", false},
        {2026_y / 9 / 11, "29 Elul", true},
        {2026_y / 9 / 21, "Yom Kippur", true},
        {2026_y / 11 / 14, "an ordinary Saturday", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The note must not depend on the location for these dates, so each one is tried with
        // both.
        for (bool location : {israel, diaspora}) {
            auto text = seasonal(c.day, location);
            // The suffix includes the separator, so a line made of the note alone would count as
            // lacking it.
            EXPECT_EQ(text.ends_with(" • א\"א תחנון"), c.omitted) << text;
        }
    }
}

// Trimming has to cover Unicode spaces too: the first case wraps x in a no-break space and an em
// space. Two blank parts give an empty text with no bullet left over.
TEST(StatusLine, AppendStatusTrimsAndSkipsEmptyParts) {
    EXPECT_EQ(append_status(" \u00A0x\u2003 ", ""), "x");
    EXPECT_EQ(append_status("", "  y\n"), "y");
    EXPECT_EQ(append_status("a", "b"), "a • b");
    EXPECT_EQ(append_status(" a ", " b "), "a • b");
    EXPECT_EQ(append_status("  ", "\t"), "");
}

// The text is split at the bullets and judged piece by piece. A molad piece goes even with a day
// and time after it, and empty pieces between doubled bullets vanish.
TEST(StatusLine, OwnerTextLeavesOutWhatTheBoardWrites) {
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"ותן טל ומטר • משיב הרוח", ""},
        {"  שיעור בערב • מולד ביום שני 10:00 • ברוכים הבאים ", "שיעור בערב • ברוכים הבאים"},
        {"אין תחנון היום • מוריד הטל • ותן ברכה", ""},
        {"•• A •\u00A0• B •", "A • B"},
        {"A•B", "A • B"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(owner_status_he(c.source), c.expected) << c.source;
}

TEST(StatusLine, WholeLine) {
    // A weekday of Cheshvan in Israel, the owner repeating a phrase between two of his own pieces.
    const auto day = 2025_y / 10 / 29;
    // The owner's מוריד הטל is dropped although this day's own phrase is משיב הרוח, so the filter
    // does not depend on the season. What remains is ordered season, owner, molad.
    EXPECT_EQ(bottom_status_he(day, hebrew(day), israel, "A • מוריד הטל • B", "מולד חודש כסלו"),
              "משיב הרוח • ותן טל ומטר • A • B • מולד חודש כסלו");
    // With nothing left of the owner's text and no molad, the line must end without a trailing
    // bullet.
    EXPECT_EQ(bottom_status_he(day, hebrew(day), israel, "ותן טל ומטר • משיב הרוח", ""), "משיב הרוח • ותן טל ומטר");
}

}  // namespace
}  // namespace korvane::data
