#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <date/date.h>

#include "config/config.h"
#include "core/result.h"
#include "data/display_data.h"
#include "data/zone.h"
#include "schedule/service_times.h"

namespace korvane::data {

// A sun time: its UTC instant and the board zone's offset in force at that instant.
struct SunInstant {
    date::sys_seconds utc;
    std::chrono::seconds offset{};
    date::local_seconds local() const { return date::local_seconds{utc.time_since_epoch() + offset}; }
};

struct SunTimes {
    SunInstant sunrise;
    SunInstant sunset;
    schedule::LocalSunTimes local() const { return {sunrise.local(), sunset.local()}; }
};

// Sunrise and sunset of the local date at the configured place, or the error text shown in the
// ticker ("invalid coordinates (…)", "sunrise is unavailable for …").
Result<SunTimes> sun_times(const config::LocationConfig& location, date::year_month_day local_date, const Zone& zone);

// The ten zmanim rows in their fixed order.
std::vector<TimeLabel> zmanim_rows(const SunTimes& sun, const config::ZmanimConfig& zmanim,
                                   config::DisplayLanguage language);

// Whole seconds left until the latest time for the morning Shema, while the alert is on and
// they lie within the lead.
std::optional<std::int64_t> shema_countdown(const SunTimes& sun, const config::AlertsConfig& alerts, Moment now);

}  // namespace korvane::data
