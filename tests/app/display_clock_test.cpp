/*
 * Checks how a real instant, a day offset and an optional time of day combine into the moment that
 * is displayed. Each table case fills a TestClock, passes it with the real instant to
 * display_moment, and compares the result with an expected instant. Both instants are in UTC while
 * the override is New York local time, so an override of 10:00 in winter is expected as 15:00. The
 * other tests cover the limits of the offset, rounding to seconds and finding one row among the
 * zmanim.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/display_clock.h"
#include "data/zmanim.h"

namespace korvane::app {
namespace {

using namespace std::chrono;
using date::sys_days;

// The sum is counted in minutes; the cast brings it to the system clock's own unit, which differs
// between standard libraries.
system_clock::time_point utc(date::year_month_day day, hours h, minutes m = minutes{0}) {
    return time_point_cast<system_clock::duration>(sys_days{day} + h + m);
}

// Takes UTC figures, not New York ones: 17:00 on 8 March 2026 stands for 13:00 EDT.
data::Moment moment(date::year_month_day day, hours h, minutes m = minutes{0}) {
    return data::Moment{sys_days{day} + h + m};
}

data::Zone new_york() {
    auto zone = data::Zone::named("America/New_York");
    // EXPECT_TRUE does not end the function, so value_or is what keeps a missing zone from being
    // dereferenced; the test still fails.
    EXPECT_TRUE(zone.has_value());
    return zone.value_or(data::Zone{});
}

TEST(TestClock, OffsetSaturatesAtTheThirtyTwoBitLimits) {
    TestClock clock;
    // One below the limit: the first shift reaches it and the second must stay there, where a
    // plain 32-bit addition would overflow.
    clock.day_offset = std::numeric_limits<std::int32_t>::max() - 1;
    clock.shift_days(1);
    clock.shift_days(1);
    EXPECT_EQ(clock.day_offset, std::numeric_limits<std::int32_t>::max());
    clock.day_offset = std::numeric_limits<std::int32_t>::min();
    clock.shift_days(-1);
    EXPECT_EQ(clock.day_offset, std::numeric_limits<std::int32_t>::min());

    // Offset, override and text are given values together, so the comparison after reset() notices
    // one that was left behind.
    clock.day_offset = 3;
    clock.time_override = hours{7};
    clock.time_text = "07:00";
    EXPECT_TRUE(clock.active());
    clock.reset();
    EXPECT_EQ(clock, TestClock{});
    EXPECT_FALSE(clock.active());
}

// The override is a local time of day, while real and expected are UTC instants. With no override
// the real time of day is kept and just the days move.
struct ClockCase {
    const char* name;
    system_clock::time_point real;
    std::int32_t offset;
    std::optional<data::TimeOfDay> override_time;
    data::Moment expected;
};

class DisplayMoment : public ::testing::TestWithParam<ClockCase> {};

TEST_P(DisplayMoment, InNewYork) {
    const ClockCase& c = GetParam();
    TestClock clock;
    clock.day_offset = c.offset;
    clock.time_override = c.override_time;
    EXPECT_EQ(display_moment(c.real, clock, new_york()), c.expected);
}

using date::year;
// A date::year rather than an integer, so that y2026 / 2 / 12 builds a date instead of dividing.
constexpr auto y2026 = year{2026};

// With an override, the expected instant comes from the local date of the real time, moved by the
// offset, then the override on that date turned back into UTC. In OverrideWithOffset, 15:00 UTC is
// 10:00 EST on 12 February; two days later is the 14th, and 06:45 EST there is 11:45 UTC.
// OverrideKeepsMicroseconds cuts 1,500 ns down to 1 µs.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayMoment,
    ::testing::Values(
        ClockCase{"RealTime", utc(y2026 / 2 / 12, hours{15}), 0, std::nullopt, moment(y2026 / 2 / 12, hours{15})},
        // Added in UTC: across the spring change the local time moves by an hour.
        ClockCase{"OffsetAcrossDaylightSaving", utc(y2026 / 3 / 7, hours{17}), 1, std::nullopt,
                  moment(y2026 / 3 / 8, hours{17})},
        ClockCase{"NegativeOffset", utc(y2026 / 3 / 1, hours{12}), -30, std::nullopt,
                  moment(y2026 / 1 / 30, hours{12})},
        // 22:00 on 31 December in New York: the local date is the one the override keeps.
        ClockCase{"OverrideUsesTheLocalDate", utc(y2026 / 1 / 1, hours{3}), 0, hours{10},
                  moment(year{2025} / 12 / 31, hours{15})},
        ClockCase{"OverrideWithOffset", utc(y2026 / 2 / 12, hours{15}), 2, hours{6} + minutes{45},
                  moment(y2026 / 2 / 14, hours{11}, minutes{45})},
        // 02:30 does not exist on 8 March 2026: read as 03:30 EDT.
        ClockCase{"SkippedHourReadsOneHourLater", utc(y2026 / 3 / 8, hours{12}), 0, hours{2} + minutes{30},
                  moment(y2026 / 3 / 8, hours{7}, minutes{30})},
        ClockCase{"SkippedHourFromTheDayBefore", utc(y2026 / 3 / 7, hours{17}), 1, hours{2} + minutes{30},
                  moment(y2026 / 3 / 8, hours{7}, minutes{30})},
        // 01:30 happens twice on 1 November 2026: the first, still EDT.
        ClockCase{"RepeatedHourTakesTheEarlier", utc(y2026 / 11 / 1, hours{16}), 0, hours{1} + minutes{30},
                  moment(y2026 / 11 / 1, hours{5}, minutes{30})},
        // After 2037 the zone file lists no changes; its rule keeps summer time and its gaps.
        ClockCase{"OverrideAfter2037KeepsSummerTime", utc(year{2038} / 7 / 4, hours{15}), 0, hours{10},
                  moment(year{2038} / 7 / 4, hours{14})},
        ClockCase{"OverrideAfter2037InWinter", utc(year{2038} / 12 / 14, hours{15}), 0, hours{10},
                  moment(year{2038} / 12 / 14, hours{15})},
        ClockCase{"SkippedHourAfter2037ReadsOneHourLater", utc(year{2038} / 3 / 14, hours{12}), 0,
                  hours{2} + minutes{30}, moment(year{2038} / 3 / 14, hours{7}, minutes{30})},
        ClockCase{"RepeatedHourAfter2037TakesTheEarlier", utc(year{2038} / 11 / 7, hours{16}), 0,
                  hours{1} + minutes{30}, moment(year{2038} / 11 / 7, hours{5}, minutes{30})},
        ClockCase{"OverrideKeepsMicroseconds", utc(y2026 / 2 / 12, hours{15}), 0, hours{9} + nanoseconds{1'500},
                  moment(y2026 / 2 / 12, hours{14}) + microseconds{1}},
        // The extreme offsets stay inside the civil years 1 to 9999.
        ClockCase{"LargestOffsetIsClamped", utc(y2026 / 2 / 12, hours{15}), std::numeric_limits<std::int32_t>::max(),
                  std::nullopt, data::Moment{sys_days{year{10000} / 1 / 1}} - microseconds{1}},
        ClockCase{"SmallestOffsetIsClamped", utc(y2026 / 2 / 12, hours{15}), std::numeric_limits<std::int32_t>::min(),
                  std::nullopt, data::Moment{sys_days{year{1} / 1 / 1}}},
        ClockCase{"LastDayInReach", utc(y2026 / 2 / 12, hours{15}), 2'912'400, std::nullopt,
                  moment(year{9999} / 12 / 31, hours{15})},
        ClockCase{"OneDayPastTheLast", utc(y2026 / 2 / 12, hours{15}), 2'912'401, std::nullopt,
                  data::Moment{sys_days{year{10000} / 1 / 1}} - microseconds{1}},
        ClockCase{"LargestOffsetWithOverride", utc(y2026 / 2 / 12, hours{15}), std::numeric_limits<std::int32_t>::max(),
                  hours{12}, data::Moment{sys_days{year{9999} / 12 / 31} + hours{4} + minutes{59} + seconds{59}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DisplayMoment, OverrideWithoutAZoneIsUtc) {
    TestClock clock;
    // 01:00 UTC on the 12th is still the 11th in New York, so a local zone slipping in would
    // change the result.
    clock.time_override = hours{23};
    EXPECT_EQ(display_moment(utc(y2026 / 2 / 12, hours{1}), clock, data::Zone{}), moment(y2026 / 2 / 12, hours{23}));
}

TEST(DisplaySecond, RoundsTowardsThePast) {
    EXPECT_EQ(display_second(data::Moment{seconds{10} + milliseconds{999}}), 10);
    // One microsecond before the epoch belongs to second -1; plain integer division would cut it
    // to 0.
    EXPECT_EQ(display_second(data::Moment{-microseconds{1}}), -1);
}

// The latest-Shema row is the fourth of the ten zmanim rows in either board language; a list that
// is not those rows has none.
TEST(ShemaRow, FoundByItsPlaceAmongTheZmanimInEitherLanguage) {
    const auto rows = [](config::DisplayLanguage language) {
        // The two sun times are ten hours apart, so a twelfth of the day is 50 minutes. Three
        // twelfths after 12:00 give the 14:30 expected below.
        const data::SunTimes sun{{date::sys_days{y2026 / 2 / 12} + hours{12}, {}},
                                 {date::sys_days{y2026 / 2 / 12} + hours{22}, {}}};
        return data::zmanim_rows(sun, config::ZmanimConfig{}, language);
    };
    for (auto language : {config::DisplayLanguage::hebrew, config::DisplayLanguage::english}) {
        data::DisplayData data;
        data.zmanim = rows(language);
        EXPECT_EQ(shema_row_time(data), hours{14} + minutes{30}) << config::enum_name(language);
    }
    data::DisplayData data;
    EXPECT_EQ(shema_row_time(data), std::nullopt);
    // Both rows hold readable times, but there is no fourth one: the lookup must neither read past
    // the end nor settle for another row.
    data.zmanim = {data::tl("05:10", "x"), data::tl("09:00", "y")};
    EXPECT_EQ(shema_row_time(data), std::nullopt);
}

}  // namespace
}  // namespace korvane::app
