/*
 * Turns the weather service's JSON answers into plain records, and those records into the one line
 * of ticker text. Each decode function goes through decode_document: the body is checked for depth
 * and parsed, then one RecordReader for each JSON object copies the wanted keys out, and the first
 * problem found comes back as the error text in place of a record. forecast_line works on the
 * finished records alone and joins the update time, the current hour and the coming periods.
 * Nothing is kept between calls; the tables are constants.
 */
#include "weather/forecast.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/unicode.h"

namespace korvane::weather {

namespace {

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Decodes one code point at a time, because C1 controls and the two separators take several bytes
// in UTF-8. Other characters are copied as their original bytes. Each control gives its own blank,
// so "a\r\nb" becomes "a", two blanks, "b".
std::string controls_as_blanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (is_control(c))
            out += ' ';
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

using nlohmann::json;

// Real answers nest about six levels deep; a deeper document is refused before it is parsed so
// that hostile nesting cannot exhaust the stack.
constexpr std::size_t max_nesting = 64;

// Returns the error text, or nothing when the depth is acceptable. It scans bytes without
// recursion, so its own stack use does not grow with the input. UTF-8 needs no decoding here,
// since quotes, backslashes and brackets do not occur inside multi-byte sequences.
std::optional<std::string> nesting_error(std::string_view body) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : body) {
        if (in_string) {
            // An escape covers exactly one character: in "a\\" the second backslash is used up as
            // the escaped one, so the quote after it does end the string. Without this, brackets
            // inside text could be counted as nesting.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // Counts before comparing: the 64th open level passes and the 65th is refused.
            if (++depth > max_nesting) return fmt::format("the document nests deeper than {} levels", max_nesting);
        } else if ((c == '}' || c == ']') && depth > 0) {
            // The depth test above keeps a stray closing bracket from wrapping the unsigned count.
            // Mismatched brackets are left for json::parse to report.
            --depth;
        }
    }
    return std::nullopt;
}

// The depth check has to come first, because json::parse is what the limit protects. Library
// exceptions stop here and become error results.
Result<json> parse_json(std::string_view body) {
    if (auto error = nesting_error(body)) return fail(*error);
    try {
        return json::parse(body.begin(), body.end());
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, ..." without the library's tag.
        std::string_view what = e.what();
        if (what.starts_with('[')) {
            if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
        }
        return fail(excerpt(what, 300));
    }
}

// Names a value's JSON type for error texts. Signed and unsigned integers share one name, as the
// difference is the library's and not the document's.
std::string_view kind_of(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a floating-point number";
        default: return "an unsupported value";
    }
}

// Reads the listed keys of one record; the first problem is kept and names the record.
class RecordReader {
public:
    // Keeps a reference to `value`, so the parsed document must outlive the reader. A value that
    // is no object sets the error at once, which turns every later read into a no-op. `where`
    // places a list element, as in "struct NwsForecastPeriod (periods[3]): missing field `name`".
    RecordReader(const json& value, std::string_view record, std::string where = {})
        : value_(value), record_(record), where_(std::move(where)) {
        if (!value_.is_object()) fail_with(fmt::format("expected an object, found {}", kind_of(value_)));
    }

    // The gate for all reads: null means an error is already recorded, now or earlier, and the
    // caller just returns. That is why the record functions can list their reads without checking
    // each one. A key present with a JSON null is not missing; it fails the caller's type check
    // instead.
    const json* member(std::string_view key) {
        if (error_) return nullptr;
        auto it = value_.find(key);
        if (it == value_.end()) {
            fail_with(fmt::format("missing field `{}`", key));
            return nullptr;
        }
        return &*it;
    }

    void text(std::string_view key, std::string& out) {
        const json* v = member(key);
        if (!v) return;
        if (!v->is_string()) return wrong_type(key, "a string", *v);
        out = v->get_ref<const std::string&>();
    }

    // A text the board shows: control characters (C0, DEL, C1, the line and paragraph
    // separators) become blanks, so none reaches the ticker or the cache.
    void shown_text(std::string_view key, std::string& out) {
        text(key, out);
        // Runs after a failed read too, on whatever `out` held; finish() then drops the whole
        // record.
        out = controls_as_blanks(out);
    }

