#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace korvane::fakes {

// The three documents a forecast needs, in the order they are asked for.
enum class WeatherDocument { points, forecast, hourly };

enum class WeatherFault {
    none,
    not_found,         // 404 with the service's problem document
    server_error,      // 500 with the service's problem document
    unavailable_html,  // 503 with a long HTML page, as the service's edge answers
    malformed_json,    // 200 with the document cut off half-way
    missing_fields,    // 200 without points' forecastHourly, forecast's updateTime, hourly's periods
    slow,              // answers only after slow_gate() is released
    redirect_to_ftp,   // 302 to an ftp:// address on 127.0.0.1
};

// A stand-in for the weather service's public API in its real answer shapes: "/points/LAT,LON"
// names the forecast and hourly URLs on this same server; every document can be replaced or
// given a fault, also while the service runs.
class FakeWeatherService {
public:
    FakeWeatherService();  // plain HTTP
    explicit FakeWeatherService(const TestCertificate& certificate);
    // The handlers read the documents below, which go before the server would.
    ~FakeWeatherService() { server_.stop(); }
    FakeWeatherService(const FakeWeatherService&) = delete;
    FakeWeatherService& operator=(const FakeWeatherService&) = delete;

    // The API origin to use in place of the real one, e.g. "http://127.0.0.1:40123".
    std::string origin() const { return server_.base_url(); }
    std::string forecast_url() const;
    std::string hourly_url() const;

    void set_fault(WeatherDocument document, WeatherFault fault);
    // Replaces a document's answer (a 200 application/geo+json body).
    void set_document(WeatherDocument document, nlohmann::ordered_json body);
    nlohmann::ordered_json document(WeatherDocument document) const;

    // The default documents; the forecast line they make at max_periods 3 in America/New_York is
    // "Weather updated: Dec 14, 2026, 6:05 AM EST | ☁ 45°F Partly Cloudy | ☁ Tonight: Cloudy, with
    // a low around 38. | ☀ Monday: Sunny, with a high near 52. | ☀ Monday Night 35°F: Clear".
    static nlohmann::ordered_json default_points(const std::string& origin, const std::string& coordinates);
    static nlohmann::ordered_json default_forecast();
    static nlohmann::ordered_json default_hourly();

    Gate& slow_gate() { return slow_gate_; }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    FakeServer& server() { return server_; }

private:
    void install();
    void answer(WeatherDocument document, const std::string& coordinates, httplib::Response& res);

    FakeServer server_;
    Gate& slow_gate_;
    mutable std::mutex mutex_;
    std::map<WeatherDocument, WeatherFault> faults_;
    std::map<WeatherDocument, nlohmann::ordered_json> documents_;
};

}  // namespace korvane::fakes
