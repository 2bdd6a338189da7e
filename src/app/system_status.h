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

namespace korvane::app {

struct SystemStatusInputs {
    const config::AppConfig* config = nullptr;
    const data::DisplayData* data = nullptr;
    weather::WeatherStatusReport weather;
    std::int32_t test_day_offset = 0;
    std::optional<data::TimeOfDay> test_time_override;
    date::year_month_day today_utc{};
    // Why the last write of the configuration's last-known-good copy failed, while it has.
    std::optional<std::string> copy_failure;
};

// Draws the window while `open` is true (its close button clears it); true when the refresh
// button was pressed in this frame.
bool show_system_status_window(bool& open, const SystemStatusInputs& inputs);

}  // namespace korvane::app
