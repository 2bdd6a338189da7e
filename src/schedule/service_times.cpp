/*
 * Works out one day's service times from the configuration: fixed clock times as written, and
 * rules that start from a sun time, add an offset in minutes and round the result.
 * build_service_times collects both kinds, drops repeats and sorts what is left; rule_time does
 * one rule, and without sun times the rules are passed over. Times are kept as seconds since local
 * midnight.
 */
#include "schedule/service_times.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "config/clock_time.h"

namespace korvane::schedule {

namespace {

using std::chrono::seconds;

constexpr std::int64_t seconds_per_day = 86400;

struct LabelRow {
    config::ServiceKind kind;
    std::string_view hebrew;
    std::string_view english;
};

constexpr std::array<LabelRow, 3> labels = {{
    {config::ServiceKind::shacharis, "שחרית", "Shacharis"},
    {config::ServiceKind::mincha, "מנחה חול", "Mincha"},
    {config::ServiceKind::maariv, "מעריב חול", "Maariv"},
}};

std::int64_t floor_mod(std::int64_t value, std::int64_t modulus) {
    // The sign of % follows the dividend, so -30 % 1440 is -30; adding the modulus gives 1410.
    // `modulus` must be positive.
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// Only the time of day of a shifted time is kept, so a minute count can be taken modulo a day
// first: the result is the same, and no configured value, however large, can overflow.
seconds minutes_within_day(std::int64_t minutes) {
    return seconds{floor_mod(minutes, 1440) * 60};
}

bool applies_on(const config::ServiceRule& rule, date::weekday weekday) {
    if (rule.days.empty()) return true;
    // Relies on ScheduleDay counting like c_encoding(), with Sunday as 0 and Saturday as 6.
    return std::ranges::any_of(
        rule.days, [&](config::ScheduleDay day) { return static_cast<unsigned>(day) == weekday.c_encoding(); });
}

date::local_seconds anchor_instant(const config::ServiceRule& rule, const LocalSunTimes& sun, std::int64_t day,
                                   const config::AppConfig& config) {
    using config::ScheduleAnchor;
    switch (rule.anchor) {
        case ScheduleAnchor::sunrise: return sun.sunrise;
        case ScheduleAnchor::chatzos: return sun.sunrise + seconds{day / 2};
        case ScheduleAnchor::mincha_gedolah:
            // `day` is the daylight in seconds. With sunrise at 06:00 and 43200 s of it, this adds
            // 23400 s and gives 12:30, half a twelfth of the day past the midpoint.
            return sun.sunrise + seconds{std::llround(static_cast<double>(day) * 13.0 / 24.0)};
        case ScheduleAnchor::sunset: return sun.sunset;
        case ScheduleAnchor::tzeis: return sun.sunset + minutes_within_day(config.zmanim.tzeis_minutes_after_sunset);
    }
    return sun.sunset;
}

std::int64_t rounded(std::int64_t s, config::ScheduleRounding rounding, std::uint32_t rounding_minutes) {
    using config::ScheduleRounding;
    // A step of 0 counts as one minute, which keeps the divisions below from dividing by zero, and
    // one above 60 counts as an hour.
    const std::int64_t step = std::clamp<std::int64_t>(rounding_minutes, 1, 60) * 60;
    std::int64_t q = 0;
    switch (rounding) {
        case ScheduleRounding::none: return s;
        // At a 5-minute step 18:02:30 is 64950 s, and (64950 + 150) / 300 is 217, or 18:05: a half
        // goes up.
        case ScheduleRounding::nearest: q = (s + step / 2) / step; break;
        case ScheduleRounding::up: q = s / step + (s % step != 0 ? 1 : 0); break;
        case ScheduleRounding::down: q = s / step; break;
    }
    // Rounding up can reach the end of the day: 23:58 at a 5-minute step gives 86400, which
    // becomes 0, midnight.
    return (q * step) % seconds_per_day;
}

std::optional<ServiceTime> rule_time(const config::ServiceRule& rule, const config::AppConfig& config,
                                     date::weekday weekday, const LocalSunTimes& sun) {
    if (!rule.enabled || !applies_on(rule, weekday)) return std::nullopt;
    const std::int64_t day = (sun.sunset - sun.sunrise).count();
    // Without a sunset after the sunrise there is no daylight to divide, so the rule gives no
    // time.
    if (day < 1) return std::nullopt;
    const auto shifted = anchor_instant(rule, sun, day, config) + minutes_within_day(rule.offset_minutes);
    const std::int64_t s = floor_mod(shifted.time_since_epoch().count(), seconds_per_day);
    return ServiceTime{seconds{rounded(s, rule.rounding, rule.rounding_minutes)}, rule.service};
}

}  // namespace

std::vector<ServiceTime> build_service_times(const config::AppConfig& config, date::year_month_day local_date,
                                             const std::optional<LocalSunTimes>& sun) {
    std::vector<ServiceTime> times;
    const auto add_fixed = [&](const std::vector<std::string>& texts, config::ServiceKind kind) {
        for (const auto& text : texts) {
            if (auto time = config::parse_clock_time(text)) times.push_back({time->since_midnight(), kind});
        }
    };
    add_fixed(config.services.shacharis, config::ServiceKind::shacharis);
    add_fixed(config.services.mincha, config::ServiceKind::mincha);
    add_fixed(config.services.maariv, config::ServiceKind::maariv);

    if (sun) {
        const date::weekday weekday{date::sys_days{local_date}};
        for (const auto& rule : config.services.rules) {
            if (auto time = rule_time(rule, config, weekday, *sun)) times.push_back(*time);
        }
    }

    std::vector<ServiceTime> unique;
    unique.reserve(times.size());
    for (const auto& entry : times) {
        if (std::ranges::find(unique, entry) == unique.end()) unique.push_back(entry);
    }
    // Stable, so services at the same time keep the order they were added in: fixed times before
    // rules.
    std::ranges::stable_sort(unique, {}, &ServiceTime::time);
    return unique;
}

std::string_view service_label(config::ServiceKind kind, config::DisplayLanguage language) {
    for (const auto& row : labels) {
        // Any language but English gets the Hebrew label.
        if (row.kind == kind) return language == config::DisplayLanguage::english ? row.english : row.hebrew;
    }
    return {};
}

}  // namespace korvane::schedule
