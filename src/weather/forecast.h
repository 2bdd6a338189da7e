#pragma once

// The weather service's three answers and the one ticker line made from them. Pure: no network.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/tz.h>

#include "core/result.h"
#include "platform/zone_rules.h"

namespace korvane::weather {

struct NwsPointsProperties {
    std::string forecast;         // absolute URL of the period forecast
    std::string forecast_hourly;  // absolute URL of the hourly forecast
    bool operator==(const NwsPointsProperties&) const = default;
};

struct NwsPoints {
    NwsPointsProperties properties;
    bool operator==(const NwsPoints&) const = default;
};

struct NwsForecastPeriod {
    std::string name;
    std::string short_forecast;
    std::int64_t temperature = 0;
    std::string temperature_unit;
    std::string detailed_forecast;
    bool operator==(const NwsForecastPeriod&) const = default;
};

struct NwsForecastProperties {
    std::vector<NwsForecastPeriod> periods;
    std::string update_time;  // RFC 3339, as received
    bool operator==(const NwsForecastProperties&) const = default;
};

struct NwsForecast {
    NwsForecastProperties properties;
    bool operator==(const NwsForecast&) const = default;
};

struct NwsHourlyPeriod {
    std::int64_t temperature = 0;
    std::string temperature_unit;
    std::string short_forecast;
    bool operator==(const NwsHourlyPeriod&) const = default;
};

struct NwsHourlyProperties {
    std::vector<NwsHourlyPeriod> periods;
    bool operator==(const NwsHourlyProperties&) const = default;
};

struct NwsHourlyForecast {
    NwsHourlyProperties properties;
    bool operator==(const NwsHourlyForecast&) const = default;
};

// Decoding an answer body. Keys not listed in the records are ignored; every listed key is
// required. The message names the record that failed ("struct NwsForecastPeriod ...").
Result<NwsPoints> decode_points(std::string_view body);
Result<NwsForecast> decode_forecast(std::string_view body);
Result<NwsHourlyForecast> decode_hourly(std::string_view body);

// The zone the update time is written in. A configured IANA zone is written with its
// abbreviation ("EST"); the system's local zone with its numeric offset ("-05:00").
struct ForecastZone {
    platform::ZoneRules zone;  // the board's own rules; the default is UTC
    bool numeric_offset = false;
    bool operator==(const ForecastZone&) const = default;
};

// The weather symbol of a forecast text: the first row of the symbol table with a word in it.
std::string_view icon_for_forecast(std::string_view text);
// Every symbol `icon_for_forecast` gives, the fallback for a text without a known word last.
std::vector<std::string_view> forecast_symbols();

// An RFC 3339 date-time ("2026-12-14T11:05:00+00:00", fractions and "Z" allowed); none when it
// is not one.
std::optional<std::chrono::sys_seconds> parse_rfc3339(std::string_view text);

// "Dec 14, 2026, 6:05 AM EST", or "Unknown" when the text is no RFC 3339 date-time.
std::string update_time_text(std::string_view update_time, const ForecastZone& zone);

// The ticker line: update time, the current hour, then the periods up to `max_periods`
// (taken as 2 to 40), joined with " | ".
std::string forecast_line(const NwsForecast& forecast, const NwsHourlyForecast& hourly, std::uint64_t max_periods,
                          const ForecastZone& zone);

// Outside text made safe to put in a message: invalid UTF-8 replaced by U+FFFD, white space
// trimmed, and cut at a character boundary to at most `max_bytes` followed by "…".
std::string excerpt(std::string_view text, std::size_t max_bytes);

// A ticker line longer than this (a service answer gone wrong) is cut, before it is shown or
// cached: laying out megabytes each time the text changes would hold the board's frames.
inline constexpr std::size_t max_forecast_line_bytes = 8192;

}  // namespace korvane::weather
