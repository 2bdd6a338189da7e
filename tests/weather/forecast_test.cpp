/*
 * Checks the way from the weather service's JSON to the one line of text on the ticker. The decode
 * functions turn a document into plain structs or into an error naming the record and field at
 * fault; forecast_line joins the structs into text, with update_time_text for the time and
 * icon_for_forecast for the symbols. The tests take these stages separately: the line is built
 * from structs made by hand, the decoders are fed literal JSON, and excerpt, which shortens text,
 * is tried alone at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "weather/forecast.h"

namespace korvane::weather {
namespace {

using nlohmann::json;

using ForecastRules = decltype(ForecastZone::zone);
// The type is taken from the field of ForecastZone, so this helper follows it if the field
// changes. locate_zone throws for a name the time zone database lacks.
ForecastRules zone_named(const char* name) {
    return ForecastRules(date::locate_zone(name));
}

// Without a detailed text the period resembles the later ones in the line, which are shown by
// temperature and short forecast.
NwsForecastPeriod period(std::string name, std::string short_forecast, std::int64_t temperature,
                         std::string detailed = "") {
    return {std::move(name), std::move(short_forecast), temperature, "F", std::move(detailed)};
}

// Six periods with distinct names so the line shows which ones were kept.
NwsForecast six_periods() {
    NwsForecast f;
    f.properties.update_time = "2026-12-14T11:05:00+00:00";
    // Only the first two carry a detailed text, because only their places in the line print it.
    f.properties.periods = {
        period("Tonight", "Cloudy", 38, "Cloudy, with a low around 38."),
        period("Monday", "Sunny", 52, "Sunny, with a high near 52."),
        period("Monday Night", "Clear", 35),
        period("Tuesday", "Chance Rain Showers", 47),
        period("Tuesday Night", "Slight Chance Snow Showers", 31),
        period("Wednesday", "Partly Sunny and Breezy", 40),
    };
    return f;
}

NwsHourlyForecast one_hour(std::int64_t temperature, std::string short_forecast) {
    NwsHourlyForecast h;
    h.properties.periods = {{temperature, "F", std::move(short_forecast)}};
    return h;
}

// The flag chooses how the zone is written after the time: false gives its abbreviation, such as
// EST, and true the numeric offset, such as -05:00.
const ForecastZone new_york{zone_named("America/New_York"), false};

// What is left at the smallest limit: the update time, 11:05 UTC shown as 6:05 AM, the current
// hour, and two periods by their detailed text without a temperature.
const std::string head =
    "Weather updated: Dec 14, 2026, 6:05 AM EST | \u2601 45\u00B0F Partly Cloudy | "
    "\u2601 Tonight: Cloudy, with a low around 38. | \u2600 Monday: Sunny, with a high near 52.";

TEST(ForecastLine, PeriodCountIsLimitedToTwoThroughForty) {
    const auto hourly = one_hour(45, "Partly Cloudy");
    const std::string third = " | \u2600 Monday Night 35\u00B0F: Clear";
    const std::string fourth = " | \u2614 Tuesday 47\u00B0F: Chance Rain Showers";
    const std::string rest =
        " | \u2744 Tuesday Night 31\u00B0F: Slight Chance Snow Showers | \u2600 Wednesday 40\u00B0F: Partly Sunny "
        "and Breezy";
    struct Case {
        std::uint64_t max_periods;
        std::string line;
    };
    // Limits of 0 and 1 are raised to 2, so they give the same line as 2. A limit of 100 lists all
    // six periods here, since fewer exist than the cap of forty.
    const Case cases[] = {
        {0, head},
        {1, head},
        {2, head},
        {3, head + third},
        {4, head + third + fourth},
        {100, head + third + fourth + rest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forecast_line(six_periods(), hourly, c.max_periods, new_york), c.line) << c.max_periods;

    // Beyond forty periods nothing more is listed.
    auto many = six_periods();
    // The six named periods stay and 44 copies are added. Forty of the fifty are listed, so 34 of
    // the copies must appear.
    many.properties.periods.resize(50, period("Later", "Fair", 50));
    const auto line = forecast_line(many, hourly, 100, new_york);
    std::size_t later = 0;
    // The search resumes one character after each hit; the word stands once in each copied period,
    // so hits count periods.
    for (auto pos = line.find("Later"); pos != std::string::npos; pos = line.find("Later", pos + 1)) ++later;
    EXPECT_EQ(later, 40u - 6u);
}

TEST(ForecastLine, PartsFromUnusualDocuments) {
    // The first two periods are written even with empty texts; later ones need a name and a
    // short forecast after trimming, and still count toward the limit.
    auto f = six_periods();
    // Name and detailed text trim to nothing, which leaves the bare colon in the expected line;
    // the fog symbol still comes from the short forecast.
    f.properties.periods[0] = period("  ", "Fog", 1, "  ");
    // This period is left out but uses up the third of four places, so Tuesday is the last one
    // reached and Tuesday Night does not move up.
    f.properties.periods[2].short_forecast = "   ";
    f.properties.periods[3].name = " Tuesday ";
    f.properties.periods[3].short_forecast = " Rain ";
    EXPECT_EQ(forecast_line(f, one_hour(45, "Partly Cloudy"), 4, new_york),
              "Weather updated: Dec 14, 2026, 6:05 AM EST | \u2601 45\u00B0F Partly Cloudy | \U0001F32B :  | "
              "\u2600 Monday: Sunny, with a high near 52. | \u2614 Tuesday 47\u00B0F: Rain");

    // One period, no hourly periods, an update time that is no date-time.
    NwsForecast one;
    one.properties.update_time = "yesterday";
    one.properties.periods = {period("Tonight", "Cloudy", 38, "Cloudy.")};
    // With no hourly period the current part falls back to 0 degrees and the symbol for unmatched
    // text, and no blank is left where the forecast would stand.
    EXPECT_EQ(forecast_line(one, {}, 14, new_york),
              "Weather updated: Unknown | \u26C5 0\u00B0F | \u2601 Tonight: Cloudy.");

    // The current hour without a short forecast.
    EXPECT_EQ(forecast_line(one, one_hour(41, ""), 14, new_york),
              "Weather updated: Unknown | \u26C5 41\u00B0F | \u2601 Tonight: Cloudy.");
}

TEST(ForecastLine, UpdateTimeInTheBoardsZone) {
    struct Case {
        const char* update_time;
        ForecastZone zone;
        const char* text;
    };
    // Seconds are dropped, not rounded: 16:30:59 UTC is 12:30 PM in New York. An offset in the
    // text is undone first, so 06:05 at -05:00 is 11:05 UTC and 4:35 PM in Kolkata. Lower-case t
    // and z and a leap second are accepted, and a default zone means UTC. A missing offset, an
    // impossible date, hour 24, an offset of 24 hours or a trailing blank gives "Unknown".
    const Case cases[] = {
        {"2026-12-14T11:05:00+00:00", new_york, "Dec 14, 2026, 6:05 AM EST"},
        {"2026-07-04T16:30:59Z", new_york, "Jul 4, 2026, 12:30 PM EDT"},
        {"2026-07-04T04:00:00.123456-00:00", new_york, "Jul 4, 2026, 12:00 AM EDT"},
        {"2026-12-14T06:05:00-05:00", {zone_named("Asia/Kolkata"), true}, "Dec 14, 2026, 4:35 PM +05:30"},
        {"2026-12-14t06:05:00z", {zone_named("America/St_Johns"), true}, "Dec 14, 2026, 2:35 AM -03:30"},
        {"2026-12-31T23:59:60Z", {}, "Dec 31, 2026, 11:59 PM UTC"},
        // After 2037, beyond the zone file's listed changes, its daylight-saving rule holds.
        {"2038-07-04T15:00:00Z", new_york, "Jul 4, 2038, 11:00 AM EDT"},
        {"2038-12-14T11:05:00Z", new_york, "Dec 14, 2038, 6:05 AM EST"},
        {"2040-03-11T06:59:59Z", new_york, "Mar 11, 2040, 1:59 AM EST"},
        {"2040-03-11T07:00:00Z", new_york, "Mar 11, 2040, 3:00 AM EDT"},
        {"2038-07-04T15:00:00Z", {zone_named("America/New_York"), true}, "Jul 4, 2038, 11:00 AM -04:00"},
        {"2038-07-15T03:00:00Z", {zone_named("Australia/Sydney"), false}, "Jul 15, 2038, 1:00 PM AEST"},
        {"2026-12-14T11:05:00", new_york, "Unknown"},
        {"2026-02-30T11:05:00Z", new_york, "Unknown"},
        {"2026-12-14T24:00:00Z", new_york, "Unknown"},
        {"2026-12-14T11:05:00+24:00", new_york, "Unknown"},
        {"2026-12-14T11:05:00Z ", new_york, "Unknown"},
        {"", new_york, "Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(update_time_text(c.update_time, c.zone), c.text) << c.update_time;
}

TEST(IconForForecast, FirstMatchingRowWins) {
    struct Case {
        const char* text;
        const char* icon;
    };
    // Several texts match more than one row, and the order decides: thunder wins over showers, and
    // snow over rain. Text that matches nothing, the empty one included, gets the sun behind a
    // cloud.
    const Case cases[] = {
        {"Chance Showers And Thunderstorms", "\u26A1"},
        {"Isolated T-Storms", "\u26A1"},
        {"Rain And Snow", "\u2744"},
        {"Light Drizzle", "\u2614"},
        {"Patchy Fog", "\U0001F32B"},
        {"Mostly Cloudy", "\u2601"},
        {"Partly Sunny", "\u2600"},
        {"CLEAR", "\u2600"},
        {"Windy", "\U0001F32C"},
        {"Breezy", "\U0001F32C"},
        {"Hot", "\u26C5"},
        {"", "\u26C5"},
        // Only ASCII letters are lowered: the dotted capital I does not become "i".
        {"RA\u0130N", "\u26C5"},
    };
    for (const auto& c : cases) EXPECT_EQ(icon_for_forecast(c.text), c.icon) << c.text;
}

TEST(Decode, DocumentsInTheServicesShape) {
    // The members id and gridX are not part of the decoded structs; members the decoder does not
    // know must not make it fail.
    const json points = {{"id", "x"},
                         {"properties",
                          {{"forecast", "https://api.test/gridpoints/OKX/33,35/forecast"},
                           {"forecastHourly", "https://api.test/gridpoints/OKX/33,35/forecast/hourly"},
                           {"gridX", 33}}}};
    auto p = decode_points(points.dump());
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->properties.forecast_hourly, "https://api.test/gridpoints/OKX/33,35/forecast/hourly");

    // json::array keeps the single period a list, as nested braces alone could be taken for an
    // object. The unknown members number and probabilityOfPrecipitation, the latter with a null
    // inside, must be passed over.
    const json forecast = {{"properties",
                            {{"updateTime", "2026-12-14T11:05:00+00:00"},
                             {"periods", json::array({{{"number", 1},
                                                       {"name", "Tonight"},
                                                       {"shortForecast", "Cloudy"},
                                                       {"temperature", 38},
                                                       {"temperatureUnit", "F"},
                                                       {"detailedForecast", "Cloudy."},
                                                       {"probabilityOfPrecipitation", {{"value", nullptr}}}}})}}}};
    auto f = decode_forecast(forecast.dump());
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->properties.periods, (std::vector{period("Tonight", "Cloudy", 38, "Cloudy.")}));

    auto h =
        decode_hourly(R"({"properties":{"periods":[{"temperature":-3,"temperatureUnit":"C","shortForecast":""}]}})");
    ASSERT_TRUE(h) << h.error();
    // A negative temperature, a unit other than F and an empty text are all valid. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(h->properties.periods, (std::vector<NwsHourlyPeriod>{{-3, "C", ""}}));
}

// Control characters in the service's texts (a tab, a bell, an escape, the C1 next-line, the line
// and paragraph separators) would reach the ticker and the cache: each becomes a blank.
TEST(Decode, ControlCharactersInTextsBecomeBlanks) {
    // As the document writes them: JSON escapes.
    const std::string dirty = R"(Rain\tand\u0007snow\u001b[31m\u0085then\u2028sun\u2029.\u007f)";
    // One blank for each character, however many bytes it takes in UTF-8. Only the escape
    // character itself goes, so "[31m" stays as plain text, and the blank from the final delete
    // character is not trimmed.
    const std::string clean = "Rain and snow [31m then sun . ";
    // The dirty text goes into the name and both forecasts, and the unit gets a tab of its own, so
    // each text field of a period is covered.
    const std::string period = R"({"name":")" + dirty + R"(","shortForecast":")" + dirty +
                               R"(","temperature":1,"temperatureUnit":"F\t","detailedForecast":")" + dirty + R"("})";
    auto f = decode_forecast(R"({"properties":{"updateTime":"2026-12-14T11:05:00+00:00","periods":[)" + period + "]}}");
    ASSERT_TRUE(f) << f.error();
    ASSERT_EQ(f->properties.periods.size(), 1u);
    EXPECT_EQ(f->properties.periods[0], (NwsForecastPeriod{clean, clean, 1, "F ", clean}));
    auto h = decode_hourly(R"({"properties":{"periods":[{"temperature":2,"temperatureUnit":"C","shortForecast":")" +
                           dirty + R"("}]}})");
    ASSERT_TRUE(h) << h.error();
    EXPECT_EQ(h->properties.periods, (std::vector<NwsHourlyPeriod>{{2, "C", clean}}));
}

TEST(Decode, BadDocumentsNameTheRecord) {
    // Leaves the list of periods open, so each case that uses it adds its periods and then the
    // closing brackets.
    const std::string period_head = R"({"properties":{"updateTime":"x","periods":[)";
    const std::string good_period =
        R"({"name":"a","shortForecast":"b","temperature":1,"temperatureUnit":"F","detailedForecast":"c"})";
    struct Case {
        const char* name;
        std::function<std::string()> decode;  // the error, or "" when it decoded
        std::string error;
    };
    // Returns a call to make later, holding its own copy of the document. A success yields the
    // empty string, so a bad document that decodes after all shows up as a mismatch.
    auto forecast = [](std::string body) {
        return [body = std::move(body)] {
            auto r = decode_forecast(body);
            return r ? std::string() : r.error();
        };
    };
    auto points = [](std::string body) {
        return [body = std::move(body)] {
            auto r = decode_points(body);
            return r ? std::string() : r.error();
        };
    };
    auto hourly = [](std::string body) {
        return [body = std::move(body)] {
            auto r = decode_hourly(body);
            return r ? std::string() : r.error();
        };
    };
    // An error inside a list names the period by its index from zero: the good period comes first
    // in the fractional case, so the fault is at periods[1]. The value 9223372036854775808 is one
    // above the largest signed 64-bit number and must be refused, not wrapped to a negative
    // temperature.
    const Case cases[] = {
        {"not an object", points("[1]"), "struct NwsPoints: expected an object, found an array"},
        {"no properties", points("{}"), "struct NwsPoints: missing field `properties`"},
        {"no hourly URL", points(R"({"properties":{"forecast":"u"}})"),
         "struct NwsPointsProperties: missing field `forecastHourly`"},
        {"URL not text", points(R"({"properties":{"forecast":5,"forecastHourly":"u"}})"),
         "struct NwsPointsProperties: field `forecast`: expected a string, found an integer"},
        {"no update time", forecast(R"({"properties":{"periods":[]}})"),
         "struct NwsForecastProperties: missing field `updateTime`"},
        {"fractional temperature",
         forecast(
             period_head + good_period +
             R"(,{"name":"a","shortForecast":"b","temperature":72.5,"temperatureUnit":"F","detailedForecast":"c"}]}})"),
         "struct NwsForecastPeriod (periods[1]): field `temperature`: expected a signed 64-bit integer, found a "
         "floating-point number"},
        {"temperature too large",
         forecast(
             period_head +
             R"({"name":"a","shortForecast":"b","temperature":9223372036854775808,"temperatureUnit":"F","detailedForecast":"c"}]}})"),
         "struct NwsForecastPeriod (periods[0]): field `temperature`: 9223372036854775808 is out of range for a "
         "signed 64-bit integer"},
        {"null name",
         forecast(
             period_head +
             R"({"name":null,"shortForecast":"b","temperature":1,"temperatureUnit":"F","detailedForecast":"c"}]}})"),
         "struct NwsForecastPeriod (periods[0]): field `name`: expected a string, found null"},
        {"periods not a list", hourly(R"({"properties":{"periods":{}}})"),
         "struct NwsHourlyProperties: field `periods`: expected an array, found an object"},
        {"hourly period not an object", hourly(R"({"properties":{"periods":["x"]}})"),
         "struct NwsHourlyPeriod (periods[0]): expected an object, found a string"},
        {"hourly without properties", hourly(R"({"type":"Feature"})"),
         "struct NwsHourlyForecast: missing field `properties`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.decode(), c.error) << c.name;
    }
}

TEST(Decode, MalformedAndHostileJsonFailCleanly) {
    auto cut = decode_points(R"({"properties":{"forecast":"u",)");
    ASSERT_FALSE(cut);
    // Only the start of the message is compared; the details after it are left open.
    EXPECT_TRUE(cut.error().starts_with("parse error at line 1")) << cut.error();

    EXPECT_FALSE(decode_points(""));
    // The byte 0xFF cannot occur in UTF-8, so the document is refused whole and the text is not
    // repaired.
    EXPECT_FALSE(decode_points("{\"properties\":{\"forecast\":\"\xff\",\"forecastHourly\":\"u\"}}"));

    // Deep nesting is refused before parsing; brackets inside strings do not count.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, and a shallow list would be refused for not being an object, so this
    // message shows that the depth was checked first.
    auto d = decode_hourly(deep);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), "the document nests deeper than 64 levels");
    // The escaped quote after the brackets does not end the string; a depth check that overlooked
    // the backslash would lose track of what is text from there on.
    const std::string brackets_in_text =
        R"({"properties":{"forecast":")" + std::string(1000, '[') + R"(\"","forecastHourly":"u"}})";
    EXPECT_TRUE(decode_points(brackets_in_text));

    // A long garbage token is not copied whole into the message.
    auto garbage = decode_points(std::string(100000, 'x'));
    ASSERT_FALSE(garbage);
    // At most 300 bytes of message and then the ellipsis, which takes 3 bytes in UTF-8.
    EXPECT_LE(garbage.error().size(), 300u + 3u);
}

TEST(Excerpt, CutsAtACharacterBoundaryAndRepairsBytes) {
    EXPECT_EQ(excerpt("  short  ", 200), "short");
    EXPECT_EQ(excerpt(std::string(200, 'a'), 200), std::string(200, 'a'));
    // The limit covers the text alone: 201 letters are cut to 200 and the ellipsis is added on
    // top, while exactly 200 stay as they are.
    EXPECT_EQ(excerpt(std::string(201, 'a'), 200), std::string(200, 'a') + "\u2026");
    // A two-byte letter straddling byte 200 is left out whole.
    EXPECT_EQ(excerpt(std::string(199, 'a') + "\u05D0" + "b", 200), std::string(199, 'a') + "\u2026");
    // The stray byte becomes one replacement character, and so does the cut-off sequence at the
    // end, both of its bytes together. The literal is split so that the letter b is not read as
    // part of the hex escape.
    EXPECT_EQ(excerpt("a\xff"
                      "b\xe2\x82",
                      200),
              "a\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace korvane::weather
