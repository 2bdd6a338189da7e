#include "app/zip_lookup.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "core/json_nesting.h"
#include "core/unicode.h"

namespace korvane::app {
using nlohmann::json;

namespace {

std::string text_of(const json& place, const char* key) {
    auto it = place.find(key);
    if (it == place.end() || !it->is_string()) return {};
    return std::string(trim(it->get_ref<const std::string&>()));
}

std::optional<double> parse_decimal(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> normalize_us_zip(std::string_view typed) {
    std::string digits;
    for (char c : typed)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() < 5) return std::nullopt;
    digits.resize(5);
    return digits;
}

Result<ZipLookupResult> parse_zip_answer(const std::string& zip, std::string_view body) {
    if (auto too_deep = json_nesting_error(body)) return fail("Failed to read JSON: " + *too_deep);
    json answer;
    try {
        answer = json::parse(body);
    } catch (const json::exception& e) {
        return fail(std::string("Failed to read JSON: ") + e.what());
    }
    if (!answer.is_object() || !answer.contains("places") || !answer["places"].is_array())
        return fail("unexpected response: missing places[]");
    const json& places = answer["places"];
    if (places.empty()) return fail("unexpected response: empty places[]");
    const json& place = places.front();
    if (!place.is_object()) return fail("unexpected response: missing latitude");
    const std::string name = text_of(place, "place name");
    const std::string state = text_of(place, "state abbreviation");
    auto lat = place.find("latitude");
    if (lat == place.end() || !lat->is_string()) return fail("unexpected response: missing latitude");
    auto lon = place.find("longitude");
    if (lon == place.end() || !lon->is_string()) return fail("unexpected response: missing longitude");
    const auto& lat_text = lat->get_ref<const std::string&>();
    const auto& lon_text = lon->get_ref<const std::string&>();
    auto latitude = parse_decimal(lat_text);
    if (!latitude) return fail("invalid latitude: " + lat_text);
    auto longitude = parse_decimal(lon_text);
    if (!longitude) return fail("invalid longitude: " + lon_text);
    ZipLookupResult result{zip, "", *latitude, *longitude};
    if (name.empty())
        result.label = "ZIP " + zip;
    else if (state.empty())
        result.label = name + " " + zip;
    else
        result.label = name + ", " + state + " " + zip;
    return result;
}

Result<ZipLookupResult> lookup_zip(const std::string& base, const std::string& zip, const platform::HttpOptions& http) {
    platform::HttpClient client(http);
    auto response = platform::require_success(client.get(base + "/us/" + zip, {{"Accept", "application/json"}}));
    if (!response) return fail(response.error());
    return parse_zip_answer(zip, response->body);
}

OneshotReceiver<Result<ZipLookupResult>> start_zip_lookup(std::string zip, std::string base,
                                                          platform::HttpOptions http) {
    auto [tx, rx] = oneshot_channel<Result<ZipLookupResult>>();
    spawn_worker("zip-lookup", [tx = std::move(tx), zip = std::move(zip), base = std::move(base),
                                http = std::move(http)]() mutable { tx.send(lookup_zip(base, zip, http)); });
    return std::move(rx);
}

}  // namespace korvane::app
