/*
 * Measures decoding a large hourly forecast and asking for the ticker line when no fetch is
 * running. The forecast is generated as JSON text before timing starts. The ticker's fetcher
 * returns a fixed string, so neither benchmark needs the network.
 */
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "weather/weather.h"

namespace {

using namespace korvane::weather;

// The hourly forecast is the largest answer: a week of hours with the service's extra keys.
std::string hourly_document() {
    nlohmann::json periods = nlohmann::json::array();
    for (int i = 0; i < 156; ++i) {
        // The JSON library turns a list of pairs that start with a string into an object, which is
        // how both the period and its nested values are formed. Only the number and the
        // temperature, cycling from 40 to 49, differ between periods.
        periods.push_back({{"number", i + 1},
                           {"name", ""},
                           {"startTime", "2026-12-14T06:00:00-05:00"},
                           {"endTime", "2026-12-14T07:00:00-05:00"},
                           {"isDaytime", true},
                           {"temperature", 40 + i % 10},
                           {"temperatureUnit", "F"},
                           {"probabilityOfPrecipitation", {{"unitCode", "wmoUnit:percent"}, {"value", 2}}},
                           {"dewpoint", {{"unitCode", "wmoUnit:degC"}, {"value", -1.6666666666666667}}},
                           {"relativeHumidity", {{"unitCode", "wmoUnit:percent"}, {"value", 61}}},
                           {"windSpeed", "5 mph"},
                           {"windDirection", "W"},
                           {"icon", "https://api.weather.gov/icons/land/day/sct?size=small"},
                           {"shortForecast", "Partly Sunny"},
                           {"detailedForecast", ""}});
    }
    // Indenting by four adds whitespace that the decoder has to skip and that counts in the bytes
    // processed.
    return nlohmann::json{{"type", "Feature"}, {"properties", {{"periods", periods}}}}.dump(4);
}

void BM_DecodeHourlyWeek(benchmark::State& state) {
    const std::string body = hourly_document();
    for (auto _ : state) benchmark::DoNotOptimize(decode_hourly(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeHourlyWeek);

// The per-second cost on the user-interface thread while a forecast is shown and none is due.
void BM_TickerStepWhileIdle(benchmark::State& state) {
    WeatherSetup setup;
    setup.fetcher = [](const WeatherRequest&) -> korvane::Result<std::string> { return std::string("line"); };
    WeatherState weather(std::move(setup));
    const Moment start{std::chrono::sys_days{std::chrono::year{2026} / 12 / 14}};
    // The returned line is dropped; the loop below collects until no fetch is in flight, so
    // waiting for one stays out of the timing.
    weather.ticker_line(start);
    while (weather.fetch_in_flight()) weather.collect();
    // Each pass asks for the same instant, one minute after the start, so the forecast doesn't age
    // however many iterations run.
    for (auto _ : state) benchmark::DoNotOptimize(weather.ticker_line(start + std::chrono::minutes{1}));
}
BENCHMARK(BM_TickerStepWhileIdle);

}  // namespace
