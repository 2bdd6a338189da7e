/*
 * Runs a ConfigProvider against a fake weather service and checks the ticker text it returns. A
 * get call does not wait for the service: it may start a fetch, and a later get shows the result.
 * The finished line is also written to .weather-cache.txt beside the configuration file, and a new
 * provider shows that line while its own fetch is under way. Each test works in its own temporary
 * directory, and get_settled drives a provider until its fetch is over.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/file.h"
#include "data/config_provider.h"
#include "fakes/fake_weather.h"
#include "platform/http.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace korvane::data {
namespace {

using fakes::FakeWeatherService;
using fakes::WeatherDocument;
using fakes::WeatherFault;

// The line for the fake service's default documents under weather_on: current conditions, then
// three forecast periods, as max_periods is 3.
const std::string default_line =
    "Weather updated: Dec 14, 2026, 6:05 AM EST | \u2601 45\u00B0F Partly Cloudy | \u2601 Tonight: Cloudy, with a "
    "low around 38. | \u2600 Monday: Sunny, with a high near 52. | \u2600 Monday Night 35\u00B0F: Clear";

// New York is at UTC-5 in December, so 15:00 UTC is 10 am there.
const Moment ten_am{date::sys_days{date::year{2026} / 12 / 14} + 15h};

class WeatherProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::http_global_init(); }
    void SetUp() override {
        // The process id and test name keep apart tests that run at the same time in separate
        // processes.
        dir = fs::temp_directory_path() / ("korvane-provider-weather-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static config::AppConfig weather_on() {
        config::AppConfig config;
        config.location.latitude = 40.7128;
        config.location.longitude = -74.006;
        config.timezone = "America/New_York";
        config.ticker_text = "Welcome to the shul";
        config.weather.enabled = true;
        config.weather.max_periods = 3;
        config.normalize_runtime();
        return config;
    }

    // Calls `get` until the fetch it started has answered. The bound only keeps a broken test
    // from hanging the run.
    static DisplayData get_settled(ConfigProvider& provider, Moment now) {
        auto d = provider.get(now, "Welcome to the shul");
        // The check comes before the next get, so once no fetch is in flight, d is the record of
        // the last call made.
        test_support::wait_until([&] {
            if (!provider.weather().fetch_in_flight()) return true;
            d = provider.get(now, "Welcome to the shul");
            return false;
        });
        EXPECT_FALSE(provider.weather().fetch_in_flight());
        return d;
    }

    fs::path dir;
};

TEST_F(WeatherProviderTest, GetNeverWaitsAndTheForecastTakesTheTickersPlace) {
    FakeWeatherService fake;
    fake.set_fault(WeatherDocument::points, WeatherFault::slow);
    ConfigProvider provider(weather_on(), dir / "config.toml", fake.origin());

    EXPECT_EQ(provider.get(ten_am, "Welcome to the shul").ticker_text, "Weather temporarily unavailable");
    // The service holds its answer; `get` has returned and returns again without it.
    ASSERT_TRUE(fake.slow_gate().wait_for_holders(1));
    EXPECT_EQ(provider.get(ten_am + 1s, "Welcome to the shul").ticker_text, "Weather temporarily unavailable");
    EXPECT_EQ(provider.weather().status().status, weather::WeatherStatus::fetching);

    fake.slow_gate().release();
    EXPECT_EQ(get_settled(provider, ten_am + 2s).ticker_text, default_line);
    EXPECT_EQ(*read_file(dir / ".weather-cache.txt"), default_line);
    // At least three get calls led to three requests in all, so calls made during a fetch do not
    // start another.
    EXPECT_EQ(fake.requests().size(), 3u);

    // A replaced provider shows the cached line in the very call that starts its own fetch.
    fake.set_fault(WeatherDocument::points, WeatherFault::server_error);
    ConfigProvider next(weather_on(), dir / "config.toml", fake.origin());
    EXPECT_EQ(next.get(ten_am + 3s, "Welcome to the shul").ticker_text, default_line);
    EXPECT_TRUE(next.weather().fetch_in_flight());
    // The error answer leaves the cached line in place.
    EXPECT_EQ(get_settled(next, ten_am + 4s).ticker_text, default_line);
}

TEST_F(WeatherProviderTest, StatusMessagesComeBeforeTheForecast) {
    FakeWeatherService fake;
    // The file's closing line break must not reach the ticker.
    ASSERT_TRUE(replace_file(dir / ".weather-cache.txt", "cached forecast\n", 0644));
    auto config = weather_on();
    config.location.latitude = 91.0;  // no sun: a configuration error heads the line
    ConfigProvider provider(config, dir / "config.toml", fake.origin());
    EXPECT_EQ(provider.get(ten_am, "Welcome to the shul").ticker_text,
              "Configuration error: invalid coordinates (91, -74.006) | cached forecast");
    // Leaves no fetch in flight when provider and fake go out of scope.
    get_settled(provider, ten_am);
}

TEST_F(WeatherProviderTest, WeatherStaysOffWithoutAnOperatorContact) {
    FakeWeatherService fake;
    // With weather off, even an existing cache must not replace the announcement.
    ASSERT_TRUE(replace_file(dir / ".weather-cache.txt", "cached forecast", 0644));
    for (const char* agent : {"", "  \t", "Korvane (set contact in config.toml)", "Board; set contact here"}) {
        auto config = weather_on();
        // The agent changes after weather_on has normalized the configuration, so it is normalized
        // again below. Blank text and text that still says to set a contact both keep weather off.
        config.weather.user_agent = agent;
        config.weather.enabled = true;
        config.normalize_runtime();
        ConfigProvider provider(config, dir / "config.toml", fake.origin());
        EXPECT_EQ(provider.get(ten_am, "Welcome to the shul").ticker_text, "Welcome to the shul") << agent;
        EXPECT_EQ(provider.weather().status().status, weather::WeatherStatus::never_fetched) << agent;
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(WeatherProviderTest, ABareConfigurationNameKeepsTheCacheInTheWorkingDirectory) {
    FakeWeatherService fake;
    const auto previous = fs::current_path();
    fs::current_path(dir);
    {
        // The working directory belongs to the whole process, so the block ends the provider
        // before it is changed back. A bare name has an empty parent path, which must mean the
        // current directory.
        ConfigProvider provider(weather_on(), fs::path("config.toml"), fake.origin());
        EXPECT_EQ(get_settled(provider, ten_am).ticker_text, default_line);
    }
    fs::current_path(previous);
    EXPECT_EQ(*read_file(dir / ".weather-cache.txt"), default_line);
}

}  // namespace
}  // namespace korvane::data
