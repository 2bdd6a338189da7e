/*
 * Compares the zone code's UTC offsets with an independent source and with hand-computed instants,
 * then checks how names are resolved. The tests change the process-wide TZ variable and unset it
 * at the end, so they must not run beside other threads that use local time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "data/zone.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;
// The C library applies the zone file's closing rule beyond its listed changes: an outside
// reference for every instant, before 2037 and long after it.
std::chrono::seconds libc_offset(date::sys_seconds instant) {
    const std::time_t t = instant.time_since_epoch().count();
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::chrono::seconds{tm.tm_gmtoff};
}

TEST(Zone, OffsetsAgreeWithTheCLibraryBeyondTheListedChanges) {
    for (const char* name : {"America/New_York", "Australia/Sydney", "Asia/Jerusalem", "Europe/London", "America/Nuuk",
                             "Pacific/Kiritimati", "Pacific/Pago_Pago", "Asia/Tokyo"}) {
        const auto zone = Zone::named(name);
        ASSERT_TRUE(zone) << name;
        setenv("TZ", name, 1);
        // localtime_r need not read TZ again by itself, so tzset() has to follow each change of
        // the variable.
        tzset();
        // Every 5 hours plus an odd step, across 2030 to 2080: both sides of every change.
        for (date::sys_seconds t{date::sys_days{date::year{2030} / 1 / 1}};
             t < date::sys_days{date::year{2080} / 1 / 1}; t += 5h + 17min) {
            const auto expected = libc_offset(t);
            // A step of 317 minutes shares no factor with the 1440 of a day, so the samples drift
            // through all times of day. ASSERT stops at the first mismatch instead of reporting
            // thousands.
            ASSERT_EQ(zone->offset_at(t), expected) << name << " at " << date::format("%F %T", t);
        }
    }
    unsetenv("TZ");
    tzset();
}

TEST(Zone, ChangesAtTheExactInstantAfter2037) {
    const auto ny = Zone::named("America/New_York");
    ASSERT_TRUE(ny);
    // Clocks change at 2:00 local time, which is 7:00 UTC at -5h in spring and 6:00 UTC at -4h in
    // autumn.
    const date::sys_seconds spring{date::sys_days{date::year{2050} / 3 / 13} + 7h};
    const date::sys_seconds autumn{date::sys_days{date::year{2050} / 11 / 6} + 6h};
    EXPECT_EQ(ny->offset_at(spring - 1s), -5h);
    EXPECT_EQ(ny->offset_at(spring), -4h);
    EXPECT_EQ(ny->offset_at(autumn - 1s), -4h);
    EXPECT_EQ(ny->offset_at(autumn), -5h);
}

TEST(Zone, UnknownNamesAndTheLocalZoneSeam) {
    EXPECT_FALSE(Zone::named("Not/AZone"));
    EXPECT_FALSE(Zone::named(""));
    // The leading colon is a form POSIX allows in TZ; the zone's name must come back without it.
    setenv("TZ", ":Asia/Tokyo", 1);
    EXPECT_EQ(Zone::system_local().name(), "Asia/Tokyo");
    EXPECT_EQ(Zone::configured_or_local(std::string("Nowhere")).name(), "Asia/Tokyo");
    EXPECT_EQ(Zone::configured_or_local(std::string("Europe/Paris")).name(), "Europe/Paris");
    unsetenv("TZ");
}

}  // namespace
}  // namespace korvane::data
