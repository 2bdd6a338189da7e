#include "platform/sun.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace korvane::platform {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double radians(double degrees) {
    return degrees * pi / 180.0;
}
constexpr double degrees(double rad) {
    return rad * 180.0 / pi;
}

// Julian day of 1970-01-01 00:00 UTC.
constexpr double unix_epoch_julian_day = 2440587.5;
// Julian day of J2000.0 (2000-01-01 12:00 TT) and days per Julian century.
constexpr double j2000 = 2451545.0;
constexpr double days_per_century = 36525.0;

struct SolarPosition {
    double declination = 0.0;       // radians
    double equation_of_time = 0.0;  // minutes, apparent minus mean solar time
};

// The sun's apparent declination and the equation of time at a Julian day. T spans about
// -80 to +80 centuries for civil years 1 to 9999; the series lose accuracy far from 2000 but
// stay smooth.
SolarPosition solar_position(double julian_day) {
    const double t = (julian_day - j2000) / days_per_century;
    const double mean_longitude = radians(std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0));
    const double mean_anomaly = radians(357.52911 + t * (35999.05029 - 0.0001537 * t));
    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double centre = std::sin(mean_anomaly) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                          std::sin(2 * mean_anomaly) * (0.019993 - 0.000101 * t) +
                          std::sin(3 * mean_anomaly) * 0.000289;  // degrees
    const double true_longitude = degrees(mean_longitude) + centre;
    const double node = radians(125.04 - 1934.136 * t);  // longitude of the Moon's ascending node
    const double apparent_longitude = radians(true_longitude - 0.00569 - 0.00478 * std::sin(node));
    const double mean_obliquity = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = radians(mean_obliquity + 0.00256 * std::cos(node));

    SolarPosition position;
    position.declination = std::asin(std::sin(obliquity) * std::sin(apparent_longitude));
    const double y = std::pow(std::tan(obliquity / 2.0), 2);
    const double e = eccentricity;
    const double l0 = mean_longitude;
    const double m = mean_anomaly;
    position.equation_of_time =
        4.0 * degrees(y * std::sin(2 * l0) - 2 * e * std::sin(m) + 4 * e * y * std::sin(m) * std::cos(2 * l0) -
                      0.5 * y * y * std::sin(4 * l0) - 1.25 * e * e * std::sin(2 * m));
    return position;
}

}  // namespace

std::optional<date::sys_seconds> SolarDay::morning(double altitude_radians) const {
    return crossing(altitude_radians, true);
}

std::optional<date::sys_seconds> SolarDay::evening(double altitude_radians) const {
    return crossing(altitude_radians, false);
}

std::optional<date::sys_seconds> SolarDay::crossing(double altitude_radians, bool is_morning) const {
    if (!date_.ok() || !std::isfinite(latitude_) || !std::isfinite(longitude_) || !std::isfinite(height_) ||
        !std::isfinite(altitude_radians) || std::abs(latitude_) > 90.0 || std::abs(longitude_) > 180.0)
        return std::nullopt;

    const double dip = radians(horizon_dip_arcminutes_per_sqrt_meter / 60.0 * std::sqrt(std::abs(height_)));
    const double altitude = altitude_radians - std::copysign(dip, height_);
    const double latitude = radians(latitude_);
    const date::sys_days day{date_};
    const double midnight_julian_day = static_cast<double>(day.time_since_epoch().count()) + unix_epoch_julian_day;

    // Minutes after 00:00 UTC of the date (about -720 to 2160 over all longitudes); start from
    // the mean local noon and refine, taking the declination and the equation of time at the
    // moment itself rather than at noon. That matters at high latitudes near the equinoxes,
    // where noon values move the times by up to two minutes at 64 degrees; it settles in three
    // or four passes.
    double minutes = 720.0 - 4.0 * longitude_;
    for (int pass = 0; pass < 5; ++pass) {
        const SolarPosition sun = solar_position(midnight_julian_day + minutes / 1440.0);
        const double cos_hour_angle = (std::sin(altitude) - std::sin(latitude) * std::sin(sun.declination)) /
                                      (std::cos(latitude) * std::cos(sun.declination));
        if (!(cos_hour_angle >= -1.0 && cos_hour_angle <= 1.0)) return std::nullopt;  // polar day or night
        const double hour_angle = degrees(std::acos(cos_hour_angle));
        // The earth turns 360 degrees in 1440 minutes: 4 minutes per degree.
        const double next = 720.0 - 4.0 * (longitude_ + (is_morning ? hour_angle : -hour_angle)) - sun.equation_of_time;
        const bool settled = std::abs(next - minutes) < 1e-4;
        minutes = next;
        if (settled) break;
    }
    const auto seconds = static_cast<long long>(std::floor(minutes * 60.0));
    return date::sys_seconds{day} + std::chrono::seconds{seconds};
}

}  // namespace korvane::platform
