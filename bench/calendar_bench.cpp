#include <benchmark/benchmark.h>

#include <date/date.h>

#include "data/hebrew_dates.h"
#include "platform/hebrew_calendar.h"
#include "platform/sun.h"

namespace {

using namespace korvane::platform;

void BM_CivilToHebrewAndBack(benchmark::State& state) {
    date::sys_days day{date::year{2026} / 2 / 2};
    for (auto _ : state) {
        const auto hebrew = to_hebrew(day);
        benchmark::DoNotOptimize(to_civil(*hebrew));
        day += date::days{1};  // a new day each time, as the board's searches ask
    }
}
BENCHMARK(BM_CivilToHebrewAndBack);

// One year's lists, both locations, computed afresh: the cost of a memo miss.
void BM_YearListsBothLocations(benchmark::State& state) {
    std::uint16_t year = 5700;
    for (auto _ : state) {
        for (const Location location : {Location::diaspora, Location::israel})
            for (const auto kind : {SpecialDayKind::yom_tov, SpecialDayKind::special_weekday,
                                    SpecialDayKind::shabbos_portion, SpecialDayKind::special_portion})
                benchmark::DoNotOptimize(special_days(year, location, kind));
        year = static_cast<std::uint16_t>(year == 5900 ? 5700 : year + 1);  // beyond the per-thread memo
    }
}
BENCHMARK(BM_YearListsBothLocations);

void BM_SunriseAndSunset(benchmark::State& state) {
    SolarDay day(date::year{2026} / 6 / 21, 40.7167, -74.0);
    day.set_height(30.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(day.morning(sunrise_altitude_radians));
        benchmark::DoNotOptimize(day.evening(sunrise_altitude_radians));
    }
}
BENCHMARK(BM_SunriseAndSunset);

// The coming-event search at its longest: 400 days, each converted and matched against that
// year's Yom Tov and special-weekday lists.
void BM_ComingEventSearch400Days(benchmark::State& state) {
    const date::local_days today{date::year{2026} / 1 / 1};
    for (auto _ : state) {
        int matches = 0;
        for (int ahead = 1; ahead <= 400; ++ahead) {
            const HebrewDate e = korvane::data::hebrew_date_for_local_date(today + date::days{ahead}, nullptr);
            for (const auto kind : {SpecialDayKind::yom_tov, SpecialDayKind::special_weekday})
                for (const SpecialDay& d : special_days(e.year, Location::diaspora, kind)) matches += d.date == e;
        }
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_ComingEventSearch400Days)->Unit(benchmark::kMicrosecond);

}  // namespace
