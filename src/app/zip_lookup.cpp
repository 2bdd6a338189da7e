/*
 * Turns a ZIP code into a labelled latitude and longitude by asking a geocoding service over HTTP.
 * The background start runs the blocking lookup on a worker and passes its result through a
 * one-shot channel; the blocking lookup fetches the answer under a size limit and hands the body
 * to the parser. The ZIP goes into the request address and the label as the caller gives it, so
 * typed text has to be normalized first. Failures travel as error texts in the Result.
 */
#include "app/zip_lookup.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "core/json_nesting.h"
#include "core/unicode.h"

namespace korvane::app {
using nlohmann::json;

namespace {

// A place's name is a few words; an answer's texts go into the document and onto the board.
constexpr std::size_t kMostTextCharacters = 100;

// The text with each control character (C0, DEL, C1) as a blank, and at most `most` characters
// long.
std::string without_controls(std::string_view text, std::size_t most) {
    std::string out;
    std::size_t characters = 0;
    // The limit counts characters, not bytes: 100 two-byte letters are kept as 200 bytes.
    // decode_utf8 moves pos past each one, so the cut falls between characters.
    for (std::size_t pos = 0; pos < text.size() && characters < most; ++characters) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            out += ' ';
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string cleaned(std::string_view text) {
    // Trimming comes last, so a tab or line break at either end, by now a blank, goes too; it
    // still counted toward the limit.
    return std::string(trim(without_controls(text, kMostTextCharacters)));
}

std::string text_of(const json& place, const char* key) {
    auto it = place.find(key);
    if (it == place.end() || !it->is_string()) return {};
    return cleaned(it->get_ref<const std::string&>());
}

std::optional<double> parse_decimal(const std::string& text) {
    // from_chars takes a minus sign but no plus sign; a plus sign is dropped unless another
    // sign follows it.
    std::string_view digits(text);
    // "+40.7" loses its plus; "+-5" keeps it, so from_chars refuses it instead of reading -5.
    if (digits.starts_with('+') && !digits.substr(1).starts_with('-')) digits.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it cannot use: "40.7N" yields 40.7 with end at the
    // N, so the whole text must be consumed.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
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
    // contains goes before the brackets because [] on a non-const json inserts a missing key as
    // null.
    if (!answer.is_object() || !answer.contains("places") || !answer["places"].is_array())
        return fail("unexpected response: missing places[]");
    const json& places = answer["places"];
    if (places.empty()) return fail("unexpected response: empty places[]");
    const json& place = places.front();
    if (!place.is_object()) return fail("unexpected response: missing latitude");
    const std::string name = text_of(place, "place name");
    const std::string state = text_of(place, "state abbreviation");
    // Coordinates are expected as JSON strings; a plain number is reported as missing.
    auto lat = place.find("latitude");
    if (lat == place.end() || !lat->is_string()) return fail("unexpected response: missing latitude");
    auto lon = place.find("longitude");
    if (lon == place.end() || !lon->is_string()) return fail("unexpected response: missing longitude");
    const auto& lat_text = lat->get_ref<const std::string&>();
    const auto& lon_text = lon->get_ref<const std::string&>();
    auto latitude = parse_decimal(lat_text);
    if (!latitude) return fail("invalid latitude: " + without_controls(lat_text, 40));
    auto longitude = parse_decimal(lon_text);
    if (!longitude) return fail("invalid longitude: " + without_controls(lon_text, 40));
    ZipLookupResult result{zip, "", *latitude, *longitude};
    // "Brooklyn, NY 11213" with both texts, "Brooklyn 11213" without a state, "ZIP 11213" without
    // a name, even if a state came.
    if (name.empty())
        result.label = "ZIP " + zip;
    else if (state.empty())
        result.label = name + " " + zip;
    else
        result.label = name + ", " + state + " " + zip;
    return result;
}

Result<ZipLookupResult> lookup_zip(const std::string& base, const std::string& zip, const platform::HttpOptions& http) {
    // An answer is a few hundred bytes; a larger one is refused before it is read whole.
    platform::HttpOptions bounded = http;
    // A caller's smaller limit stands; a larger one is lowered to 65536 bytes.
    bounded.max_body_bytes = std::min(http.max_body_bytes, kMostZipAnswerBytes);
    bounded.truncate_at_limit = false;
    platform::HttpClient client(bounded);
    auto response = platform::require_success(client.get(base + "/us/" + zip, {{"Accept", "application/json"}}));
    if (!response) return fail(response.error());
    return parse_zip_answer(zip, response->body);
}

OneshotReceiver<Result<ZipLookupResult>> start_zip_lookup(std::string zip, std::string base,
                                                          platform::HttpOptions http) {
    auto [tx, rx] = oneshot_channel<Result<ZipLookupResult>>();
    // The worker may outlive this call, so its closure owns the strings and options that
    // lookup_zip takes by reference.
    spawn_worker("zip-lookup", [tx = std::move(tx), zip = std::move(zip), base = std::move(base),
                                http = std::move(http)]() mutable { tx.send(lookup_zip(base, zip, http)); });
    // A structured binding is not moved implicitly on return.
    return std::move(rx);
}

}  // namespace korvane::app
