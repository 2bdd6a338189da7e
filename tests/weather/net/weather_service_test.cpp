/*
 * Sends real HTTP requests from the weather fetch to a fake service and compares the ticker line,
 * the request paths and headers, the error texts and the cache file. Some tests call
 * fetch_nws_ticker directly. The others go through WeatherState, where ticker_line with a chosen
 * moment starts a fetch, wait_answer takes the result over, and text, status or the cache file is
 * checked afterwards. The request's api_origin is what leads a fetch to the fake. A test's folder
 * and log sink belong to it alone, so cached lines and warnings do not carry over.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <nlohmann/json.hpp>

#include "core/file.h"
#include "core/log.h"
#include "fakes/certificate.h"
#include "fakes/fake_weather.h"
#include "platform/http.h"
#include "support/wait.h"
#include "weather/weather.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace korvane::weather {
namespace {

using fakes::FakeWeatherService;
using fakes::WeatherDocument;
using fakes::WeatherFault;

// The line the fake's default documents make at three periods in New York.
const std::string default_line =
    "Weather updated: Dec 14, 2026, 6:05 AM EST | \u2601 45\u00B0F Partly Cloudy | \u2601 Tonight: Cloudy, with a "
    "low around 38. | \u2600 Monday: Sunny, with a high near 52. | \u2600 Monday Night 35\u00B0F: Clear";

// The moment is in UTC, so at(10, 0) is 5:00 AM in New York on that day. The 6:05 AM in
// default_line therefore comes from the fake's documents and not from this clock.
Moment at(int hour, int minute) {
    return Moment{date::sys_days{date::year{2026} / 12 / 14} + std::chrono::hours{hour} + std::chrono::minutes{minute}};
}

class WeatherServiceTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the HTTP setup is done before any fetch
    // thread exists.
    static void SetUpTestSuite() { platform::http_global_init(); }

    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's cache file.
        dir = fs::temp_directory_path() / ("korvane-weather-net-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused. A folder left by an earlier run could otherwise give a
        // WeatherState a cached line at its start.
        fs::remove_all(dir);
        fs::create_directories(dir);
        log::attach("korvane::data", sink_);
    }
    void TearDown() override {
        log::detach(sink_);
        fs::remove_all(dir);
    }

    WeatherRequest request_for(const FakeWeatherService& fake) const {
        WeatherRequest r;
        // locate_zone throws when the time zone database lacks the name, so a machine without zone
        // data fails here and not in a comparison of lines. The decltype cast follows whatever
        // type the zone field has.
        r.zone = {decltype(r.zone.zone)(date::locate_zone("America/New_York")), false};
        r.user_agent = "Korvane/0.7.2 (+https://boards.korvane.example)";
        // Three periods after the current hour: Tonight, Monday and Monday Night in default_line.
        r.max_periods = 3;
        r.latitude = 40.7128;
        r.longitude = -74.006;
        r.api_origin = fake.origin();
        return r;
    }

    // No fetcher is set here, so the state does its own fetch over HTTP against the fake. The 30
    // minutes are the step by which the fault test moves its clock.
    WeatherSetup setup_for(const FakeWeatherService& fake) const {
        WeatherSetup s;
        s.config_dir = dir;
        s.request = request_for(fake);
        s.refresh_minutes = 30;
        return s;
    }

    // While a fetch is in flight, each poll calls collect() to take a finished answer over on this
    // thread, and the comma expression then yields false so that the flag is read again. A failed
    // ASSERT here leaves only this helper, and the calling test goes on.
    void wait_answer(WeatherState& state) {
        test_support::wait_until([&] { return !state.fetch_in_flight() || (state.collect(), false); });
        ASSERT_FALSE(state.fetch_in_flight());
    }

    // Copies the warnings, oldest first, on each call. The payload is a view without a terminating
    // zero, so it is copied by pointer and size.
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& m : sink_->last_raw())
            if (m.level == spdlog::level::warn) out.emplace_back(m.payload.data(), m.payload.size());
        return out;
    }

    fs::path dir;
    // The ring keeps the last 64 messages of all levels, so a count of warnings holds only while a
    // test logs no more than that.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

TEST_F(WeatherServiceTest, ForecastLineOverHttpsWithTheServicesHeaders) {
    const auto certificate = fakes::make_test_certificate();
    FakeWeatherService fake(certificate);
    auto request = request_for(fake);
    // The fake's own certificate serves as the CA bundle, which lets the client verify the
    // connection without the system's store.
    request.ca_bundle_path = certificate.write_certificate(dir).string();
    // A raw CR LF in the value would end the header line and make the rest a header of its own.
    // The run of CR, LF and space is expected to arrive as one space, and the line feed at the end
    // is dropped.
    request.user_agent = "Board\r\n X-Injected: 1 (+mailto:gabbai@example.org)\n";

    auto line = fetch_nws_ticker(request);
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(*line, default_line);

    const auto requests = fake.requests();
    // The points request has to come first, because its answer holds the addresses of the other
    // two.
    ASSERT_EQ(requests.size(), 3u);
    // Coordinates go out with four decimals: -74.006 becomes -74.0060.
    EXPECT_EQ(requests[0].path, "/points/40.7128,-74.0060");
    EXPECT_EQ(requests[1].path, "/gridpoints/OKX/33,35/forecast");
    EXPECT_EQ(requests[2].path, "/gridpoints/OKX/33,35/forecast/hourly");
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Accept"), "application/geo+json");
        EXPECT_EQ(r.header("User-Agent"), "Board X-Injected: 1 (+mailto:gabbai@example.org)");
        EXPECT_EQ(r.header("X-Injected"), "");
    }
}

// The forecast links of an answer that came over https are fetched over https only: a link in
// clear text would let anyone on the way write the board's forecast.
TEST_F(WeatherServiceTest, ForecastLinksOfTheAnswerAreFetchedOverHttpsOnly) {
    const auto certificate = fakes::make_test_certificate();
    FakeWeatherService fake(certificate);
    FakeWeatherService plain;
    // The points answer itself comes over https, but the links in it lead to the second fake,
    // which has no certificate and so a clear-text origin.
    fake.set_document(WeatherDocument::points, FakeWeatherService::default_points(plain.origin(), "40.7128,-74.0060"));
    auto request = request_for(fake);
    request.ca_bundle_path = certificate.write_certificate(dir).string();

    auto line = fetch_nws_ticker(request);
    EXPECT_EQ(line, fail("NWS points answer gives a forecast address that is not https: " + plain.forecast_url()));
    // The link is refused before any connection is made: the second fake sees nothing, and the
    // first sees the points request alone.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(WeatherServiceTest, EachFaultEndsTheFetchWithItsErrorText) {
    FakeWeatherService fake;
    const std::string points = fake.origin() + "/points/40.7128,-74.0060";
    const std::string forecast = fake.forecast_url();
    const std::string hourly = fake.hourly_url();
    struct Case {
        WeatherDocument document;
        WeatherFault fault;
        std::string starts_with;
        // Empty where the end of the text is left open, since every string ends with the empty
        // string.
        std::string ends_with;
    };
    const Case cases[] = {
        {WeatherDocument::points, WeatherFault::not_found, "NWS 404 for " + points + ": {", "\u2026"},
        {WeatherDocument::forecast, WeatherFault::server_error, "NWS 500 for " + forecast + ": {", "\u2026"},
        {WeatherDocument::hourly, WeatherFault::unavailable_html,
         "NWS 503 for " + hourly + ": <HTML><HEAD><TITLE>Service Unavailable</TITLE>", "\u2026"},
        {WeatherDocument::hourly, WeatherFault::malformed_json,
         "NWS JSON decode failed for " + hourly + ": parse error at line ", ""},
        {WeatherDocument::points, WeatherFault::missing_fields,
         "NWS JSON decode failed for " + points + ": struct NwsPointsProperties: missing field `forecastHourly`", ""},
        {WeatherDocument::forecast, WeatherFault::missing_fields,
         "NWS JSON decode failed for " + forecast + ": struct NwsForecastProperties: missing field `updateTime`", ""},
        {WeatherDocument::hourly, WeatherFault::missing_fields,
         "NWS JSON decode failed for " + hourly + ": struct NwsHourlyProperties: missing field `periods`", ""},
        {WeatherDocument::forecast, WeatherFault::redirect_to_ftp, "NWS request failed for " + forecast + ": ", ""},
    };
    // Each fault in turn after a good forecast: its error text, a WARN, and the good line stays.
    WeatherState state(setup_for(fake));
    // Each case adds one full interval, so the eight faulty fetches start from 10:30 to 14:00.
    Moment now = at(10, 0);
    state.ticker_line(now);
    wait_answer(state);
    ASSERT_EQ(state.text(), default_line);
    for (const auto& c : cases) {
        // The case before may have set its fault on another document, and a points fault left
        // standing would end the fetch before the forecast is asked for.
        fake.set_fault(WeatherDocument::points, WeatherFault::none);
        fake.set_fault(WeatherDocument::forecast, WeatherFault::none);
        fake.set_fault(WeatherDocument::hourly, WeatherFault::none);
        fake.set_fault(c.document, c.fault);
        now += 30min;
        // This call starts the fetch that will fail. The one after wait_answer has the same
        // moment, so it starts nothing and shows what the failure left.
        EXPECT_EQ(state.ticker_line(now), default_line);
        wait_answer(state);
        EXPECT_EQ(state.ticker_line(now), default_line);
        const auto report = state.status();
        EXPECT_EQ(report.status, WeatherStatus::failed);
        EXPECT_TRUE(report.last_error.starts_with(c.starts_with)) << report.last_error;
        EXPECT_TRUE(report.last_error.ends_with(c.ends_with)) << report.last_error;
        ASSERT_FALSE(warnings().empty());
        EXPECT_TRUE(warnings().back().starts_with("weather fetch failed: " + c.starts_with)) << warnings().back();
    }
    // One warning for each failed fetch and none for the good one before them.
    EXPECT_EQ(warnings().size(), std::size(cases));
    EXPECT_EQ(*read_file(dir / ".weather-cache.txt"), default_line);

    // A quoted error page is its first 200 bytes.
    fake.set_fault(WeatherDocument::forecast, WeatherFault::none);
    fake.set_fault(WeatherDocument::hourly, WeatherFault::unavailable_html);
    const auto quoted = fetch_nws_ticker(request_for(fake)).error();
    // Sizes are in bytes: the text before the quote, 200 bytes of the page and three for the
    // ellipsis in UTF-8.
    EXPECT_EQ(quoted.size(), ("NWS 503 for " + hourly + ": ").size() + 200 + std::string("\u2026").size());
}

TEST_F(WeatherServiceTest, HostileOrUnusableAnswersFailCleanly) {
    FakeWeatherService fake;
    auto forecast = FakeWeatherService::default_forecast();
    // JSON has one number type, but the decoder takes only whole numbers here. The error must name
    // the period's index and the field.
    forecast["properties"]["periods"][0]["temperature"] = 72.5;
    fake.set_document(WeatherDocument::forecast, forecast);
    auto fractional = fetch_nws_ticker(request_for(fake));
    ASSERT_FALSE(fractional);
    EXPECT_EQ(fractional.error(), "NWS JSON decode failed for " + fake.forecast_url() +
                                      ": struct NwsForecastPeriod (periods[0]): field `temperature`: expected a "
                                      "signed 64-bit integer, found a floating-point number");

    // An answer far larger than any real one is refused, not held.
    auto hourly = FakeWeatherService::default_hourly();
    // 5 MiB is 5242880 bytes, above the limit of 4194304 that the error text gives.
    hourly["properties"]["periods"][0]["shortForecast"] = std::string(5u * 1024 * 1024, 'x');
    // The forecast is fetched before the hourly document, so the fractional temperature would
    // otherwise end this fetch first.
    fake.set_document(WeatherDocument::forecast, FakeWeatherService::default_forecast());
    fake.set_document(WeatherDocument::hourly, hourly);
    auto huge = fetch_nws_ticker(request_for(fake));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(),
              "NWS request failed for " + fake.hourly_url() + ": the answer is larger than 4194304 bytes");

    // The points answer names a peer that is not there: a transport error for that URL.
    auto points = FakeWeatherService::default_points(fake.origin(), "40.7128,-74.0060");
    // Nothing is expected to listen on port 1 of the loopback address. Only the start of the error
    // is compared, because the rest is the transport's own wording.
    points["properties"]["forecast"] = "https://127.0.0.1:1/forecast";
    fake.set_document(WeatherDocument::points, points);
    auto refused = fetch_nws_ticker(request_for(fake));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("NWS request failed for https://127.0.0.1:1/forecast: "))
        << refused.error();
}

TEST_F(WeatherServiceTest, TheTickerStepNeverWaitsForTheService) {
    FakeWeatherService fake;
    fake.set_fault(WeatherDocument::points, WeatherFault::slow);
    WeatherState state(setup_for(fake));

    EXPECT_EQ(state.ticker_line(at(10, 0)), "Weather temporarily unavailable");
    // The service now holds the request; the step has long returned and still answers at once.
    ASSERT_TRUE(fake.slow_gate().wait_for_holders(1));
    EXPECT_EQ(state.ticker_line(at(10, 0)), "Weather temporarily unavailable");
    EXPECT_EQ(state.status().status, WeatherStatus::fetching);

    // The gate has to open before wait_answer, or the wait would run to its bound with the fetch
    // still held.
    fake.slow_gate().release();
    wait_answer(state);
    // One minute later is well within the interval, so this shows the collected line and starts no
    // second fetch.
    EXPECT_EQ(state.ticker_line(at(10, 1)), default_line);
    EXPECT_EQ(*read_file(dir / ".weather-cache.txt"), default_line);
}

TEST_F(WeatherServiceTest, TheCachedLineShowsAtTheNextStart) {
    FakeWeatherService fake;
    {
        // The inner scope destroys this state, which leaves the cache file as the only way for the
        // line to reach the next one.
        WeatherState state(setup_for(fake));
        state.ticker_line(at(10, 0));
        wait_answer(state);
        EXPECT_EQ(state.ticker_line(at(10, 0)), default_line);
    }

    // The next start shows the cached line before its first fetch answers.
    fake.set_fault(WeatherDocument::points, WeatherFault::slow);
    WeatherState restarted(setup_for(fake));
    // The points answer is held by the gate, so the line can only come from the cache.
    EXPECT_EQ(restarted.ticker_line(at(11, 0)), default_line);
    ASSERT_TRUE(fake.slow_gate().wait_for_holders(1));
    fake.slow_gate().release();
    wait_answer(restarted);
    EXPECT_EQ(restarted.status().status, WeatherStatus::active);
}

}  // namespace
}  // namespace korvane::weather
