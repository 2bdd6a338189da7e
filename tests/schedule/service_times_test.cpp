/*
 * Checks how the day's list of services is built from fixed clock times and from rules tied to the
 * sun, and how the services are named. A rule starts at an anchor such as sunset, adds its offset,
 * is rounded and then wrapped into the day, and the result is merged with the fixed times, sorted
 * and freed of repeats. The tests supply sunrise and sunset themselves, so the results depend on
 * no location or astronomical calculation. Times are durations since local midnight, and the date
 * used throughout is a Thursday.
 */
#include <gtest/gtest.h>

#include <limits>

#include "schedule/service_times.h"

namespace korvane::schedule {
namespace {

using namespace std::chrono_literals;
using config::ScheduleAnchor;
using config::ScheduleDay;
using config::ScheduleRounding;
using config::ServiceKind;
using config::ServiceRule;

// 2026-06-18 is a Thursday.
constexpr date::year_month_day thursday = date::year{2026} / 6 / 18;

// Both arguments count from local midnight of the test day. Nothing checks their order, which lets
// a test pass a sunset that lies before sunrise.
LocalSunTimes sun_at(std::chrono::seconds sunrise, std::chrono::seconds sunset) {
    const date::local_days day{thursday};
    return {day + sunrise, day + sunset};
}

// A default configuration may bring service times of its own; clearing the three lists leaves only
// what a test adds. The rules are not cleared here, so each test assigns its own list.
config::AppConfig no_fixed_times() {
    config::AppConfig config;
    config.services.shacharis.clear();
    config.services.mincha.clear();
    config.services.maariv.clear();
    return config;
}

// The days are left at their default, under which the rules run on the test's Thursday. Rounding
// is off unless asked for, so the step of 5 has no effect by default.
ServiceRule rule(ScheduleAnchor anchor, std::int64_t offset, ScheduleRounding rounding = ScheduleRounding::none,
                 std::uint32_t step = 5, ServiceKind kind = ServiceKind::mincha) {
    ServiceRule r;
    r.service = kind;
    r.anchor = anchor;
    r.offset_minutes = offset;
    r.rounding = rounding;
    r.rounding_minutes = step;
    return r;
}

// Drops the kind of service, for tests that care only about which entries appear and in what
// order.
std::vector<std::chrono::nanoseconds> times_of(const std::vector<ServiceTime>& list) {
    std::vector<std::chrono::nanoseconds> out;
    out.reserve(list.size());
    for (const auto& entry : list) out.push_back(entry.time);
    return out;
}

TEST(BuildServiceTimes, OneRuleOnATableOfAnchorsOffsetsAndRoundings) {
    // Sunrise 05:25:00, sunset 19:32:10: a day of 50830 s; 50831 s with sunset one second later.
    struct Case {
        ServiceRule rule;
        std::chrono::seconds sunset;
        std::chrono::nanoseconds expected;
    };
    const auto sunset = 19h + 32min + 10s;
    // Rounding acts on the time after the offset. Sunset 19:32:10 less 15 minutes is 19:17:10,
    // which lies 2:10 after 19:15 and 2:50 before 19:20, so nearest and down give 19:15 and up
    // gives 19:20. The capped step shows in the row with 90: whole hours give 20:00, while steps
    // of 90 minutes would give 19:30. In the wrapping rows, 05:25 less ten hours is 19:25 of the
    // same list, and 19:32:10 plus 265 minutes is 23:57:10, rounded up to 24:00 and stored as 0.
    const Case cases[] = {
        {rule(ScheduleAnchor::sunset, -15, ScheduleRounding::nearest), sunset, 19h + 15min},
        {rule(ScheduleAnchor::sunset, -15, ScheduleRounding::up), sunset, 19h + 20min},
        {rule(ScheduleAnchor::sunset, -15, ScheduleRounding::down), sunset, 19h + 15min},
        {rule(ScheduleAnchor::sunset, -15, ScheduleRounding::none), sunset, 19h + 17min + 10s},
        // Halves go up: 19:17:30 is half-way between 19:17 and 19:18.
        {rule(ScheduleAnchor::sunset, -15, ScheduleRounding::nearest, 1), sunset + 20s, 19h + 18min},
        // A step of 0 counts as 1 minute, one above 60 as 60.
        {rule(ScheduleAnchor::sunset, -15, ScheduleRounding::up, 0), sunset, 19h + 18min},
        {rule(ScheduleAnchor::sunset, 0, ScheduleRounding::nearest, 90), sunset, 20h},
        {rule(ScheduleAnchor::sunrise, 10), sunset, 5h + 35min},
        // Chatzos halves the day and drops the odd second; mincha gedolah rounds 13/24 of it.
        {rule(ScheduleAnchor::chatzos, 0), sunset, 5h + 25min + 25415s},
        {rule(ScheduleAnchor::chatzos, 0), sunset + 1s, 5h + 25min + 25415s},
        {rule(ScheduleAnchor::mincha_gedolah, 0), sunset, 5h + 25min + 27533s},        // 27532.9
        {rule(ScheduleAnchor::mincha_gedolah, 0), sunset - 10s, 5h + 25min + 27528s},  // 27527.5 goes up
        {rule(ScheduleAnchor::tzeis, 0), sunset, 20h + 2min + 10s},                    // tzeis 30 minutes after sunset
        // Wrapping across midnight either way, and rounding up past midnight.
        {rule(ScheduleAnchor::sunrise, -600), sunset, 19h + 25min},
        {rule(ScheduleAnchor::sunset, 265, ScheduleRounding::up), sunset, 0s},
        {rule(ScheduleAnchor::sunset, 300), sunset, 32min + 10s},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh configuration with a single rule, so exactly one entry must come
        // back and no earlier row can leak into it.
        auto config = no_fixed_times();
        config.services.rules = {c.rule};
        const auto got = build_service_times(config, thursday, sun_at(5h + 25min, c.sunset));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], (ServiceTime{c.expected, ServiceKind::mincha}))
            << "anchor " << static_cast<int>(c.rule.anchor) << " offset " << c.rule.offset_minutes << " rounding "
            << static_cast<int>(c.rule.rounding) << " got " << got[0].time.count();
    }
}

