/*
 * Holds calendar_lines, which turns a civil date, a zone and the Israel flag into Hebrew display
 * lines, to expected texts. One table compares whole results for chosen dates. A second test looks
 * at the molad line alone and mostly changes just the zone, and a third walks the ends of the
 * range of years. No case depends on the one before it.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <date/date.h>
#include <date/tz.h>

#include "data/calendar_lines.h"

namespace korvane::data {

// googletest finds this through the namespace of CalendarLines, so it has to stand here and not in
// the unnamed namespace below. It lets a failed comparison show the texts by name.
void PrintTo(const CalendarLines& l, std::ostream* os) {
    *os << "{parsha " << l.parsha_he << " | holidays " << l.holidays_he << " | rosh chodesh " << l.rosh_chodesh_days_he
        << " | mevarchim " << l.shabbos_mevarchim_he << " | molad " << l.molad_he << " | event " << l.upcoming_event_he
        << "}";
}

namespace {

using namespace date::literals;

// The texts in expected stand in the order parsha, holidays, days of Rosh Chodesh, Mevarchim,
// molad, upcoming event. An empty one means that the day has no such line, which is checked just
// as strictly as a text.
struct LinesCase {
    const char* what;
    date::year_month_day day;
    const char* zone;
    // Given apart from the zone and not derived from it: the molad test below pairs Asia/Jerusalem
    // with false. April 2, 2026 is listed both ways, and what comes next is the second day of
    // Pesach in the diaspora but Chol HaMoed in Israel.
    bool israel;
    CalendarLines expected;
};

// Real dates; molad values are the published Jerusalem times read on the board's own clock.
const LinesCase lines_cases[] = {
    {"Shabbos Mevarchim a week before a two-day Rosh Chodesh (Kislev has 30 days)",
     2025_y / 12 / 13,
     "America/New_York",
     false,
     {"וישב", "", "ר\"ח ביום שבת וביום ראשון", "מברכין החודש טבת", "מולד חודש טבת ליל שבת 19:22 10-חל׳",
      "ר\"ח טבת ביום שבת וביום ראשון"}},
    {"Rosh Chodesh on Shabbos itself: no Mevarchim, the announcements stay",
     2025_y / 12 / 20,
     "America/New_York",
     false,
     {"מקץ", "", "ר\"ח ביום שבת וביום ראשון", "", "מולד חודש טבת ליל שבת 19:22 10-חל׳",
      "ר\"ח טבת ביום שבת וביום ראשון"}},
    {"second day of Rosh Chodesh: the next one is a month away; Chanukah is next",
     2025_y / 12 / 21,
     "America/New_York",
     false,
     {"ויגש", "", "", "", "", "חנוכה - ב׳ טבת"}},
    {"Elul a week before Rosh Hashana: weekday and molad lines, Rosh Hashana as the event",
     2027_y / 9 / 25,
     "America/New_York",
     false,
     {"נצבים וילך", "", "ר\"ח ביום שבת", "", "מולד חודש תשרי יום חמישי 11:31 14-חל׳", "ראש השנה - א׳ תשרי"}},
    {"Elul two weeks before Rosh Hashana: nothing to announce",
     2027_y / 9 / 18,
     "America/New_York",
     false,
     {"כי תבוא", "", "", "", "", ""}},
    {"leap year: Adar I is announced as Adar",
     2027_y / 2 / 6,
     "Asia/Jerusalem",
     true,
     {"משפטים", "", "ר\"ח ביום ראשון וביום שני", "מברכין החודש אדר", "מולד חודש אדר יום שבת 12:39 6-חל׳",
      "ר\"ח אדר ביום ראשון וביום שני"}},
    {"leap year: Adar II, with Shekalim",
     2027_y / 3 / 6,
     "Asia/Jerusalem",
     true,
     {"ויקהל שקלים", "", "ר\"ח ביום שלישי וביום רביעי", "מברכין החודש אדר ב׳", "מולד חודש אדר ב׳ ליל שני 01:23 7-חל׳",
      "ר\"ח אדר ב׳ ביום שלישי וביום רביעי"}},
    {"15 Shvat on a weekday; the Fast of Esther is the next event",
     2026_y / 2 / 2,
     "America/New_York",
     false,
     {"יתרו", "ראש השנה לאילנות", "", "", "", "תענית אסתר - י״ג אדר"}},
    {"16 Shvat", 2026_y / 2 / 3, "America/New_York", false, {"יתרו", "", "", "", "", "תענית אסתר - י״ג אדר"}},
    {"after Purim: Pesach",
     2026_y / 3 / 5,
     "America/New_York",
     false,
     {"כי תשא פרה", "", "", "", "", "פסח - ט״ו ניסן"}},
    {"after Tisha B'Av only Rosh Hashana is ahead, more than a week away",
     2026_y / 7 / 24,
     "America/New_York",
     false,
     {"ואתחנן", "", "", "", "", ""}},
    {"first day of Pesach, diaspora: the second day is next",
     2026_y / 4 / 2,
     "America/New_York",
     false,
     {"", "", "", "", "", "פסח - ט״ז ניסן"}},
    {"first day of Pesach, Israel: Chol HaMoed is next",
     2026_y / 4 / 2,
     "Asia/Jerusalem",
     true,
     {"", "", "", "", "", "חוה\"מ פסח - ט״ז ניסן"}},
    {"seventh day of Pesach, diaspora",
     2026_y / 4 / 8,
     "America/New_York",
     false,
     {"שמיני", "", "", "", "", "אחרון של פסח - כ״ב ניסן"}},
    {"seventh day of Pesach, Israel: Shavuos is next",
     2026_y / 4 / 8,
     "Asia/Jerusalem",
     true,
     {"שמיני", "", "", "", "", "שבועות - ו׳ סיון"}},
};

TEST(CalendarLines, RealDates) {
    for (const auto& c : lines_cases) {
        SCOPED_TRACE(c.what);
        // value() throws when the zone is not found, so a missing time zone ends the test instead
        // of giving a wrong line.
        EXPECT_EQ(calendar_lines(c.day, Zone::named(c.zone).value(), c.israel), c.expected);
    }
}

// Molad Adar 5789 is Tuesday 19:00 with 13 chalakim in Jerusalem (17:00 UTC); molad Iyar 5794 is
// Tuesday 18:00 with 5 chalakim, in Israel's summer time.
TEST(CalendarLines, MoladPartOfDayThroughTheZone) {
    struct Case {
        date::year_month_day day;
        const char* zone;
        // The first five rows read one instant, 17:00 UTC, in different zones. The wording turns
        // at 06:00 and 18:00 local time: 05:00 is still the night of Tuesday and 06:00 its day,
        // while 18:00 in Paris is already the night of Wednesday. The chalakim stay at 13, as
        // these zones differ by whole hours. Etc/GMT+12 lies 12 hours behind UTC, since the signs
        // of such names are reversed.
        const char* molad;
    } cases[] = {
        {2029_y / 2 / 10, "Pacific/Pago_Pago", "מולד חודש אדר יום שלישי 06:00 13-חל׳"},
        {2029_y / 2 / 10, "Etc/GMT+12", "מולד חודש אדר ליל שלישי 05:00 13-חל׳"},
        {2029_y / 2 / 10, "Europe/London", "מולד חודש אדר יום שלישי 17:00 13-חל׳"},
        {2029_y / 2 / 10, "Europe/Paris", "מולד חודש אדר ליל רביעי 18:00 13-חל׳"},
        {2029_y / 2 / 10, "Asia/Jerusalem", "מולד חודש אדר ליל רביעי 19:00 13-חל׳"},
        {2034_y / 4 / 15, "Asia/Jerusalem", "מולד חודש אייר ליל רביעי 18:00 5-חל׳"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(calendar_lines(c.day, Zone::named(c.zone).value(), false).molad_he, c.molad);
    }
}

TEST(CalendarLines, EarliestYearsHaveNoYearBasedLines) {
    // Civil year 1 lies in Hebrew year 3761, before the lists begin.
    for (auto day = date::sys_days{1_y / 1 / 1}; day < date::sys_days{3_y / 1 / 1}; day += date::days{1}) {
        auto lines = calendar_lines(day, Zone::named("UTC").value(), false);
        // The texts are joined so that one check a day covers all four, and ASSERT stops at the
        // first bad day of the 730. The holiday and Rosh Chodesh lines are left out, so nothing is
        // claimed about them.
        ASSERT_EQ(lines.parsha_he + lines.molad_he + lines.upcoming_event_he + lines.shabbos_mevarchim_he, "");
    }
    // The last civil days: nothing beyond year 9999 is asked for, and nothing fails.
    auto last = calendar_lines(9999_y / 12 / 31, Zone::named("UTC").value(), true);
    // December 31, 9999 is a Friday, so the Shabbos whose parsha it would show falls in the year
    // 10000.
    EXPECT_TRUE(last.parsha_he.empty());
}

}  // namespace
}  // namespace korvane::data
