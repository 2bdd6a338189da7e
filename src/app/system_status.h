#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <date/date.h>

#include "config/app_config.h"
#include "data/display_data.h"
#include "weather/refresh.h"

namespace korvane::app {

struct HealthRow {
    std::string name;
    bool ok = false;
    std::string detail;
    bool operator==(const HealthRow&) const = default;
};

// The System Status window's eight rows, from what the frame already has. `weather` is the
// forecast's own state; `today_utc` stands in when the displayed date does not read back.
std::vector<HealthRow> system_status_rows(const config::AppConfig& config, const data::DisplayData& data,
                                          const weather::WeatherStatusReport& weather, date::year_month_day today_utc);

// "+2" / "-1" days of the test clock as its amber label, or nothing at offset 0.
std::optional<std::string> test_offset_label(std::int32_t offset_days);

// "New York | America/New_York", or "system timezone" in place of an unset zone.
std::string location_label(const config::AppConfig& config);

}  // namespace korvane::app