    void integer(std::string_view key, std::int64_t& out) {
        const json* v = member(key);
        if (!v) return;
        // The library's is_number_integer() is true for unsigned values as well, hence the second
        // test. The parser stores -5 as signed and 72 as unsigned, so ordinary temperatures above
        // zero take the next branch. 9223372036854775808 is one too large and gets the range
        // error; 72.0 is a float and gets the type error.
        if (v->is_number_integer() && !v->is_number_unsigned()) {
            out = v->get<std::int64_t>();
        } else if (v->is_number_unsigned() &&
                   v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            out = static_cast<std::int64_t>(v->get<std::uint64_t>());
        } else if (v->is_number_unsigned()) {
            fail_with(fmt::format("field `{}`: {} is out of range for a signed 64-bit integer", key,
                                  v->get<std::uint64_t>()));
        } else {
            wrong_type(key, "a signed 64-bit integer", *v);
        }
    }

    template <class Record, class Read>
    void list(std::string_view key, std::vector<Record>& out, Read read) {
        const json* v = member(key);
        if (!v) return;
        if (!v->is_array()) return wrong_type(key, "an array", *v);
        out.clear();
        out.reserve(v->size());
        std::size_t index = 0;
        for (const auto& element : *v) {
            // `read` gets the element and its place, such as "periods[0]", for use in its error
            // text.
            auto item = read(element, fmt::format("{}[{}]", key, index++));
            if (!item) {
                // Stored as it is, not through fail_with: the text already names the inner record
                // and its place. The elements read so far stay in `out`, but finish() does not
                // hand them on.
                error_ = std::move(item.error());
                return;
            }
            out.push_back(std::move(*item));
        }
    }

    // Like list() for a single object, but `read` gets no place, so an error names just the inner
    // record.
    template <class Record, class Read>
    void nested(std::string_view key, Record& out, Read read) {
        const json* v = member(key);
        if (!v) return;
        auto item = read(*v);
        if (!item) {
            error_ = std::move(item.error());
            return;
        }
        out = std::move(*item);
    }

    // Must be the last step of each record function: this is where a recorded error replaces the
    // partly filled record.
    template <class Record>
    Result<Record> finish(Record record) {
        if (error_) return fail(*error_);
        return record;
    }

private:
    void wrong_type(std::string_view key, std::string_view expected, const json& found) {
        fail_with(fmt::format("field `{}`: expected {}, found {}", key, expected, kind_of(found)));
    }
    void fail_with(std::string message) {
        if (error_) return;
        error_ = where_.empty() ? fmt::format("struct {}: {}", record_, message)
                                : fmt::format("struct {} ({}): {}", record_, where_, message);
    }

    const json& value_;
    std::string_view record_;
    std::string where_;
    std::optional<std::string> error_;
};

Result<NwsPointsProperties> read_points_properties(const json& v) {
    NwsPointsProperties out;
    RecordReader r(v, "NwsPointsProperties");
    // Read with text(), not shown_text(): these are addresses to be fetched and must stay exactly
    // as sent.
    r.text("forecast", out.forecast);
    r.text("forecastHourly", out.forecast_hourly);
    return r.finish(std::move(out));
}

Result<NwsForecastPeriod> read_forecast_period(const json& v, std::string where) {
    NwsForecastPeriod out;
    RecordReader r(v, "NwsForecastPeriod", std::move(where));
    r.shown_text("name", out.name);
    r.shown_text("shortForecast", out.short_forecast);
    r.integer("temperature", out.temperature);
    r.shown_text("temperatureUnit", out.temperature_unit);
    r.shown_text("detailedForecast", out.detailed_forecast);
    return r.finish(std::move(out));
}

Result<NwsForecastProperties> read_forecast_properties(const json& v) {
    NwsForecastProperties out;
    RecordReader r(v, "NwsForecastProperties");
    r.list("periods", out.periods, read_forecast_period);
    // Kept raw because it is parsed by parse_rfc3339 and not shown; text that does not parse
    // appears as "Unknown".
    r.text("updateTime", out.update_time);
    return r.finish(std::move(out));
}

Result<NwsHourlyPeriod> read_hourly_period(const json& v, std::string where) {
    NwsHourlyPeriod out;
    RecordReader r(v, "NwsHourlyPeriod", std::move(where));
    r.integer("temperature", out.temperature);
    r.shown_text("temperatureUnit", out.temperature_unit);
    r.shown_text("shortForecast", out.short_forecast);
    return r.finish(std::move(out));
}

Result<NwsHourlyProperties> read_hourly_properties(const json& v) {
    NwsHourlyProperties out;
    RecordReader r(v, "NwsHourlyProperties");
    r.list("periods", out.periods, read_hourly_period);
    return r.finish(std::move(out));
}

// `parsed` owns the JSON that the readers refer to, so it stays alive until finish(). The readers
// copy their values, and the returned document holds nothing that points into it.
template <class Document, class Read>
Result<Document> decode_document(std::string_view body, std::string_view record, Read read) {
    auto parsed = parse_json(body);
    if (!parsed) return fail(std::move(parsed.error()));
    Document out;
    RecordReader r(*parsed, record);
    r.nested("properties", out.properties, read);
    return r.finish(std::move(out));
}