TEST(BuildServiceTimes, MergesFixedTimesAndRulesWithoutRepeatsSortedByTime) {
    config::AppConfig config = no_fixed_times();
    // Spaces around a time are trimmed, the no-break space included. Texts that are not a time of
    // day, such as "bad" and "25:00", are left out without spoiling the rest of the list, and
    // 07:00 appears just once for shacharis.
    config.services.shacharis = {" 07:00\u00A0", "bad", "7:00", "25:00"};
    config.services.mincha = {"13:30"};
    config.services.maariv = {"21:30"};
    config.services.rules = {
        rule(ScheduleAnchor::sunrise, 0, ScheduleRounding::none, 5, ServiceKind::mincha),     // 13:30 again
        rule(ScheduleAnchor::sunrise, -390, ScheduleRounding::none, 5, ServiceKind::maariv),  // 07:00
        rule(ScheduleAnchor::sunset, 120, ScheduleRounding::up, 5, ServiceKind::maariv),      // 23:58 -> 00:00
    };
    // Sunrise is set to 13:30 so that the rules land exactly on fixed times: offset 0 repeats the
    // fixed mincha, and 390 minutes earlier is 07:00.
    const auto got = build_service_times(config, thursday, sun_at(13h + 30min, 21h + 58min));
    // A repeat is the same time and the same kind, so 13:30 appears once, but 07:00 stays twice,
    // with shacharis ahead of maariv. The rule that passed midnight sorts first at 0, since
    // sorting follows the wrapped time and not the order in which the evening runs.
    const std::vector<ServiceTime> expected = {
        {0s, ServiceKind::maariv},          {7h, ServiceKind::shacharis},       {7h, ServiceKind::maariv},
        {13h + 30min, ServiceKind::mincha}, {21h + 30min, ServiceKind::maariv},
    };
    EXPECT_EQ(got, expected);
}

