/*
 * Works out sunrise and sunset for a place and date, and derives the zmanim rows and the Shema
 * countdown from them. sun_times comes first: it checks the coordinates, picks the solar day and
 * gives both instants with their zone offsets, or an error text. zmanim_rows and shema_countdown
 * then work on that result, measuring fractions of the span from sunrise to sunset through
 * day_length and day_part. The rows are local times of day, whereas the countdown compares UTC
 * instants and needs no offset.
 */
#include "data/zmanim.h"

#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "core/number.h"
#include "platform/sun.h"

namespace korvane::data {

namespace {

using std::chrono::seconds;

enum class Base { sunrise, sunset };

// A row's instant: base + nearest(day × factor) seconds + sign × configured minutes.
struct ZmanRow {
    std::string_view hebrew;
    std::string_view english;
    Base base;
    double day_factor;
    // Points to the setting that holds the row's minutes; null for a row that takes none.
    std::int64_t config::ZmanimConfig::*minutes;
    int minutes_sign;
};

// The rows are shown in this order. Factors are twelfths of the day from sunrise: 0.25 is 3/12,
// 0.541666 is 6.5/12, 0.791666 is 9.5/12 and 0.895833 is 10.75/12.
constexpr std::array<ZmanRow, 10> rows = {{
    {"עלות השחר", "Alos Hashachar", Base::sunrise, 0.0, &config::ZmanimConfig::alos_minutes_before_sunrise, -1},
    {"הנחת תפילין", "Tefillin", Base::sunrise, 0.0, &config::ZmanimConfig::tefillin_minutes_before_sunrise, -1},
    {"זריחת החמה", "Sunrise", Base::sunrise, 0.0, nullptr, 0},
    {"סזק\"ש אדמו\"ר הזקן", "Latest Shema (A.Z.)", Base::sunrise, 0.25, nullptr, 0},
    {"חצות היום", "Chatzos", Base::sunrise, 0.5, nullptr, 0},
    {"מנחה גדולה", "Mincha Gedola", Base::sunrise, 0.5416666666666666, nullptr, 0},
    {"מנחה קטנה", "Mincha Ketana", Base::sunrise, 0.7916666666666666, nullptr, 0},
    {"פלג המנחה", "Plag HaMincha", Base::sunrise, 0.8958333333333334, nullptr, 0},
    {"שקיעת החמה", "Sunset", Base::sunset, 0.0, nullptr, 0},
    {"צאת הכוכבים", "Tzeis", Base::sunset, 0.0, &config::ZmanimConfig::tzeis_minutes_after_sunset, 1},
}};

constexpr std::int64_t seconds_per_day = 86400;

// The % operator keeps the sign of the dividend, so a negative remainder is lifted into 0 to
// modulus - 1: -60 modulo 86400 gives 86340, which is 23:59. The modulus must be positive.
std::int64_t floor_mod(std::int64_t value, std::int64_t modulus) {
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

std::string coordinate_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return shortest(value, std::chars_format::fixed);
}

// A sunset before the sunrise counts as a day of zero length, so a fraction of the day cannot land
// before sunrise.
seconds day_length(const SunTimes& sun) {
    const auto day = sun.sunset.utc - sun.sunrise.utc;
    return day < seconds{0} ? seconds{0} : day;
}

// Rounds to the nearest second, halves away from zero: a quarter of 43202 s is 10800.5 and becomes
// 10801.
seconds day_part(seconds day, double factor) {
    return seconds{std::llround(static_cast<double>(day.count()) * factor)};
}

}  // namespace

Result<SunTimes> sun_times(const config::LocationConfig& location, date::year_month_day local_date, const Zone& zone) {
    const double lat = location.latitude;
    const double lon = location.longitude;
    if (!config::bounds_of(&config::LocationConfig::latitude).holds(lat) ||
        !config::bounds_of(&config::LocationConfig::longitude).holds(lon)) {
        return fail(fmt::format("invalid coordinates ({}, {})", coordinate_text(lat), coordinate_text(lon)));
    }
    const auto date_text = [&] { return date::format("%F", date::sys_days{local_date}); };
    // The calculator counts days by the sun's own time at the longitude; a zone a whole day
    // away from it (Kiritimati: UTC+14 at 157° W) gives the same day another date, so ask for
    // the day whose sunrise falls on the local date.
    const auto offset = zone.offset_at(date::sys_seconds{date::sys_days{local_date}} + std::chrono::hours{12});
    // Zone offset less solar offset, at 15 degrees to the hour. Kiritimati gives 14 + 157/15 =
    // 24.5 hours, which rounds to one day, so the day before is asked for; an ordinary zone an
    // hour or two off rounds to zero and keeps its date.
    const double hours_apart = static_cast<double>(offset.count()) / 3600.0 - lon / 15.0;
    const auto solar_date = date::year_month_day{date::sys_days{local_date} -
                                                 date::days{static_cast<int>(std::lround(hours_apart / 24.0))}};
    platform::SolarDay day(solar_date, lat, lon);
    day.set_height(location.elevation_meters);
    const auto sunrise = day.morning(platform::sunrise_altitude_radians);
    // Near the poles the sun may not cross the sunrise altitude on a given date, so a missing time
    // is an ordinary result and is reported with the local date, not the solar one.
    if (!sunrise) return fail(fmt::format("sunrise is unavailable for {} at this location", date_text()));
    const auto sunset = day.evening(platform::sunrise_altitude_radians);
    if (!sunset) return fail(fmt::format("sunset is unavailable for {} at this location", date_text()));
    // The offset is looked up separately for sunrise and sunset, since the zone may change its
    // clocks between them.
    return SunTimes{{*sunrise, zone.offset_at(*sunrise)}, {*sunset, zone.offset_at(*sunset)}};
}

std::vector<TimeLabel> zmanim_rows(const SunTimes& sun, const config::ZmanimConfig& zmanim,
                                   config::DisplayLanguage language) {
    const seconds day = day_length(sun);
    std::vector<TimeLabel> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        const SunInstant& base = row.base == Base::sunrise ? sun.sunrise : sun.sunset;
        // Adding the offset to the UTC count gives local seconds, so the remainder modulo a day is
        // the local time of day.
        std::int64_t s = (base.utc.time_since_epoch() + base.offset + day_part(day, row.day_factor)).count();
        // Only the time of day is kept, so the configured minutes count modulo a day: the same
        // result, and no configured value can overflow.
        if (row.minutes != nullptr) s += row.minutes_sign * floor_mod(zmanim.*row.minutes, 1440) * 60;
        // Wraps past midnight in either direction: 23:50 plus 30 minutes becomes 00:20. The date
        // is dropped, so such a row still carries a plain time of day.
        const TimeOfDay time = seconds{floor_mod(s, seconds_per_day)};
        out.push_back({time_text_hm(time),
                       std::string(language == config::DisplayLanguage::english ? row.english : row.hebrew), time,
                       false});
    }
    return out;
}

std::optional<std::int64_t> shema_countdown(const SunTimes& sun, const config::AlertsConfig& alerts, Moment now) {
    if (!alerts.sof_zman_ksh_enabled) return std::nullopt;
    // The same quarter of the day as the Shema row of the table; the two must change together or
    // the countdown will disagree with the row.
    const auto latest = sun.sunrise.utc + day_part(day_length(sun), 0.25);
    // The cast drops fractions toward zero, so 0 is given from just under a second before the time
    // until just under a second after it.
    const auto left = std::chrono::duration_cast<seconds>(latest - now).count();
    // Negative values are ruled out before the cast, which would turn them into huge numbers. The
    // lead itself is included: with a lead of 600, 600 seconds left are shown and 601 are not.
    if (left < 0 || static_cast<std::uint64_t>(left) > alerts.sof_zman_ksh_lead_seconds) return std::nullopt;
    return left;
}

}  // namespace korvane::data
