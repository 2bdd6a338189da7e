#include "platform/sun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <date/tz.h>
#include <gtest/gtest.h>

#include "platform/hebcal_process.h"

namespace {

using namespace std::chrono;
using korvane::platform::SolarDay;
using korvane::platform::sunrise_altitude_radians;

struct Place {
    const char* name;
    int latitude_degrees, latitude_minutes;    // north
    int longitude_degrees, longitude_minutes;  // east
    const char* zone;
    int solstice_days = 0;  // compare only this many days either side of the solstices; 0: every day
};

void PrintTo(const Place& place, std::ostream* out) {
    *out << place.name;
}

double degrees_of(int degrees, int minutes) {
    return degrees + (degrees < 0 ? -minutes : minutes) / 60.0;
}

// Every day of 2026 against hebcal's sunrise and sunset, which it prints in whole local minutes.
// hebcal takes the sun's declination at noon; we take it at the moment itself, which near the
// equinoxes at 64 degrees north moves the times up to two minutes, so Reykjavik is compared
// around midsummer and midwinter.
class SunAgainstHebcal : public ::testing::TestWithParam<Place> {};

TEST_P(SunAgainstHebcal, EveryDayOfAYearWithinAMinute) {
    const Place& place = GetParam();
    // hebcal takes degrees,minutes with a positive longitude west.
    const auto output = korvane::testing::run_hebcal(
        {"-h", "-x", "-O", "-E", "-g", "-l",
         std::to_string(place.latitude_degrees) + "," + std::to_string(place.latitude_minutes), "-L",
         std::to_string(-place.longitude_degrees) + "," + std::to_string(place.longitude_minutes), "-z", place.zone,
         "2026"});
    ASSERT_TRUE(output);
    const date::time_zone* zone = date::locate_zone(place.zone);
    const double latitude = degrees_of(place.latitude_degrees, place.latitude_minutes);
    const double longitude = degrees_of(place.longitude_degrees, place.longitude_minutes);

    int days = 0;
    std::vector<std::string> mismatches;
    const char* line = output->c_str();
    while (*line) {
        int y = 0;
        unsigned m = 0, d = 0;
        int rise_h = 0, rise_m = 0, set_h = 0, set_m = 0;
        if (std::sscanf(line, "%d-%u-%u Sunrise: %d:%d; Sunset:%d:%d", &y, &m, &d, &rise_h, &rise_m, &set_h, &set_m) ==
            7) {
            ++days;
            const date::year_month_day civil = date::year{y} / date::month{m} / date::day{d};
            const auto near = [&](date::year_month_day solstice) {
                return std::abs((date::sys_days{civil} - date::sys_days{solstice}).count()) <= place.solstice_days;
            };
            if (place.solstice_days > 0 && !near(date::year{y} / 6 / 21) && !near(date::year{y} / 12 / 21) &&
                !near(date::year{y - 1} / 12 / 21)) {
                line = std::strchr(line, '\n');
                line = line ? line + 1 : "";
                continue;
            }
            const SolarDay day(civil, latitude, longitude);
            const auto rise = day.morning(sunrise_altitude_radians);
            const auto set = day.evening(sunrise_altitude_radians);
            // Minutes of the local day, compared around the clock (a sunset may pass midnight).
            auto check = [&](const char* what, std::optional<date::sys_seconds> ours, int hour, int minute) {
                if (!ours) {
                    mismatches.push_back(date::format("%F ", civil) + what + ": none");
                    return;
                }
                const auto local = date::zoned_time{zone, *ours}.get_local_time();
                const auto of_day = duration_cast<seconds>(local - floor<date::days>(local)).count();
                long difference = of_day / 60 - (hour * 60 + minute);
                difference = (difference % 1440 + 1440 + 720) % 1440 - 720;
                if (std::abs(difference) > 1)
                    mismatches.push_back(date::format("%F ", civil) + what + ": hebcal " + std::to_string(hour) + ":" +
                                         std::to_string(minute) + ", ours " + date::format("%T", local));
            };
            check("sunrise", rise, rise_h, rise_m);
            check("sunset", set, set_h, set_m);
        }
        const char* end = std::strchr(line, '\n');
        if (!end) break;
        line = end + 1;
    }
    EXPECT_EQ(days, 365);
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, first " << mismatches.front();
}

INSTANTIATE_TEST_SUITE_P(Places, SunAgainstHebcal,
                         ::testing::Values(Place{"NewYork", 40, 43, -74, 0, "America/New_York"},
                                           Place{"Jerusalem", 31, 47, 35, 14, "Asia/Jerusalem"},
                                           Place{"Honolulu", 21, 18, -157, 52, "Pacific/Honolulu"},
                                           Place{"Reykjavik", 64, 9, -21, 57, "Atlantic/Reykjavik", 10}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Sun, PolarDayNightAndBadPositionsGiveNothing) {
    const double altitude = sunrise_altitude_radians;
    // Tromsø: polar night in December, midnight sun in June; the South Pole's seasons reversed.
    for (const auto& [civil, latitude] :
         {std::pair{date::year{2026} / 12 / 21, 69.65}, std::pair{date::year{2026} / 6 / 21, 69.65},
          std::pair{date::year{2026} / 6 / 21, -89.0}}) {
        const SolarDay day(civil, latitude, 18.96);
        EXPECT_FALSE(day.morning(altitude)) << latitude;
        EXPECT_FALSE(day.evening(altitude)) << latitude;
    }
    const double nan = std::nan("");
    EXPECT_FALSE(SolarDay(date::year{2026} / 3 / 20, nan, 0).morning(altitude));
    EXPECT_FALSE(SolarDay(date::year{2026} / 3 / 20, 91, 0).morning(altitude));
    EXPECT_FALSE(SolarDay(date::year{2026} / 3 / 20, 0, 181).evening(altitude));
    EXPECT_FALSE(SolarDay(date::year{2026} / 2 / 30, 0, 0).evening(altitude));
    // Tromsø still has a sunrise in early March.
    EXPECT_TRUE(SolarDay(date::year{2026} / 3 / 1, 69.65, 18.96).morning(altitude));
}

TEST(Sun, HeightLowersTheHorizon) {
    // At the equator at the equinox the sun climbs straight up at 15 degrees an hour, so the
    // horizon of an observer 100 m up, 2.076' * 10 = 20.76' lower, is reached 83 s earlier.
    const date::year_month_day equinox = date::year{2026} / 3 / 20;
    SolarDay ground(equinox, 0.0, 0.0);
    SolarDay raised(equinox, 0.0, 0.0);
    raised.set_height(100.0);
    const auto earlier = *ground.morning(sunrise_altitude_radians) - *raised.morning(sunrise_altitude_radians);
    const auto later = *raised.evening(sunrise_altitude_radians) - *ground.evening(sunrise_altitude_radians);
    EXPECT_NEAR(static_cast<double>(earlier.count()), 83.0, 2.0);
    EXPECT_NEAR(static_cast<double>(later.count()), 83.0, 2.0);

    // Elsewhere the raised observer's sunrise is the ground's sunrise at the lowered altitude;
    // a negative height raises the horizon instead.
    const date::year_month_day summer = date::year{2026} / 6 / 1;
    const double dip = 2.076 / 60.0 * std::sqrt(800.0) * std::numbers::pi / 180.0;
    SolarDay jerusalem(summer, 31.78, 35.23);
    SolarDay mountain(summer, 31.78, 35.23);
    mountain.set_height(800.0);
    SolarDay dead_sea(summer, 31.78, 35.23);
    dead_sea.set_height(-800.0);
    auto near = [](date::sys_seconds a, date::sys_seconds b) { return std::abs((a - b).count()) <= 1; };
    EXPECT_TRUE(near(*mountain.morning(sunrise_altitude_radians), *jerusalem.morning(sunrise_altitude_radians - dip)));
    EXPECT_TRUE(near(*mountain.evening(sunrise_altitude_radians), *jerusalem.evening(sunrise_altitude_radians - dip)));
    EXPECT_TRUE(near(*dead_sea.morning(sunrise_altitude_radians), *jerusalem.morning(sunrise_altitude_radians + dip)));
    EXPECT_LT(*mountain.morning(sunrise_altitude_radians), *jerusalem.morning(sunrise_altitude_radians));
}

}  // namespace
