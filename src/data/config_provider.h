#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/display_data.h"
#include "data/zone.h"

namespace korvane::data {

// The real data of the board, computed from the configuration for each displayed second.
class ConfigProvider final : public DataProvider {
public:
    // Logs the configuration's problems and is built all the same; never fails.
    explicit ConfigProvider(config::AppConfig config, std::optional<std::filesystem::path> config_path = std::nullopt);

    DisplayData get(Moment now, std::string ticker_text) override;

    const Zone& zone() const { return time_zone_; }
    const std::optional<std::filesystem::path>& config_dir() const { return config_dir_; }

private:
    config::AppConfig config_;
    std::optional<std::filesystem::path> config_dir_;
    // The per-day file caches and the weather state join here with their steps.
    // The configured zone, or the system's local zone when none is configured or the name is
    // no zone; looked up once here, never per call.
    Zone time_zone_;
};

// The ticker line: the status messages first, joined with " | ", then the ticker text; a ticker
// text that is blank is left out when there are messages.
std::string compose_ticker_line(std::string ticker_text, const std::vector<std::string>& messages);

}  // namespace korvane::data
