#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "config/config.h"

namespace korvane::schedule {

// One tefillah of the day: its local time of day and its service.
struct ServiceTime {
    std::chrono::nanoseconds time{};
    config::ServiceKind kind = config::ServiceKind::shacharis;
    bool operator==(const ServiceTime&) const = default;
};

// The day's sunrise and sunset as local date-times (each instant plus its own zone offset).
struct LocalSunTimes {
    date::local_seconds sunrise;
    date::local_seconds sunset;
};

// The fixed times of the configuration and the times of its enabled rules for that local date,
// without repeats of the same time and service, sorted by time (equal times keep their order).
// Rules need the sun: without it only the fixed times are given. Texts that do not parse are
// skipped: validation reports them.
std::vector<ServiceTime> build_service_times(const config::AppConfig& config, date::year_month_day local_date,
                                             const std::optional<LocalSunTimes>& sun);

// "שחרית", "מנחה חול", "מעריב חול" or their English names.
std::string_view service_label(config::ServiceKind kind, config::DisplayLanguage language);

}  // namespace korvane::schedule
