#include "weather/fetch.h"

#include <chrono>

#include <fmt/format.h>

#include "core/log.h"
#include "platform/http.h"
#include "platform/url.h"

namespace korvane::weather {

namespace {

constexpr std::size_t error_body_bytes = 200;
// Real answers are well under a megabyte (the hourly forecast is the largest); a larger one is
// refused instead of being held in memory.
constexpr std::size_t max_answer_bytes = 4u * 1024 * 1024;

std::string without_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// The body of one good answer, or the error text naming the URL.
Result<std::string> get_document(const platform::HttpClient& client, const std::string& url) {
    const std::string shown_url = log::redact_url_credentials(url);
    auto response = client.get(url, {{"Accept", "application/geo+json"}});
    if (!response) return fail(fmt::format("NWS request failed for {}: {}", shown_url, response.error()));
    if (response->status >= 400)
        return fail(
            fmt::format("NWS {} for {}: {}", response->status, shown_url, excerpt(response->body, error_body_bytes)));
    if (response->truncated)
        return fail(
            fmt::format("NWS request failed for {}: the answer is larger than {} bytes", shown_url, max_answer_bytes));
    return std::move(response->body);
}

// A forecast address of the points answer, fetched only over https: in clear text anyone on the
// way could write the board's forecast. The service's own origin (plain only where a test runs
// its fake) is the service itself.
Result<void> secure_link(std::string_view link, std::string_view api_origin) {
    auto url = platform::parse_url(link);
    auto api = platform::parse_url(api_origin);
    if (url && (url->scheme == "https" || (api && url->origin() == api->origin()))) return {};
    return fail(fmt::format("NWS points answer gives a forecast address that is not https: {}",
                            log::redact_url_credentials(link)));
}

template <class Document, class Decode>
Result<Document> get_decoded(const platform::HttpClient& client, const std::string& url, Decode decode) {
    auto body = get_document(client, url);
    if (!body) return fail(std::move(body.error()));
    auto document = decode(*body);
    if (!document)
        return fail(
            fmt::format("NWS JSON decode failed for {}: {}", log::redact_url_credentials(url), document.error()));
    return std::move(*document);
}

}  // namespace

std::string points_url(std::string_view api_origin, double latitude, double longitude) {
    while (api_origin.ends_with('/')) api_origin.remove_suffix(1);
    return fmt::format("{}/points/{:.4f},{:.4f}", api_origin, latitude, longitude);
}

Result<std::string> fetch_nws_ticker(const WeatherRequest& request) {
    platform::HttpOptions options;
    options.connect_timeout = std::chrono::seconds(6);
    options.total_timeout = std::chrono::seconds(12);
    options.max_body_bytes = max_answer_bytes;
    // An error page is quoted in part, so an oversized one is kept cut rather than refused.
    options.truncate_at_limit = true;
    options.user_agent = without_line_breaks(request.user_agent);
    options.ca_bundle_path = request.ca_bundle_path;
    const platform::HttpClient client(options);

    auto points = get_decoded<NwsPoints>(client, points_url(request.api_origin, request.latitude, request.longitude),
                                         decode_points);
    if (!points) return fail(std::move(points.error()));
    for (const std::string* link : {&points->properties.forecast, &points->properties.forecast_hourly})
        if (auto secure = secure_link(*link, request.api_origin); !secure) return fail(std::move(secure.error()));
    auto forecast = get_decoded<NwsForecast>(client, points->properties.forecast, decode_forecast);
    if (!forecast) return fail(std::move(forecast.error()));
    auto hourly = get_decoded<NwsHourlyForecast>(client, points->properties.forecast_hourly, decode_hourly);
    if (!hourly) return fail(std::move(hourly.error()));
    return forecast_line(*forecast, *hourly, request.max_periods, request.zone);
}

}  // namespace korvane::weather
