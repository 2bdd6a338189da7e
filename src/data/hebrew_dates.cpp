/*
 * Converts between civil days and Hebrew dates through the platform calendar and spells the
 * results in Hebrew letters. Both conversions end the process when the calendar has no answer, so
 * callers get a plain value instead of an optional. The text functions build on each other: a
 * civil day is converted first, then its day and year go through the numeral builder and its month
 * through the name table. No state is kept, and the zone arguments have no influence on a result.
 */
#include "data/hebrew_dates.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace korvane::data {

namespace {

using platform::HebrewMonth;

// Indexed by the numeric value of HebrewMonth, so the order here must follow that enum; a mismatch
// would compile and show wrong names.
constexpr std::array<std::string_view, 14> month_names{
    "תשרי", "חשוון", "כסלו", "טבת", "שבט", "אדר", "אדר א׳", "אדר ב׳", "ניסן", "אייר", "סיון", "תמוז", "אב", "אלול",
};

// Letters by value: units, tens and hundreds up to 400.
constexpr std::array<std::string_view, 10> units{"", "א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט"};
constexpr std::array<std::string_view, 10> tens{"", "י", "כ", "ל", "מ", "נ", "ס", "ע", "פ", "צ"};
constexpr std::array<std::string_view, 4> hundreds{"", "ק", "ר", "ש"};
constexpr std::string_view tav = "ת";
constexpr std::string_view geresh = "\u05F3";
constexpr std::string_view gershayim = "\u05F4";

// The years the calendar computes holidays and months for; below it the plain month names.
constexpr std::uint16_t first_announced_year = 3764;

[[noreturn]] void end_outside_supported_range() {
    std::fputs("supported date range\n", stderr);
    std::abort();
}

date::year_month_day civil_of(date::local_days day) {
    return date::year_month_day{day};
}

}  // namespace

std::string hebrew_number(std::uint16_t n) {
    std::vector<std::string_view> letters;
    unsigned rest = n;
    // 786 takes one tav and leaves 386, which becomes 300, 80 and 6; 900 takes two and leaves 100.
    // The remainder stays below 400, so the index into hundreds is at most 3.
    for (; rest >= 400; rest -= 400) letters.push_back(tav);
    if (rest >= 100) {
        letters.push_back(hundreds[rest / 100]);
        rest %= 100;
    }
    // 15 and 16 are written 9 + 6 and 9 + 7, never as letters that spell the divine name.
    if (rest == 15 || rest == 16) {
        letters.push_back(units[9]);
        letters.push_back(units[rest - 9]);
    } else {
        if (rest >= 10) letters.push_back(tens[rest / 10]);
        if (rest % 10 != 0) letters.push_back(units[rest % 10]);
    }

    std::string text;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (letters.size() > 1 && i + 1 == letters.size()) text += gershayim;
        text += letters[i];
    }
    if (letters.size() == 1) text += geresh;
    return text;
}

std::string_view hebrew_month_name(HebrewMonth month) {
    return month_names[static_cast<std::size_t>(month)];
}

std::string_view month_announcement_name(HebrewMonth month, std::uint16_t year) {
    // The year test comes first so that months_in_year is not asked about earlier years.
    if (month == HebrewMonth::adar_i && year >= first_announced_year && platform::months_in_year(year) == 13)
        return month_names[static_cast<std::size_t>(HebrewMonth::adar)];
    return hebrew_month_name(month);
}

platform::HebrewDate hebrew_date_for_local_date(date::local_days local_date, const date::time_zone*) {
    const auto hebrew = platform::to_hebrew(civil_of(local_date));
    if (!hebrew) end_outside_supported_range();
    return *hebrew;
}

date::local_days local_noon_civil_date_for_hebrew_date(const platform::HebrewDate& hebrew, const date::time_zone*) {
    if (const auto civil = platform::to_civil(hebrew)) return date::local_days{*civil};
    // A day the month does not have: count on from the month's first day.
    const auto first = platform::make_hebrew_date(hebrew.year, hebrew.month, 1);
    // For the 30th of a 29-day month this is day 1, and adding 29 days reaches the first day of
    // the next month.
    const auto first_civil = first ? platform::to_civil(*first) : std::nullopt;
    // Day 0 would otherwise count back into the previous month.
    if (!first_civil || hebrew.day < 1) end_outside_supported_range();
    const date::local_days day = date::local_days{*first_civil} + date::days{hebrew.day - 1};
    // The counted day can itself leave the calendar's range, so it has to convert back before it
    // is returned.
    if (!platform::to_hebrew(civil_of(day))) end_outside_supported_range();
    return day;
}

std::string hebrew_date_text(const platform::HebrewDate& hebrew) {
    std::string text = hebrew_number(hebrew.day);
    text += ' ';
    text += hebrew_month_name(hebrew.month);
    text += ' ';
    // 5786 is written as 786, without its thousands.
    text += hebrew_number(static_cast<std::uint16_t>(hebrew.year % 1000));
    return text;
}

std::string hebrew_date_text(date::local_days local_date, const date::time_zone* zone) {
    return hebrew_date_text(hebrew_date_for_local_date(local_date, zone));
}

}  // namespace korvane::data
