#pragma once

// Sunrise and sunset: the moments of a civil day at which the sun's centre stands at a given
// altitude, by the NOAA solar position equations (Meeus' low-precision solar coordinates).

#include <optional>

#include <date/date.h>

namespace korvane::platform {

// 50 arc-minutes below the horizon, in radians: 34' of refraction at the horizon plus the sun's
// mean semi-diameter of 16', the altitude of the centre when the upper limb touches the horizon.
inline constexpr double sunrise_altitude_radians = -0.01454441043328608;

// Arc-minutes by which the horizon of an observer h metres up lies lower, times sqrt(h): the dip
// sqrt(2h / R) of the geometric horizon is 1.93' * sqrt(h) for the Earth's mean radius R; this
// board's established factor is 2.076'.
inline constexpr double horizon_dip_arcminutes_per_sqrt_meter = 2.076;

// One civil day at one place. The day is the local solar day around noon at that longitude, so
// a place far west of Greenwich gets its sunset on the next UTC date.
class SolarDay {
public:
    SolarDay(date::year_month_day civil_date, double latitude_degrees, double longitude_degrees)
        : date_(civil_date), latitude_(latitude_degrees), longitude_(longitude_degrees) {}

    // Metres above the surrounding land; a raised observer sees the sun earlier in the morning
    // and later in the evening. A negative height moves the horizon up by the same amount.
    void set_height(double meters) { height_ = meters; }

    // The moment, in whole UTC seconds (the fraction dropped), at which the sun's centre rises
    // or sets through `altitude_radians` (negative below the horizon) measured from this
    // observer's horizon. Nothing when it does not reach that altitude that day (polar day or
    // night) or for a position that is not a number.
    std::optional<date::sys_seconds> morning(double altitude_radians) const;
    std::optional<date::sys_seconds> evening(double altitude_radians) const;

private:
    std::optional<date::sys_seconds> crossing(double altitude_radians, bool morning) const;

    date::year_month_day date_;
    double latitude_;
    double longitude_;
    double height_ = 0.0;
};

}  // namespace korvane::platform
