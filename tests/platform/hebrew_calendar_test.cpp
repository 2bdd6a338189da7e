/*
 * Tests the Hebrew calendar from its own rules and from known dates, without an outside program.
 * The broad tests walk through whole ranges of years and days and check what must hold for each:
 * lengths, allowed weekdays, unbroken succession and a complete yearly reading. The others pin
 * single results, such as festival values, molad times and moved fasts, mostly in the years 5784
 * to 5786, which show the three kinds of year length. Optional results are checked before use
 * where a failure is conceivable, and loops use ASSERT so that one error does not repeat for
 * thousands of years.
 */
#include "platform/hebrew_calendar.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <date/tz.h>
#include <gtest/gtest.h>

namespace korvane::platform {
void PrintTo(const HebrewDate& d, std::ostream* out) {
    *out << d.day << "/" << static_cast<int>(d.month) << "/" << d.year;
}
}  // namespace korvane::platform

namespace {

using namespace korvane::platform;
using date::sys_days;
using HM = HebrewMonth;

// Every year the facility computes has a lawful length, Rosh Hashana on an allowed weekday and
// months that add up to the year; and every civil day from 0001-01-01 to 9999-12-31 converts to
// the Hebrew day after the one before it and back.
TEST(HebrewCalendar, EveryYearAndEveryCivilDayIsConsistent) {
    // 3762 is the first year whose Rosh Hashana lies in the civil range, and 13760 begins in the
    // autumn of 9999, so the conversion of 1 Tishrei below works for each year in between.
    for (unsigned year = 3762; year <= 13760; ++year) {
        const auto y = static_cast<std::uint16_t>(year);
        const unsigned length = days_in_year(y);
        // The three lengths of a common year are 353, 354 and 355 days; a leap year has a month of
        // 30 days more, hence 383 to 385.
        ASSERT_TRUE(is_leap_year(y) ? length >= 383 && length <= 385 : length >= 353 && length <= 355) << year;
        ASSERT_EQ(months_of_year(y).size(), months_in_year(y));
        unsigned sum = 0;
        // Ties three functions together: the list of months, the length of each and the length of
        // the year, which could otherwise drift apart.
        for (const HM month : months_of_year(y)) sum += days_in_month(y, month);
        ASSERT_EQ(sum, length) << year;
        const auto rosh_hashana = to_civil({y, HM::tishrei, 1});
        ASSERT_TRUE(rosh_hashana) << year;
        const date::weekday weekday{sys_days{*rosh_hashana}};
        // The calendar postpones Rosh Hashana when it would fall on one of these three days.
        ASSERT_TRUE(weekday != date::Sunday && weekday != date::Wednesday && weekday != date::Friday) << year;
    }

    const sys_days first = date::year{1} / 1 / 1;
    const sys_days last = date::year{9999} / 12 / 31;
    // Fixes both ends to known dates. The loop below checks only steps from one day to the next,
    // so without an anchor a shift of the whole calendar would pass.
    ASSERT_EQ(to_hebrew(first), (HebrewDate{3761, HM::teves, 18}));
    ASSERT_EQ(to_hebrew(last), (HebrewDate{13760, HM::cheshvan, 28}));
    HebrewDate previous = *to_hebrew(first - date::days{0});
    // Goes through about 3.65 million days, starting with the second because each is compared with
    // the one before.
    for (sys_days day = first + date::days{1}; day <= last; day += date::days{1}) {
        const auto hebrew = to_hebrew(day);
        ASSERT_TRUE(hebrew);
        const bool next_in_month =
            hebrew->year == previous.year && hebrew->month == previous.month && hebrew->day == previous.day + 1;
        // A new month may start only after the last day of the old one, for instance 1 Kislev
        // after 30 Cheshvan in a complete year but after 29 Cheshvan in the others. Which month
        // follows is not checked here.
        const bool first_of_month = hebrew->day == 1 && previous.day == days_in_month(previous.year, previous.month);
        ASSERT_TRUE(next_in_month || first_of_month) << date::format("%F", day);
        // The way back must give the same civil day, so two civil days cannot share one Hebrew
        // date.
        ASSERT_EQ(to_civil(*hebrew), date::year_month_day{day});
        previous = *hebrew;
    }
}

TEST(HebrewCalendar, RangeEndsAndDaysThatDoNotExist) {
    // One day outside each end of the range, then a date that the civil calendar itself lacks.
    EXPECT_FALSE(to_hebrew(date::year{0} / 12 / 31));
    EXPECT_FALSE(to_hebrew(date::year{10000} / 1 / 1));
    EXPECT_FALSE(to_hebrew(date::year{2025} / 2 / 29));
    EXPECT_FALSE(to_civil({3761, HM::teves, 17}));  // 0000-12-31
    // The last day in range is 28 Cheshvan 13760, so this one would be 10000-01-01.
    EXPECT_FALSE(to_civil({13760, HM::cheshvan, 29}));

    // One year of each kind: 5784 deficient and leap (383 days), 5785 complete (355), 5786 regular (354).
    struct Case {
        std::uint16_t year;
        HM month;
        // Wider than the day stored in a date, and not checked beforehand, so that 0 and 31 reach
        // the function.
        unsigned day;
        bool exists;
    };
    const Case cases[] = {
        {5784, HM::cheshvan, 30, false}, {5784, HM::kislev, 30, false},  {5784, HM::adar, 1, false},
        {5784, HM::adar_i, 30, true},    {5784, HM::adar_ii, 30, false}, {5785, HM::cheshvan, 30, true},
        {5785, HM::kislev, 30, true},    {5785, HM::adar, 29, true},     {5785, HM::adar_i, 1, false},
        {5786, HM::cheshvan, 30, false}, {5786, HM::kislev, 30, true},   {5786, HM::tishrei, 0, false},
        {5786, HM::tishrei, 31, false},  {5786, HM::teves, 30, false},   {0, HM::tishrei, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make_hebrew_date(c.year, c.month, c.day).has_value(), c.exists)
            << c.year << " " << static_cast<int>(c.month) << " " << c.day;
    EXPECT_EQ(days_in_year(5784), 383u);
    EXPECT_EQ(days_in_year(5785), 355u);
    EXPECT_EQ(days_in_year(5786), 354u);
    // A month that the year does not have counts zero days; it is not an error.
    EXPECT_EQ(days_in_month(5786, HM::adar_i), 0u);
}

// Each year (all that lie within civil years 1 to 9999) reads the whole Torah once, in order,
// one portion on every Shabbos that is not a festival: Vayeilech either opens a year or is joined to Nitzavim at the
// end of the one before.
TEST(HebrewCalendar, EveryYearReadsEveryPortionOnceInOrder) {
    // The single portions a joined value stands for.
    auto singles = [](std::uint8_t value) -> std::vector<std::uint8_t> {
        // Splits a joined reading into its two portions in reading order, so that years that join
        // and years that separate them can be compared with one list.
        switch (value) {
            case portion::vayakhel_pekudei: return {portion::vayakhel, portion::pekudei};
            case portion::tazria_metzora: return {portion::tazria, portion::metzora};
            case portion::acharei_kedoshim: return {portion::acharei, portion::kedoshim};
            case portion::behar_bechukosai: return {portion::behar, portion::bechukosai};
            case portion::chukas_balak: return {portion::chukas, portion::balak};
            case portion::matos_masei: return {portion::matos, portion::masei};
            case portion::nitzavim_vayeilech: return {portion::nitzavim, portion::vayeilech};
            default: return {value};
        }
    };
    // The fixed part of a year's reading, from Haazinu after Rosh Hashana to Nitzavim before the
    // next. Vayeilech is left out because its place changes from year to year.
    std::vector<int> torah{portion::haazinu};
    // Relies on the values following the order of reading. Joined values split in two and are
    // skipped here, since their single portions have values of their own.
    for (unsigned v = portion::bereishis; v <= portion::nitzavim; ++v)
        if (singles(static_cast<std::uint8_t>(v)).size() == 1) torah.push_back(static_cast<std::uint8_t>(v));

    for (const Location location : {Location::diaspora, Location::israel}) {
        // Empty for the first year, whose predecessor is not examined, and declared inside the
        // loop so that the diaspora's last year does not carry over to Israel.
        std::optional<bool> vayeilech_owed;  // joined to Nitzavim at the end of the year before
        // Stops one year short of the test above: year 13760 runs past the civil range, where
        // to_civil gives nothing to dereference.
        for (unsigned year = 3762; year <= 13759; ++year) {
            const auto y = static_cast<std::uint16_t>(year);
            const auto portions = special_days(y, location, SpecialDayKind::shabbos_portion);
            const auto festivals = special_days(y, location, SpecialDayKind::yom_tov);
            std::vector<int> read;
            for (const SpecialDay& p : portions) {
                ASSERT_EQ(date::weekday{sys_days{*to_civil(p.date)}}, date::Saturday) << year;
                // A joined Shabbos adds two portions here, so this list can be longer than the
                // list of Shabbosos.
                for (const std::uint8_t v : singles(p.value)) read.push_back(v);
            }
            std::vector<int> expected;
            // Whether the year opens with Vayeilech is taken from the result itself; the next
            // check ties it to the year before.
            if (read.front() == portion::vayeilech) expected.push_back(portion::vayeilech);
            if (vayeilech_owed) {
                // Exactly one of the two must hold. If the old year ended with Nitzavim and
                // Vayeilech joined, the new one must not open with Vayeilech; if it ended with
                // Nitzavim alone, it must.
                ASSERT_NE(*vayeilech_owed, read.front() == portion::vayeilech) << year;
            }
            expected.insert(expected.end(), torah.begin(), torah.end());
            // The joined value was split above, so a year that ends with it has Vayeilech last.
            vayeilech_owed = read.back() == portion::vayeilech;
            if (*vayeilech_owed) expected.push_back(portion::vayeilech);
            // Comparing the whole lists catches a portion that is missing, doubled or out of
            // order.
            ASSERT_EQ(read, expected) << "year " << year << " location " << static_cast<int>(location);

            // Every Shabbos of the year has a portion or a festival.
            const sys_days start{*to_civil({y, HM::tishrei, 1})};
            // The day after the last one, so the loop below leaves it out.
            const sys_days end = start + date::days{days_in_year(y)};
            std::size_t shabbosos = 0;
            // Subtracting weekdays gives 0 to 6 days forward, so this is the first Shabbos on or
            // after Rosh Hashana: 5 days on when it is a Monday, none when it is itself a Shabbos.
            for (sys_days d = start + (date::Saturday - date::weekday{start}); d < end; d += date::weeks{1}) {
                const auto hebrew = *to_hebrew(d);
                const bool festival = std::any_of(festivals.begin(), festivals.end(),
                                                  [&](const SpecialDay& f) { return f.date == hebrew; });
                if (!festival) ++shabbosos;
            }
            // Uses the list as returned, where a joined reading is one entry, because one Shabbos
            // has one entry.
            ASSERT_EQ(portions.size(), shabbosos) << year << " location " << static_cast<int>(location);
        }
    }
}

TEST(HebrewCalendar, IsraelAndDiasporaFestivalDays) {
    // 5786: Sukkos from 2025-10-07, Pesach from 2026-04-02, Shavuos 2026-05-22.
    auto values_on = [](Location location, HebrewDate date) {
        // Gathers every entry of the day, so a test sees a doubled or missing value and not just
        // the first match.
        std::vector<int> values;
        for (const SpecialDay& d : special_days(5786, location, SpecialDayKind::yom_tov))
            if (d.date == date) values.push_back(d.value);
        return values;
    };
    using V = std::vector<int>;
    // The value is 5, the first of chol hamoed, while the diaspora has 4 on the same date, its
    // second festival day.
    EXPECT_EQ(values_on(Location::israel, {5786, HM::tishrei, 16}), V{5});
    EXPECT_EQ(values_on(Location::israel, {5786, HM::tishrei, 21}), V{9});
    // 20 and 21 Tishrei share the value 9, because chol hamoed of Sukkos is a day longer in Israel
    // and its last value is used twice.
    EXPECT_EQ(values_on(Location::israel, {5786, HM::tishrei, 20}), V{9});
    // Two entries on one day, where the diaspora spreads 10 and 11 over 22 and 23 Tishrei.
    EXPECT_EQ(values_on(Location::israel, {5786, HM::tishrei, 22}), (V{10, 11}));
    EXPECT_EQ(values_on(Location::israel, {5786, HM::nissan, 20}), V{17});
    // Pesach has seven days in Israel, so there is no entry here, while the diaspora has 19 as its
    // eighth.
    EXPECT_EQ(values_on(Location::israel, {5786, HM::nissan, 22}), V{});
    EXPECT_EQ(values_on(Location::diaspora, {5786, HM::tishrei, 16}), V{4});
    EXPECT_EQ(values_on(Location::diaspora, {5786, HM::tishrei, 23}), V{11});
    EXPECT_EQ(values_on(Location::diaspora, {5786, HM::nissan, 22}), V{19});
    EXPECT_EQ(values_on(Location::diaspora, {5786, HM::sivan, 7}), V{21});
    // The two totals differ by the eighth day of Pesach and the second of Shavuos. The second day
    // of Sukkos makes no difference, as Israel has a day of chol hamoed in its place.
    EXPECT_EQ(special_days(5786, Location::israel, SpecialDayKind::yom_tov).size(), 20u);
    EXPECT_EQ(special_days(5786, Location::diaspora, SpecialDayKind::yom_tov).size(), 22u);
    // A year that does not exist gives an empty list.
    EXPECT_TRUE(special_days(0, Location::israel, SpecialDayKind::yom_tov).empty());
}

// Published molad times (the weekday, the Jerusalem hour and minute, and the chalakim), with the
// first molad of the reckoning, BaHaRaD: the second day, 5 hours and 204 parts, that is Sunday
// 23:11 and 6 chalakim.
TEST(HebrewCalendar, MoladMatchesPublishedTimes) {
    // The civil date and weekday are those of the clock, which change at midnight and not at
    // nightfall; a molad late in the evening therefore shows the civil day that is ending.
    struct Case {
        std::uint16_t year;
        HM month;
        date::year_month_day civil;
        date::weekday weekday;
        int hour, minute, chalakim;
    };
    // A chelek is one eighteenth of a minute, so the 204 parts of the first molad are 11 minutes
    // and 6 chalakim. From one molad to the next is 29 days, 12 hours, 44 minutes and 1 chelek:
    // Shvat 5784 at 8:45 and 4 on 11 January leads to 21:29 and 5 on 9 February, and that to 10:13
    // and 6 on 10 March. The three rows for those months check one another.
    const Case cases[] = {
        {1, HM::tishrei, date::year_month_day{sys_days{date::days{-2092591}}}, date::Sunday, 23, 11, 6},
        {5708, HM::adar_ii, date::year{1948} / 3 / 10, date::Wednesday, 16, 1, 2},
        {5760, HM::shvat, date::year{2000} / 1 / 6, date::Thursday, 18, 40, 13},
        {5784, HM::shvat, date::year{2024} / 1 / 11, date::Thursday, 8, 45, 4},
        {5784, HM::adar_i, date::year{2024} / 2 / 9, date::Friday, 21, 29, 5},
        {5784, HM::adar_ii, date::year{2024} / 3 / 10, date::Sunday, 10, 13, 6},
        {5784, HM::sivan, date::year{2024} / 6 / 7, date::Friday, 0, 25, 9},
        {5786, HM::shvat, date::year{2026} / 1 / 18, date::Sunday, 15, 6, 11},
    };
    for (const Case& c : cases) {
        const auto m = traditional_molad(c.year, c.month);
        ASSERT_TRUE(m);
        EXPECT_EQ(*m, (MoladTime{c.civil, c.weekday, static_cast<std::uint8_t>(c.hour),
                                 static_cast<std::uint8_t>(c.minute), static_cast<std::uint8_t>(c.chalakim)}))
            << c.year << " " << static_cast<int>(c.month);
    }
    // Both functions give nothing for a month the year lacks: plain Adar in a leap year and Adar
    // II in a common one.
    EXPECT_FALSE(traditional_molad(5784, HM::adar));
    EXPECT_FALSE(molad(5785, HM::adar_ii));
}

// The printed molad is read as Jerusalem clock time and turned into UTC, with the chalakim carried
// beside it unchanged. So 8:45 in winter becomes 6:45.
TEST(HebrewCalendar, MoladInstantIsJerusalemCivilTime) {
    using namespace std::chrono;
    // Winter (UTC+2) and summer (UTC+3).
    EXPECT_EQ(molad(5784, HM::shvat), (Molad{sys_days{date::year{2024} / 1 / 11} + 6h + 45min, 4}));
    // Printed as 0:25 on 7 June; three hours back lands on the evening of the day before.
    EXPECT_EQ(molad(5784, HM::sivan), (Molad{sys_days{date::year{2024} / 6 / 6} + 21h + 25min, 9}));

    // In the hour that daylight saving skips (2026-03-27 02:00 to 03:00) or repeats (2026-10-25
    // 01:00 to 02:00) the printed time is read as standard time.
    const date::local_days spring{date::year{2026} / 3 / 27};
    const date::local_days autumn{date::year{2026} / 10 / 25};
    // 2:30 is never shown on the clock that night. Taken as UTC+2 it is 0:30 UTC, the same instant
    // as 3:30 summer time on the next line, so two inputs share one result.
    EXPECT_EQ(detail::jerusalem_instant(spring + 2h + 30min), sys_days{date::year{2026} / 3 / 27} + 30min);
    EXPECT_EQ(detail::jerusalem_instant(spring + 3h + 30min), sys_days{date::year{2026} / 3 / 27} + 30min);
    // 1:30 occurs twice. The second, in standard time, is 23:30 UTC; the first would have been
    // 22:30.
    EXPECT_EQ(detail::jerusalem_instant(autumn + 1h + 30min), sys_days{date::year{2026} / 10 / 24} + 23h + 30min);

    // After the zone file's last listed change its rule goes on: summer time in 2040 and later,
    // with the same reading of the skipped (2040-03-23) and repeated (2040-10-28) hours.
    EXPECT_EQ(molad(5800, HM::av), (Molad{sys_days{date::year{2040} / 7 / 9} + 11h + 32min, 10}));
    // A date sixty years further on shows that the rule keeps being applied and does not end with
    // 2040.
    EXPECT_EQ(molad(5860, HM::tammuz), (Molad{sys_days{date::year{2100} / 7 / 7} + 4h + 21min, 14}));
    const date::local_days spring_2040{date::year{2040} / 3 / 23};
    const date::local_days autumn_2040{date::year{2040} / 10 / 28};
    EXPECT_EQ(detail::jerusalem_instant(spring_2040 + 2h + 30min), sys_days{date::year{2040} / 3 / 23} + 30min);
    EXPECT_EQ(detail::jerusalem_instant(spring_2040 + 3h + 30min), sys_days{date::year{2040} / 3 / 23} + 30min);
    // Half past midnight comes before the repeated hour and is still summer time, so it is 21:30
    // UTC. One hour later on the clock gives 23:30, two hours later in fact, because the repeated
    // hour is read as its second pass.
    EXPECT_EQ(detail::jerusalem_instant(autumn_2040 + 30min), sys_days{date::year{2040} / 10 / 27} + 21h + 30min);
    EXPECT_EQ(detail::jerusalem_instant(autumn_2040 + 1h + 30min), sys_days{date::year{2040} / 10 / 27} + 23h + 30min);
}

// The unnamed special weekdays are exactly the days without Tachanun that have no other entry.
TEST(HebrewCalendar, UnnamedDaysAreTheDaysWithoutTachanun) {
    for (const std::uint16_t year : {5784, 5785}) {  // a leap year and a common one
        for (const Location location : {Location::diaspora, Location::israel}) {
            const bool israel = location == Location::israel;
            // Writes the rule out by month and day, independent of the library's own list, so the
            // two can be compared.
            auto expected = [&](const HebrewDate& d) {
                // Widened to unsigned to compare cleanly with the unsigned bounds below.
                const unsigned n = d.day;
                const bool rosh_chodesh = n == 30 || (n == 1 && d.month != HM::tishrei);
                // 30 Kislev and 1 Teves, Rosh Chodesh Teves, fall within Chanukah.
                if (rosh_chodesh) return !(d.month == HM::kislev && n == 30) && !(d.month == HM::teves && n == 1);
                switch (d.month) {
                    // The days between Yom Kippur and Sukkos, then the rest of the month after the
                    // festival. In the diaspora 23 Tishrei is Simchas Torah and has an entry, so
                    // the days begin with the 24th there.
                    case HM::tishrei: return (n >= 11 && n <= 14) || n >= (israel ? 23u : 24u);
                    case HM::shvat: return n == 15;
                    // Matters in leap years alone, since Purim itself is kept in Adar II.
                    case HM::adar_i: return n == 14 || n == 15;
                    case HM::iyar: return n == 14 || n == 18;
                    // From the 2nd to the 12th without Shavuos, which is listed as a festival: the
                    // 6th everywhere and the 7th in the diaspora as well.
                    case HM::sivan: return n >= 2 && n <= 12 && n != 6 && (israel || n != 7);
                    case HM::av: return n == 15;
                    default: return false;
                }
            };
            // Compared as lists, so the library must return the days in calendar order, the order
            // in which the loops below build the other side.
            std::vector<HebrewDate> listed, wanted;
            for (const SpecialDay& d : special_days(year, location, SpecialDayKind::special_weekday)) {
                // Checked first, so that a value outside the defined ones fails here and is not
                // classified by is_unnamed.
                ASSERT_LT(d.value, special_weekday::count);
                if (special_weekday::is_unnamed(d.value)) listed.push_back(d.date);
            }
            for (const HM month : months_of_year(year))
                for (unsigned day = 1; day <= days_in_month(year, month); ++day) {
                    const HebrewDate d{year, month, static_cast<std::uint8_t>(day)};
                    // These two days have a Chanukah value already and must not be listed a second
                    // time as unnamed.
                    const bool chanukah_rosh_chodesh =
                        (month == HM::kislev && day == 30) || (month == HM::teves && day == 1);
                    if ((expected(d) || (month == HM::cheshvan && day == 30)) && !chanukah_rosh_chodesh)
                        wanted.push_back(d);
                }
            EXPECT_EQ(listed, wanted) << year << " " << israel;
        }
    }
}

TEST(HebrewCalendar, FastsMoveOffShabbos) {
    // 5785: 17 Tammuz and 9 Av fell on Shabbos (2025-07-12 and 2025-08-02); 5784: 13 Adar II was
    // no Shabbos but 5781's was (2021-02-27), and 3 Tishrei 5785 (2024-10-05) was one.
    auto date_of = [](std::uint16_t year, std::uint8_t value) {
        // Returns the first day with this value. A fast has one date a year, so an entry at both
        // the original and the moved date would show up here if the earlier one were wrong.
        for (const SpecialDay& d : special_days(year, Location::diaspora, SpecialDayKind::special_weekday))
            if (d.value == value) return *to_civil(d.date);
        // Reached when the value is absent from the year. The empty date equals none of the
        // expected ones, so the test fails with no need for a special case.
        return date::year_month_day{};
    };
    // These fasts are put off by one day to Sunday: 12 July becomes 13 July.
    EXPECT_EQ(date_of(5785, special_weekday::seventeenth_of_tammuz), date::year{2025} / 7 / 13);
    EXPECT_EQ(date_of(5785, special_weekday::tisha_bav), date::year{2025} / 8 / 3);
    // The Fast of Esther is brought forward instead, past Friday to Thursday, so 27 February
    // becomes 25 February.
    EXPECT_EQ(date_of(5781, special_weekday::fast_of_esther), date::year{2021} / 2 / 25);
    // 3 Tishrei 5785 is still in civil 2024, and its fast moves from 5 to 6 October.
    EXPECT_EQ(date_of(5785, special_weekday::fast_of_gedaliah), date::year{2024} / 10 / 6);
}

}  // namespace
