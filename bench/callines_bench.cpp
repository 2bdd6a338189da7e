#include <benchmark/benchmark.h>

#include <date/date.h>
#include <date/tz.h>

#include "data/calendar_lines.h"
#include "data/config_provider.h"
#include "data/shabbos_times.h"
#include "data/status_line.h"

namespace {

using namespace date::literals;

// The day after the Tenth of Teves of a leap year: the coming event (the Fast of Esther in Adar II)
// is about three months away, the longest search of the year.
const date::year_month_day longest_gap = 2026_y / 12 / 21;

void BM_CalendarLinesLongestEventSearch(benchmark::State& state) {
    const auto zone = korvane::data::Zone::named("America/New_York").value();
    for (auto _ : state) benchmark::DoNotOptimize(korvane::data::calendar_lines(longest_gap, zone, false));
}
BENCHMARK(BM_CalendarLinesLongestEventSearch);

// Every line of this module for each day of a year, in turn.
void BM_CalendarLinesYearOfDays(benchmark::State& state) {
    const auto zone = korvane::data::Zone::named("Asia/Jerusalem").value();
    auto day = date::sys_days{2026_y / 1 / 1};
    for (auto _ : state) {
        auto lines = korvane::data::calendar_lines(day, zone, true);
        auto today = korvane::platform::to_hebrew(day).value();
        benchmark::DoNotOptimize(korvane::data::bottom_status_he(day, today, true, "A • B", lines.molad_he));
        benchmark::DoNotOptimize(korvane::data::pirkei_avot_text(day, true, false));
        day += date::days{1};
        if (day == date::sys_days{2027_y / 1 / 1}) day = date::sys_days{2026_y / 1 / 1};
    }
}
BENCHMARK(BM_CalendarLinesYearOfDays);

// The whole per-second call on that day, with the owner's status text to filter.
void BM_ConfigProviderGetLongestEventSearch(benchmark::State& state) {
    korvane::config::AppConfig config;
    config.timezone = "America/New_York";
    config.content.bottom_status_he = "ברוכים הבאים • ותן טל ומטר • שיעור בערב";
    korvane::data::ConfigProvider provider(config);
    const auto noon = korvane::data::Moment{date::sys_days{longest_gap}} + std::chrono::hours{17};
    for (auto _ : state) benchmark::DoNotOptimize(provider.get(noon, "ticker"));
}
BENCHMARK(BM_ConfigProviderGetLongestEventSearch);

}  // namespace
