/*
 * Builds a small in-memory weather API for tests and serves it through a local HTTP server. Canned
 * JSON documents come from static builder functions, and the constructors register three routes
 * and start the server. Each request passes through one answering function, which copies the
 * document's fault and replacement under a mutex, falls back to the default body, then applies the
 * fault. The links inside the points document carry the server's own origin, so a client that
 * follows them stays on this server. Tests may change faults and documents between or during
 * requests.
 */
#include "fakes/fake_weather.h"

namespace korvane::fakes {

using nlohmann::ordered_json;

namespace {

// Shared by the routes, the URL getters and the links in the points document, so all three stay in
// step. The gridId, gridX and gridY values in default_points() repeat these numbers by hand and
// have to be changed along with it.
constexpr const char* grid_path = "/gridpoints/OKX/33,35";
constexpr const char* geo_json = "application/geo+json";
constexpr const char* problem_json = "application/problem+json";

// array() forces a JSON array. Its second element still becomes an object, because each of its
// entries is a two-element list that starts with a string.
ordered_json context() {
    return ordered_json::array({"https://geojson.org/geojson-ld/geojson-context.jsonld",
                                {{"@version", "1.1"},
                                 {"wx", "https://api.weather.gov/ontology#"},
                                 {"geo", "http://www.opengis.net/ont/geosparql#"},
                                 {"unit", "http://codes.wmo.int/common/unit/"},
                                 {"@vocab", "https://api.weather.gov/ontology#"}}});
}

// GeoJSON positions are longitude first, and the last position repeats the first because a polygon
// ring must be closed.
ordered_json grid_polygon() {
    return {
        {"type", "Polygon"},
        {"coordinates",
         {{{-74.0237, 40.7216}, {-74.0202, 40.6999}, {-73.9915, 40.7025}, {-73.9950, 40.7243}, {-74.0237, 40.7216}}}}};
}

// One row of the period tables below, filled by position. Several neighbouring fields share the
// type const char*, so swapping two of them here would still compile and silently mix up the
// values.
struct Period {
    const char* name;
    const char* start;
    const char* end;
    bool daytime;
    long temperature;
    int precipitation;
    const char* wind_speed;
    const char* wind_direction;
    // Only the tail of the icon address, such as "night/ovc?size=medium"; period_json() puts the
    // common prefix before it.
    const char* icon;
    const char* short_forecast;
    const char* detailed_forecast;
};

// Empty strings in a row are kept as empty JSON strings, so hourly periods still have "name" and
// "detailedForecast" keys. The temperature is a bare number with its unit in a separate key, while
// precipitation is an object with unitCode and value.
ordered_json period_json(int number, const Period& p) {
    return {{"number", number},
            {"name", p.name},
            {"startTime", p.start},
            {"endTime", p.end},
            {"isDaytime", p.daytime},
            {"temperature", p.temperature},
            {"temperatureUnit", "F"},
            {"temperatureTrend", nullptr},
            {"probabilityOfPrecipitation", {{"unitCode", "wmoUnit:percent"}, {"value", p.precipitation}}},
            {"windSpeed", p.wind_speed},
            {"windDirection", p.wind_direction},
            {"icon", std::string("https://api.weather.gov/icons/land/") + p.icon},
            {"shortForecast", p.short_forecast},
            {"detailedForecast", p.detailed_forecast}};
}

// The times are fixed so that tests don't depend on the clock. The updateTime of 11:05 UTC is 6:05
// AM at the -05:00 offset the periods use, which is the time in the expected line given in the
// header.
ordered_json forecast_properties(ordered_json periods) {
    return {{"units", "us"},
            {"forecastGenerator", "BaselineForecastGenerator"},
            {"generatedAt", "2026-12-14T11:32:41+00:00"},
            {"updateTime", "2026-12-14T11:05:00+00:00"},
            {"validTimes", "2026-12-14T05:00:00+00:00/P7DT20H"},
            {"elevation", {{"unitCode", "wmoUnit:m"}, {"value", 2.1336}}},
            {"periods", std::move(periods)}};
}

// The status is written into the body only; the caller must also set the same number on the
// response. The type is just the last part of the problem address, such as "InvalidPoint".
ordered_json problem(int status, const std::string& type, const std::string& title, const std::string& detail) {
    return {{"correlationId", "4c1d5e2f"},
            {"title", title},
            {"type", "https://api.weather.gov/problems/" + type},
            {"status", status},
            {"detail", detail},
            {"instance", "https://api.weather.gov/requests/4c1d5e2f"}};
}

}  // namespace

// The origin must have no trailing slash, since paths are appended directly. The coordinates are
// only echoed in the two id fields: a request for "51.5,-0.1" gets those in its ids, but the
// geometry, grid and city remain the New York ones.
ordered_json FakeWeatherService::default_points(const std::string& origin, const std::string& coordinates) {
    const std::string grid = origin + grid_path;
    return {{"@context", context()},
            {"id", origin + "/points/" + coordinates},
            {"type", "Feature"},
            {"geometry", {{"type", "Point"}, {"coordinates", {-74.006, 40.7128}}}},
            {"properties",
             {{"@id", origin + "/points/" + coordinates},
              {"@type", "wx:Point"},
              {"cwa", "OKX"},
              {"forecastOffice", origin + "/offices/OKX"},
              {"gridId", "OKX"},
              {"gridX", 33},
              {"gridY", 35},
              {"forecast", grid + "/forecast"},
              {"forecastHourly", grid + "/forecast/hourly"},
              {"forecastGridData", grid},
              {"observationStations", grid + "/stations"},
              {"relativeLocation",
               {{"type", "Feature"},
                {"geometry", {{"type", "Point"}, {"coordinates", {-74.0040, 40.7146}}}},
                {"properties",
                 {{"city", "New York"},
                  {"state", "NY"},
                  {"distance", {{"unitCode", "wmoUnit:m"}, {"value", 251.34}}},
                  {"bearing", {{"unitCode", "wmoUnit:degree_(angle)"}, {"value", 219}}}}}}},
              {"forecastZone", origin + "/zones/forecast/NYZ072"},
              {"county", origin + "/zones/county/NYC061"},
              {"fireWeatherZone", origin + "/zones/fire/NYZ212"},
              {"timeZone", "America/New_York"},
              {"radarStation", "KDIX"}}}};
}

ordered_json FakeWeatherService::default_forecast() {
    static const Period periods[] = {
        {"Tonight", "2026-12-14T18:00:00-05:00", "2026-12-15T06:00:00-05:00", false, 38, 10, "5 mph", "W",
         "night/ovc?size=medium", "Cloudy", "Cloudy, with a low around 38."},
        {"Monday", "2026-12-15T06:00:00-05:00", "2026-12-15T18:00:00-05:00", true, 52, 0, "5 to 10 mph", "NW",
         "day/skc?size=medium", "Sunny", "Sunny, with a high near 52."},
        {"Monday Night", "2026-12-15T18:00:00-05:00", "2026-12-16T06:00:00-05:00", false, 35, 0, "5 mph", "N",
         "night/skc?size=medium", "Clear", "Clear, with a low around 35. North wind around 5 mph."},
        {"Tuesday", "2026-12-16T06:00:00-05:00", "2026-12-16T18:00:00-05:00", true, 47, 40, "10 mph", "E",
         "day/rain_showers,40?size=medium", "Chance Rain Showers",
         "A chance of rain showers after 1pm. Mostly cloudy, with a high near 47. Chance of precipitation is 40%."},
        {"Tuesday Night", "2026-12-16T18:00:00-05:00", "2026-12-17T06:00:00-05:00", false, 31, 30, "10 mph", "NE",
         "night/snow,30?size=medium", "Slight Chance Snow Showers",
         "A slight chance of snow showers. Mostly cloudy, with a low around 31."},
        {"Wednesday", "2026-12-17T06:00:00-05:00", "2026-12-17T18:00:00-05:00", true, 40, 0, "10 to 15 mph", "NW",
         "day/wind_bkn?size=medium", "Partly Sunny and Breezy", "Partly sunny and breezy, with a high near 40."},
    };
    // The result is built afresh on every call, so a test can edit it and pass it to
    // set_document() without altering the defaults. Numbers start at 1 and follow the table's
    // order.
    ordered_json list = ordered_json::array();
    int number = 1;
    for (const auto& p : periods) list.push_back(period_json(number++, p));
    return {{"@context", context()},
            {"type", "Feature"},
            {"geometry", grid_polygon()},
            {"properties", forecast_properties(std::move(list))}};
}

// Uses the same period shape as the forecast, with two extra measurements per hour. The first
// period runs from 06:00 to 07:00 at -05:00 and so covers the update time of 06:05.
ordered_json FakeWeatherService::default_hourly() {
    static const Period periods[] = {
        {"", "2026-12-14T06:00:00-05:00", "2026-12-14T07:00:00-05:00", false, 45, 2, "5 mph", "W",
         "night/sct?size=small", "Partly Cloudy", ""},
        {"", "2026-12-14T07:00:00-05:00", "2026-12-14T08:00:00-05:00", true, 46, 2, "5 mph", "W", "day/sct?size=small",
         "Partly Sunny", ""},
        {"", "2026-12-14T08:00:00-05:00", "2026-12-14T09:00:00-05:00", true, 48, 3, "6 mph", "NW", "day/few?size=small",
         "Mostly Sunny", ""},
    };
    ordered_json list = ordered_json::array();
    int number = 1;
    for (const auto& p : periods) {
        auto period = period_json(number++, p);
        // Dew point is in Celsius although the temperature is in Fahrenheit: (29 - 32) * 5 / 9
        // gives -1.666..., so this is 29°F. ordered_json appends new keys after the existing ones.
        period["dewpoint"] = {{"unitCode", "wmoUnit:degC"}, {"value", -1.6666666666666667}};
        period["relativeHumidity"] = {{"unitCode", "wmoUnit:percent"}, {"value", 61}};
        list.push_back(std::move(period));
    }
    return {{"@context", context()},
            {"type", "Feature"},
            {"geometry", grid_polygon()},
            {"properties", forecast_properties(std::move(list))}};
}

// The gate belongs to server_, which is declared before slow_gate_ and so is constructed first;
// swapping the two members would call new_gate() on an unbuilt server. install() waits for the
// body because it starts the server, and handlers use the mutex and maps.
FakeWeatherService::FakeWeatherService() : slow_gate_(server_.new_gate()) {
    install();
}

FakeWeatherService::FakeWeatherService(const TestCertificate& certificate)
    : server_(certificate), slow_gate_(server_.new_gate()) {
    install();
}

// Equals the "forecast" link that default_points() writes when given origin().
std::string FakeWeatherService::forecast_url() const {
    return origin() + grid_path + "/forecast";
}
std::string FakeWeatherService::hourly_url() const {
    return origin() + grid_path + "/forecast/hourly";
}

// Replaces the document's earlier fault; WeatherFault::none restores the normal answer. A request
// that has already copied its fault in answer() is not affected.
void FakeWeatherService::set_fault(WeatherDocument document, WeatherFault fault) {
    std::lock_guard lock(mutex_);
    faults_[document] = fault;
}

void FakeWeatherService::set_document(WeatherDocument document, ordered_json body) {
    std::lock_guard lock(mutex_);
    documents_[document] = std::move(body);
}

// Returns a copy of the replacement if one is set, otherwise the default. The lock ends before a
// default is built. Points uses fixed coordinates here, as there is no request to take them from.
ordered_json FakeWeatherService::document(WeatherDocument document) const {
    {
        std::lock_guard lock(mutex_);
        if (auto it = documents_.find(document); it != documents_.end()) return it->second;
    }
    switch (document) {
        case WeatherDocument::points: return default_points(origin(), "40.7128,-74.0060");
        case WeatherDocument::forecast: return default_forecast();
        case WeatherDocument::hourly: return default_hourly();
    }
    // Reached only for a value outside the enumerators; gives a null JSON value.
    return {};
}

void FakeWeatherService::install() {
    // The capture group hands over the pair as written: "/points/40.7128,-74.0060" yields
    // "40.7128,-74.0060". Digits, dots and a leading minus are accepted on each side of the comma.
    server_.get(R"(/points/(-?[0-9.]+,-?[0-9.]+))", [this](const httplib::Request& req, httplib::Response& res) {
        answer(WeatherDocument::points, req.matches[1], res);
    });
    server_.get(std::string(grid_path) + "/forecast", [this](const httplib::Request&, httplib::Response& res) {
        answer(WeatherDocument::forecast, {}, res);
    });
    server_.get(std::string(grid_path) + "/forecast/hourly",
                [this](const httplib::Request&, httplib::Response& res) { answer(WeatherDocument::hourly, {}, res); });
    // Comes last, so that every route exists before the first request can arrive.
    server_.start();
}

// Runs on the server's side while the test thread may be changing settings, hence the local
// copies.
void FakeWeatherService::answer(WeatherDocument document, const std::string& coordinates, httplib::Response& res) {
    WeatherFault fault = WeatherFault::none;
    ordered_json body;
    {
        // Held only for the two lookups. It has to be released before document() below, which
        // locks the same non-recursive mutex, and before the slow gate, where a held lock would
        // block set_fault() and set_document().
        std::lock_guard lock(mutex_);
        if (auto it = faults_.find(document); it != faults_.end()) fault = it->second;
        if (auto it = documents_.find(document); it != documents_.end()) body = it->second;
    }
    if (body.is_null()) {
        // Points is built here so that the requested coordinates are echoed, which document()
        // can't do. The parameter hides the method of the same name, so this-> is needed.
        body = document == WeatherDocument::points ? default_points(origin(), coordinates) : this->document(document);
    }

    switch (fault) {
        case WeatherFault::none: break;
        // The body was chosen before the wait, so a set_document() call during the hold doesn't
        // change this answer. After release it goes on to the normal 200 below.
        case WeatherFault::slow: slow_gate_.hold(); break;
        case WeatherFault::not_found:
            res.status = 404;
            res.set_content(
                document == WeatherDocument::points
                    ? problem(404, "InvalidPoint", "Data Unavailable For Requested Point",
                              "Unable to provide data for requested point " + coordinates)
                          .dump(4)
                    : problem(404, "NotFound", "Not Found", "The requested resource does not exist").dump(4),
                problem_json);
            return;
        case WeatherFault::server_error:
            res.status = 500;
            res.set_content(
                problem(500, "UnexpectedProblem", "Unexpected Problem", "An unexpected problem has occurred.").dump(4),
                problem_json);
            return;
        case WeatherFault::unavailable_html: {
            std::string page =
                "<HTML><HEAD><TITLE>Service Unavailable</TITLE></HEAD><BODY>\n<H1>Service Unavailable - Zero size "
                "object</H1>\nThe server is temporarily unable to service your request.  Please try again later.<P>\n";
            while (page.size() < 300) page += "Reference&#32;&#35;15&#46;a1b2c3d4&#46;1765710300&#46;0<P>\n";
            page += "</BODY></HTML>\n";
            res.status = 503;
            res.set_content(page, "text/html");
            return;
        }
        case WeatherFault::malformed_json: {
            std::string text = body.dump(4);
            // Cutting an object's text in half loses its closing brace, so it cannot parse. No
            // status is set, and httplib then sends 200.
            res.set_content(text.substr(0, text.size() / 2), geo_json);
            return;
        }
        case WeatherFault::missing_fields: {
            static constexpr const char* dropped[] = {"forecastHourly", "updateTime", "periods"};
            // Indexed by the enum's value: points 0, forecast 1, hourly 2. Reordering
            // WeatherDocument means reordering this list. A replacement body needs a "properties"
            // object for this fault.
            body["properties"].erase(dropped[static_cast<int>(document)]);
            break;
        }
        case WeatherFault::redirect_to_ftp:
            res.status = 302;
            res.set_header("Location", "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/forecast");
            return;
    }
    // Reached by none, slow and missing_fields; the other faults have already returned.
    res.status = 200;
    res.set_content(body.dump(4), geo_json);
}

}  // namespace korvane::fakes
