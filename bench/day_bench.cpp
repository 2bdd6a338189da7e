#include <benchmark/benchmark.h>

#include <date/date.h>

#include "data/config_provider.h"

namespace {

using namespace std::chrono_literals;
using korvane::data::Moment;

korvane::config::AppConfig new_york() {
    korvane::config::AppConfig config;
    config.timezone = "America/New_York";
    config.services.rules = {korvane::config::ServiceRule{}};
    return config;
}

const Moment noon{date::sys_days{date::year{2026} / 12 / 15} + 17h};

// One displayed second: the call the board makes once a second.
void BM_ConfigProviderGet(benchmark::State& state) {
    korvane::data::ConfigProvider provider(new_york());
    std::int64_t second = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(provider.get(noon + std::chrono::seconds{second++ % 60}, "ticker"));
    }
}
BENCHMARK(BM_ConfigProviderGet);

// A year of days, one call each: every call is a new local date.
void BM_ConfigProviderGetYearOfDays(benchmark::State& state) {
    korvane::data::ConfigProvider provider(new_york());
    for (auto _ : state) {
        for (int day = 0; day < 365; ++day) benchmark::DoNotOptimize(provider.get(noon + date::days{day}, "ticker"));
    }
    state.SetItemsProcessed(state.iterations() * 365);
}
BENCHMARK(BM_ConfigProviderGetYearOfDays)->Unit(benchmark::kMillisecond);

}  // namespace