struct IconRow {
    std::array<std::string_view, 4> words;  // empty words never match
    std::string_view symbol;
};

// Tested in this order: thunder before rain, snow before cloud.
constexpr std::array<IconRow, 8> icon_rows{{
    {{"thunder", "t-storm", "tstorm"}, "\u26A1"},
    {{"snow", "flurr", "sleet", "blizzard"}, "\u2744"},
    {{"rain", "shower", "drizzle"}, "\u2614"},
    {{"fog", "mist", "haze"}, "\U0001F32B"},
    {{"cloud", "overcast"}, "\u2601"},
    {{"sun", "clear", "fair"}, "\u2600"},
    {{"wind"}, "\U0001F32C"},
    {{"breezy"}, "\U0001F32C"},
}};
constexpr std::string_view fallback_icon = "\u26C5";

constexpr std::array<std::string_view, 12> month_abbreviations = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads exactly `count` ASCII digits.
bool digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    // `pos` and `out` change only on success, so a failed call leaves the caller's place
    // untouched.
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

// Consumes one character if it is any of those in `accepted`: "Tt " takes T, t or a blank. On
// failure `pos` stays put, which lets the caller try another form.
bool literal(std::string_view text, std::size_t& pos, std::string_view accepted) {
    if (pos >= text.size() || accepted.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

std::string offset_text(std::chrono::seconds offset) {
    const char sign = offset < std::chrono::seconds{0} ? '-' : '+';
    // The sign is taken before abs(), so division and remainder work on a positive count: -18000
    // seconds gives 300 minutes and "-05:00", 19800 gives "+05:30". Odd seconds are dropped.
    const auto minutes = std::chrono::abs(offset).count() / 60;
    return fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

}  // namespace

Result<NwsPoints> decode_points(std::string_view body) {
    return decode_document<NwsPoints>(body, "NwsPoints", read_points_properties);
}

Result<NwsForecast> decode_forecast(std::string_view body) {
    return decode_document<NwsForecast>(body, "NwsForecast", read_forecast_properties);
}

Result<NwsHourlyForecast> decode_hourly(std::string_view body) {
    return decode_document<NwsHourlyForecast>(body, "NwsHourlyForecast", read_hourly_properties);
}

// Finds words as substrings, ignoring ASCII case, and the first matching row wins: "Slight Chance
// Rain then Partly Sunny" gives the rain symbol, since that row precedes the sun row. Empty text
// gets the fallback.
std::string_view icon_for_forecast(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& row : icon_rows) {
        // Rows with fewer than four words are padded with empty ones. find("") succeeds on every
        // text, so without the empty test the first row would always win.
        for (auto word : row.words)
            if (!word.empty() && lowered.find(word) != std::string::npos) return row.symbol;
    }
    return fallback_icon;
}

// Lists each symbol icon_for_forecast can return, once, in table order. The two wind rows share a
// symbol, so eight rows give seven entries, and the fallback makes eight.
std::vector<std::string_view> forecast_symbols() {
    std::vector<std::string_view> symbols;
    for (const auto& row : icon_rows)
        if (std::find(symbols.begin(), symbols.end(), row.symbol) == symbols.end()) symbols.push_back(row.symbol);
    symbols.push_back(fallback_icon);
    return symbols;
}

// Gives nothing unless the entire text fits; a time without an offset is refused, as it names no
// definite instant.
std::optional<std::chrono::sys_seconds> parse_rfc3339(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, pos, 4, year) || !literal(text, pos, "-") || !digits(text, pos, 2, month) ||
        !literal(text, pos, "-") || !digits(text, pos, 2, day) || !literal(text, pos, "Tt ") ||
        !digits(text, pos, 2, hour) || !literal(text, pos, ":") || !digits(text, pos, 2, minute) ||
        !literal(text, pos, ":") || !digits(text, pos, 2, second))
        return std::nullopt;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        // Fractions are skipped, not rounded, but the point needs at least one digit after it.
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == start) return std::nullopt;
    }
    std::chrono::seconds offset{0};
    if (literal(text, pos, "Zz")) {
        // UTC
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool west = text[pos++] == '-';
        int offset_hours = 0, offset_minutes = 0;
        if (!digits(text, pos, 2, offset_hours) || !literal(text, pos, ":") || !digits(text, pos, 2, offset_minutes) ||
            offset_hours > 23 || offset_minutes > 59)
            return std::nullopt;
        offset = std::chrono::hours{offset_hours} + std::chrono::minutes{offset_minutes};
        // The offset is local time minus UTC and is subtracted at the end: 18:00 at -05:00 becomes
        // 23:00 UTC.
        if (west) offset = -offset;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    // The digit checks admit month 00 or February 30; ok() below is what rejects them.
    const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                   date::day{static_cast<unsigned>(day)}};
    // A leap second (:60) is read as the last second of its minute.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    second = std::min(second, 59);
    const auto local =
        date::sys_days{ymd} + std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second};
    return std::chrono::sys_seconds{local - offset};
}