TEST(BuildServiceTimes, RulesNeedTheirDayAndTheSun) {
    config::AppConfig config = no_fixed_times();
    config.services.mincha = {"13:30"};
    // Each of the three rules has its own offset, so a rule that is wrongly applied can be
    // recognized: Friday's would add 20:00, the disabled one 19:40. Only 19:50 may join the fixed
    // 13:30.
    auto friday_only = rule(ScheduleAnchor::sunset, 0);
    friday_only.days = {ScheduleDay::friday};
    auto thursday_too = rule(ScheduleAnchor::sunset, -10);
    thursday_too.days = {ScheduleDay::monday, ScheduleDay::thursday};
    auto disabled = rule(ScheduleAnchor::sunset, -20);
    disabled.enabled = false;
    config.services.rules = {friday_only, thursday_too, disabled};

    EXPECT_EQ(times_of(build_service_times(config, thursday, sun_at(6h, 20h))),
              (std::vector<std::chrono::nanoseconds>{13h + 30min, 19h + 50min}));
    // No sun, or a day shorter than one second: only the fixed times.
    EXPECT_EQ(times_of(build_service_times(config, thursday, std::nullopt)),
              (std::vector<std::chrono::nanoseconds>{13h + 30min}));
    // Sunset equal to sunrise gives a day of zero length, and the next check a negative one. In
    // both cases the rules are dropped, even though this rule needs only the sunset.
    EXPECT_EQ(times_of(build_service_times(config, thursday, sun_at(20h, 20h))),
              (std::vector<std::chrono::nanoseconds>{13h + 30min}));
    EXPECT_EQ(times_of(build_service_times(config, thursday, sun_at(20h, 6h))),
              (std::vector<std::chrono::nanoseconds>{13h + 30min}));
}

TEST(BuildServiceTimes, OffsetsOutsideTheValidatedRangeDoNotOverflow) {
    // An invalid configuration still reaches the provider; such values wrap within the day.
    config::AppConfig config = no_fixed_times();
    config.zmanim.tzeis_minutes_after_sunset = std::numeric_limits<std::int64_t>::max();
    // These are the extremes of the 64-bit range, where turning minutes into a finer unit or
    // adding the anchor would already overflow, which is undefined for signed integers. The 1440 *
    // 3 minutes are three whole days and shift nothing by themselves, so the second rule tests the
    // huge tzeis setting.
    config.services.rules = {rule(ScheduleAnchor::sunset, std::numeric_limits<std::int64_t>::min()),
                             rule(ScheduleAnchor::tzeis, 1440 * 3)};
    const auto got = build_service_times(config, thursday, sun_at(6h, 20h));
    ASSERT_EQ(got.size(), 2u);
    // Only the range is checked, from 0 up to but not including 24 hours; the exact result for
    // such input is deliberately not fixed.
    for (const auto& entry : got) {
        EXPECT_GE(entry.time, 0s);
        EXPECT_LT(entry.time, 24h);
    }
}

// The labels are compared letter by letter. In Hebrew, mincha and maariv carry a second word that
// shacharis does not, and the English labels are single words throughout.
TEST(ServiceLabel, ByKindAndLanguage) {
    using config::DisplayLanguage;
    EXPECT_EQ(service_label(ServiceKind::shacharis, DisplayLanguage::hebrew), "שחרית");
    EXPECT_EQ(service_label(ServiceKind::mincha, DisplayLanguage::hebrew), "מנחה חול");
    EXPECT_EQ(service_label(ServiceKind::maariv, DisplayLanguage::hebrew), "מעריב חול");
    EXPECT_EQ(service_label(ServiceKind::shacharis, DisplayLanguage::english), "Shacharis");
    EXPECT_EQ(service_label(ServiceKind::mincha, DisplayLanguage::english), "Mincha");
    EXPECT_EQ(service_label(ServiceKind::maariv, DisplayLanguage::english), "Maariv");
}

}  // namespace
}  // namespace korvane::schedule
