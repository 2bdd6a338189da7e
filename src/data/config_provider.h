#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/daily_texts.h"
#include "data/display_data.h"
#include "data/zone.h"
#include "weather/refresh.h"

namespace korvane::data {

// The real data of the board, computed from the configuration for each displayed second.
class ConfigProvider final : public DataProvider {
public:
    // Logs the configuration's problems and is built all the same; never fails.
    // `weather_api_origin` is the weather service's scheme and host; tests name a fake.
    // `day_file_jobs` reads the day files (on a worker for the board); without it they are read
    // inside `get`.
    explicit ConfigProvider(config::AppConfig config, std::optional<std::filesystem::path> config_path = std::nullopt,
                            std::string weather_api_origin = std::string(config::weather_api_origin),
                            DayFileJobs day_file_jobs = {});

    DisplayData get(Moment now, std::string ticker_text) override;
    bool poll() override { return day_content_.poll(); }

    const Zone& zone() const { return time_zone_; }
    const std::optional<std::filesystem::path>& config_dir() const { return config_dir_; }
    // The day's override, Hayom Yom and history files; `status_text()` is the status line's input.
    const DayContent& day_content() const { return day_content_; }
    // The forecast's state for the System Status window: its last line and what it is doing.
    const weather::WeatherState& weather() const { return *weather_; }

private:
    config::AppConfig config_;
    std::optional<std::filesystem::path> config_dir_;
    // The per-day file caches and the weather state join here with their steps.
    // The configured zone, or the system's local zone when none is configured or the name is
    // no zone; looked up once here, never per call.
    Zone time_zone_;
    DayContent day_content_;
    // The last good forecast line, its cache file and the fetch in flight; always present.
    std::optional<weather::WeatherState> weather_;
};

// The ticker line: the status messages first, joined with " | ", then the ticker text; a ticker
// text that is blank is left out when there are messages.
std::string compose_ticker_line(std::string ticker_text, const std::vector<std::string>& messages);

}  // namespace korvane::data