std::string update_time_text(std::string_view update_time, const ForecastZone& zone) {
    const auto instant = parse_rfc3339(update_time);
    if (!instant) return "Unknown";

    // The rules of the board's clock, which keep daylight saving after the zone file's last listed
    // change; a zone they cannot answer for is read as UTC.
    const std::chrono::seconds offset = zone.zone.offset_at(*instant);
    const std::string abbreviation = zone.zone.abbreviation_at(*instant);
    // From here the value is wall-clock time held in a UTC type, so it serves only for splitting
    // into date and clock fields.
    const auto local = *instant + offset;
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss clock{local - day};
    const auto hour = clock.hours().count();
    // Midnight and noon both show as 12, told apart by AM and PM; hour 13 becomes 1.
    const int hour12 = hour % 12 == 0 ? 12 : static_cast<int>(hour % 12);
    return fmt::format("{} {}, {:04}, {}:{:02} {} {}", month_abbreviations[static_cast<unsigned>(ymd.month()) - 1],
                       static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), hour12, clock.minutes().count(),
                       hour < 12 ? "AM" : "PM", zone.numeric_offset ? offset_text(offset) : abbreviation);
}

std::string forecast_line(const NwsForecast& forecast, const NwsHourlyForecast& hourly, std::uint64_t max_periods,
                          const ForecastZone& zone) {
    std::vector<std::string> parts;
    parts.push_back("Weather updated: " + update_time_text(forecast.properties.update_time, zone));

    const NwsHourlyPeriod now =
        hourly.properties.periods.empty() ? NwsHourlyPeriod{0, "F", ""} : hourly.properties.periods.front();
    std::string current =
        fmt::format("{} {}\u00B0{}", icon_for_forecast(now.short_forecast), now.temperature, now.temperature_unit);
    if (!now.short_forecast.empty()) current += " " + now.short_forecast;
    parts.push_back(std::move(current));

    const auto& periods = forecast.properties.periods;
    // The first two periods carry the detailed text and, unlike the later ones, are not skipped
    // when a field is blank.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, periods.size()); ++i) {
        const auto& p = periods[i];
        parts.push_back(
            fmt::format("{} {}: {}", icon_for_forecast(p.short_forecast), trim(p.name), trim(p.detailed_forecast)));
    }

    // The limit counts from the first period, so it includes the two above: 14 allows up to twelve
    // short entries, and 0 is raised to 2, which allows none.
    const std::size_t limit = static_cast<std::size_t>(std::clamp<std::uint64_t>(max_periods, 2, 40));
    for (std::size_t i = 2; i < std::min(limit, periods.size()); ++i) {
        const auto& p = periods[i];
        const auto name = trim(p.name);
        const auto short_forecast = trim(p.short_forecast);
        // A skipped period still uses up its index, so no later one moves in to fill the limit.
        if (name.empty() || short_forecast.empty()) continue;
        parts.push_back(fmt::format("{} {} {}\u00B0{}: {}", icon_for_forecast(short_forecast), name, p.temperature,
                                    p.temperature_unit, short_forecast));
    }

    std::string line;
    for (const auto& part : parts) {
        if (!line.empty()) line += " | ";
        line += part;
    }
    return line;
}

// Makes the text valid UTF-8 before measuring, so the cut below can rely on well-formed sequences.
// The limit applies to the text without the ellipsis, which adds three bytes.
std::string excerpt(std::string_view text, std::size_t max_bytes) {
    const std::string valid = lossy_utf8(text);
    std::string_view trimmed = trim(valid);
    if (trimmed.size() <= max_bytes) return std::string(trimmed);
    // Steps back over continuation bytes so that no character is split. With a limit of 4, "ab€cd"
    // would be cut inside the three-byte euro sign; `cut` moves from 4 to 2 and the result is
    // "ab…". Indexing at `cut` is in range because the text is longer than the limit here.
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80) --cut;
    return std::string(trimmed.substr(0, cut)) + "\u2026";
}

}  // namespace korvane::weather
