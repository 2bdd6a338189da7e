/*
 * Produces the board's Shabbos lines: a clock time derived from sunset on Friday or Saturday, and
 * the Pirkei Avot chapters for the reading Saturday. The chapter line is worked out afresh on each
 * call: the summer's reading Saturdays are listed, the wanted one is looked up, and its position
 * and the length of the list alone decide the chapters. No state is kept, and a missing sunset or
 * a date outside the season gives empty text.
 */
#include "data/shabbos_times.h"

#include <vector>

#include <fmt/format.h>

#include "data/calendar_lines.h"
#include "data/display_data.h"
#include "data/hebrew_dates.h"
#include "platform/hebrew_calendar.h"

namespace korvane::data {

namespace {

using platform::HebrewMonth;

// Local time of day of sunset moved by `minutes`; nothing when the offset does not fit in seconds
// (only an unvalidated configuration gets there, and the board must keep running).
std::optional<std::string> shifted_clock_text(date::local_seconds sunset, std::int64_t minutes) {
    std::int64_t offset = 0, at = 0;
    if (__builtin_mul_overflow(minutes, 60, &offset)) return std::nullopt;
    if (__builtin_add_overflow(sunset.time_since_epoch().count(), offset, &at)) return std::nullopt;
    constexpr std::int64_t day = 86400;
    // The epoch starts at midnight, so the remainder is the time of day. Adding a day before the
    // second remainder handles negative values: 00:10 less 18 minutes is -480 seconds, which
    // becomes 85920, or 23:52.
    return time_text_hm(std::chrono::seconds{((at % day) + day) % day});
}

bool is_summer_month(HebrewMonth m) {
    switch (m) {
        case HebrewMonth::nissan:
        case HebrewMonth::iyar:
        case HebrewMonth::sivan:
        case HebrewMonth::tammuz:
        case HebrewMonth::av:
        case HebrewMonth::elul: return true;
        default: return false;
    }
}

// Nissan 22 to Tishrei 1 is 156 days, so a date within one summer stays below this bound.
constexpr date::days search_limit{190};

// Chapters (first, count) read on Saturday i of n reading Saturdays. The last n mod 6 Saturdays
// share out the final cycle, the later ones taking one chapter more.
std::pair<unsigned, unsigned> chapters_for(std::size_t i, std::size_t n) {
    // Needs i < n. With n = 22, r is 4 and Saturdays 0 to 17 read one chapter each in three
    // cycles. For the last four, base is 1, extra 2 and shorter 2, so they read 1, 2, 3-4 and 5-6.
    // With r = 1 the last Saturday reads all six.
    const std::size_t r = n % 6;
    if (r == 0 || i < n - r) return {static_cast<unsigned>(i % 6) + 1, 1};
    const std::size_t j = i - (n - r);
    const std::size_t base = 6 / r;
    const std::size_t extra = 6 - r * base;
    const std::size_t shorter = r - extra;
    if (j < shorter) return {static_cast<unsigned>(1 + j * base), static_cast<unsigned>(base)};
    return {static_cast<unsigned>(1 + shorter * base + (j - shorter) * (base + 1)), static_cast<unsigned>(base + 1)};
}

std::string chapters_text(unsigned first, unsigned count, bool english) {
    std::vector<std::string> numbers;
    // The count must be at least 1, because the texts below read numbers[0].
    for (unsigned c = first; c < first + count; ++c) {
        numbers.push_back(english ? std::to_string(c) : hebrew_number(static_cast<std::uint16_t>(c)));
    }
    if (english) {
        if (count == 1) return "Pirkei Avot: Chapter " + numbers[0];
        if (count == 2) return "Pirkei Avot: Chapters " + numbers[0] + " and " + numbers[1];
        return "Pirkei Avot: Chapters " + fmt::format("{}", fmt::join(numbers, ", "));
    }
    if (count == 1) return "פרקי אבות: פרק " + numbers[0];
    if (count == 2) return "פרקי אבות: פרקים " + numbers[0] + " ו" + numbers[1];
    return "פרקי אבות: פרקים " + fmt::format("{}", fmt::join(numbers, ", "));
}

}  // namespace

ShabbosTimes shabbos_times(date::year_month_day local_date, std::optional<date::local_seconds> local_sunset,
                           std::int64_t candle_lighting_minutes_before_sunset,
                           std::int64_t motzaei_shabbat_minutes_after_sunset, bool english) {
    ShabbosTimes out;
    if (!local_sunset) return out;
    const auto weekday = date::weekday{date::sys_days{local_date}};
    if (weekday == date::Friday) {
        std::int64_t before = 0;
        // Candle lighting is a negative shift, so 18 becomes -18; the check covers the one value
        // whose negation does not fit.
        if (__builtin_sub_overflow(std::int64_t{0}, candle_lighting_minutes_before_sunset, &before)) return out;
        if (auto time = shifted_clock_text(*local_sunset, before)) {
            out.candle_lighting_text = (english ? "Candle lighting: " : "הדלקת נרות: ") + *time;
        }
    } else if (weekday == date::Saturday) {
        if (auto time = shifted_clock_text(*local_sunset, motzaei_shabbat_minutes_after_sunset)) {
            out.motzaei_shabbat_text = (english ? "Shabbat ends: " : "מוצאי שבת: ") + *time;
        }
    }
    return out;
}

std::string pirkei_avot_text(date::year_month_day local_date, bool israel, bool english) {
    const auto reading = reading_day(date::sys_days{local_date});
    auto rh = platform::to_hebrew(date::year_month_day{reading});
    // The season is judged by the reading Saturday and not by today, so a weekday shows the line
    // of the Shabbos it leads to.
    if (!rh || !is_summer_month(rh->month)) return {};

    // Israel starts the Shabbos after its last day of Pesach, the diaspora a day later.
    auto start_date = platform::make_hebrew_date(rh->year, HebrewMonth::nissan, israel ? 22 : 23);
    auto start_civil = start_date ? platform::to_civil(*start_date) : std::nullopt;
    if (!start_civil) return {};
    const date::sys_days start{*start_civil};
    if (start > reading || reading - start > search_limit) return {};

    // The Hebrew year number changes at Tishrei, so the summer of 5786 starts in Nissan 5786 and
    // ends at Tishrei 1, 5787.
    auto new_year = platform::make_hebrew_date(static_cast<std::uint16_t>(rh->year + 1), HebrewMonth::tishrei, 1);
    auto end_civil = new_year ? platform::to_civil(*new_year) : std::nullopt;
    if (!end_civil) return {};
    const date::sys_days end{*end_civil};
    if (end <= reading || end - (reading + date::days{1}) >= search_limit) return {};

    const auto first_shabbos = reading_day(start);
    std::vector<date::sys_days> saturdays;
    for (auto day = first_shabbos; day < end; day += date::weeks{1}) {
        auto hd = platform::to_hebrew(date::year_month_day{day});
        // A Saturday on Shavuos is left out, and the second day counts only in the diaspora. Later
        // Saturdays move up one position, so the chapters continue without a gap, and the skipped
        // Saturday itself is not found below and gives empty text.
        if (hd && hd->month == HebrewMonth::sivan && (hd->day == 6 || (!israel && hd->day == 7))) continue;
        saturdays.push_back(day);
    }
    std::size_t position = 0;
    while (position < saturdays.size() && saturdays[position] != reading) ++position;
    if (position == saturdays.size()) return {};
    auto [first, count] = chapters_for(position, saturdays.size());
    return chapters_text(first, count, english);
}

}  // namespace korvane::data
