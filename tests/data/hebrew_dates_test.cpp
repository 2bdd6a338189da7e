/*
 * Checks the Hebrew text of numbers, months and dates against fixed strings, then the conversion
 * between civil days and Hebrew dates. The round trip feeds what hebrew_date_for_local_date
 * returns into local_noon_civil_date_for_hebrew_date and expects the starting day back. Dates
 * beyond the supported range must end the process, which the death test checks by the message.
 */
#include "data/hebrew_dates.h"

#include <string>

#include <date/tz.h>
#include <gtest/gtest.h>

namespace {

using namespace korvane::data;
using korvane::platform::HebrewDate;
using HM = korvane::platform::HebrewMonth;

TEST(HebrewNumber, Table) {
    // A lone letter takes a geresh, and a longer number takes gershayim before its last letter. 15
    // and 16 are written 9+6 and 9+7, also after hundreds, so 715 is 400+300+9+6. Hundreds above
    // 400 add letters up: 999 is 400+400+100+90+9.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {1, "א׳"},    {9, "ט׳"},     {10, "י׳"},      {11, "י״א"},    {14, "י״ד"},    {15, "ט״ו"},    {16, "ט״ז"},
        {17, "י״ז"},  {19, "י״ט"},   {20, "כ׳"},      {24, "כ״ד"},    {29, "כ״ט"},    {30, "ל׳"},     {100, "ק׳"},
        {300, "ש׳"},  {400, "ת׳"},   {500, "ת״ק"},    {715, "תשט״ו"}, {716, "תשט״ז"}, {786, "תשפ״ו"}, {790, "תש״צ"},
        {800, "ת״ת"}, {115, "קט״ו"}, {999, "תתקצ״ט"}, {0, ""},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(hebrew_number(n), text) << n;
}

TEST(HebrewMonthNames, AdarIIsPlainAdarInAnnouncements) {
    EXPECT_EQ(hebrew_month_name(HM::adar_i), "אדר א׳");
    EXPECT_EQ(hebrew_month_name(HM::cheshvan), "חשוון");
    EXPECT_EQ(month_announcement_name(HM::adar_i, 5784), "אדר");
    EXPECT_EQ(month_announcement_name(HM::adar_ii, 5784), "אדר ב׳");
    EXPECT_EQ(month_announcement_name(HM::adar, 5785), "אדר");
    EXPECT_EQ(month_announcement_name(HM::adar_i, 5785), "אדר א׳");  // a common year has no Adar I
    EXPECT_EQ(month_announcement_name(HM::adar_i, 3762), "אדר א׳");  // below the computed years
    EXPECT_EQ(month_announcement_name(HM::nissan, 5786), "ניסן");
}

TEST(HebrewDates, DateTextOfACivilDay) {
    // The year is written without its thousands: 5786 gives the letters for 786.
    EXPECT_EQ(hebrew_date_text(date::local_days{date::year{2026} / 2 / 2}, nullptr), "ט״ו שבט תשפ״ו");
    EXPECT_EQ(hebrew_date_text(HebrewDate{5784, HM::adar_ii, 14}), "י״ד אדר ב׳ תשפ״ד");
}

// The Hebrew date of a civil day is the same in every zone, and comes back to that civil day,
// across daylight-saving changes and on both sides of the date line.
TEST(HebrewDates, RoundTripInEveryZone) {
    const char* zones[] = {"Pacific/Kiritimati", "Pacific/Pago_Pago", "America/New_York", "Asia/Jerusalem"};
    const date::local_days first{date::year{2025} / 9 / 1};
    for (const char* name : zones) {
        const date::time_zone* zone = date::locate_zone(name);
        // The day before the first gives the loop's first step something to compare with.
        HebrewDate previous = hebrew_date_for_local_date(first - date::days{1}, zone);
        // 400 days from 1 September 2025 take in all of 5786, so every month boundary of that year
        // is crossed.
        for (date::local_days day = first; day < first + date::days{400}; day += date::days{1}) {
            const HebrewDate hebrew = hebrew_date_for_local_date(day, zone);
            EXPECT_EQ(hebrew, hebrew_date_for_local_date(day, nullptr));
            EXPECT_TRUE(hebrew.day == previous.day + 1 || hebrew.day == 1) << name << " " << day;
            EXPECT_EQ(local_noon_civil_date_for_hebrew_date(hebrew, zone), day) << name;
            previous = hebrew;
        }
    }
}

TEST(HebrewDates, DayPastTheMonthEndIsTheNextMonthsFirst) {
    // Teves has 29 days: its "30th" is 1 Shvat 5786, 2026-01-19.
    EXPECT_EQ(local_noon_civil_date_for_hebrew_date({5786, HM::teves, 30}, nullptr),
              date::local_days{date::year{2026} / 1 / 19});
}

TEST(HebrewDatesDeathTest, OutsideTheSupportedRangeEndsTheProcess) {
    EXPECT_DEATH(hebrew_date_for_local_date(date::local_days{date::year{10000} / 1 / 1}, nullptr),
                 "supported date range");
    // 1 Tishrei 5786 falls in 2025, which is 3761 less, so 1 Tishrei 13761 falls in civil year
    // 10000 too.
    EXPECT_DEATH(local_noon_civil_date_for_hebrew_date({13761, HM::tishrei, 1}, nullptr), "supported date range");
}

}  // namespace
