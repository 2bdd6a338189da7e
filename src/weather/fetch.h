#pragma once

// One blocking fetch of the forecast line from the weather service. Runs on a worker thread.

#include <cstdint>
#include <string>

#include "config/defaults.h"
#include "core/result.h"
#include "weather/forecast.h"

namespace korvane::weather {

struct WeatherRequest {
    ForecastZone zone;
    std::string user_agent;
    std::uint64_t max_periods = 14;
    double latitude = 0.0;
    double longitude = 0.0;
    // Scheme and host of the service; tests point it at a fake on 127.0.0.1.
    std::string api_origin{config::weather_api_origin};
    // Empty: the system's trust store. Only tests set their own certificate authority.
    std::string ca_bundle_path;
    bool operator==(const WeatherRequest&) const = default;
};

// The points URL of a location: the origin, "/points/" and both coordinates with four decimals.
std::string points_url(std::string_view api_origin, double latitude, double longitude);

// Asks for the points, forecast and hourly documents in turn and builds the ticker line. Each
// failure is one error text: "NWS request failed for URL: ...", "NWS 503 for URL: body" or
// "NWS JSON decode failed for URL: ..."; no partial line is made.
Result<std::string> fetch_nws_ticker(const WeatherRequest& request);

}  // namespace korvane::weather
