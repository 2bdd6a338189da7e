#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "data/zone.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;
using Form = PosixZoneRule::Change::Form;

TEST(PosixZoneRule, ParsesTheFormsZoneFilesUse) {
    const auto ny = parse_posix_zone_rule("EST5EDT,M3.2.0,M11.1.0");
    ASSERT_TRUE(ny);
    EXPECT_EQ(ny->standard_offset, -5h);
    EXPECT_EQ(ny->daylight_offset, -4h);
    EXPECT_EQ(ny->start.month, 3u);
    EXPECT_EQ(ny->start.week, 2u);
    EXPECT_EQ(ny->start.time, 2h);
    EXPECT_EQ(ny->end.month, 11u);

    const auto jerusalem = parse_posix_zone_rule("IST-2IDT,M3.4.4/26,M10.5.0");
    ASSERT_TRUE(jerusalem);
    EXPECT_EQ(jerusalem->standard_offset, 2h);
    EXPECT_EQ(jerusalem->start.time, 26h);

    const auto nuuk = parse_posix_zone_rule("<-02>2<-01>,M3.5.0/-1,M10.5.0/0");
    ASSERT_TRUE(nuuk);
    EXPECT_EQ(nuuk->daylight_offset, -1h);
    EXPECT_EQ(nuuk->start.time, -1h);

    const auto kiritimati = parse_posix_zone_rule("<+14>-14");
    ASSERT_TRUE(kiritimati);
    EXPECT_EQ(kiritimati->standard_offset, 14h);
    EXPECT_FALSE(kiritimati->daylight_offset);

    const auto julian = parse_posix_zone_rule("XST3XDT2:30,J60/1:30:15,300");
    ASSERT_TRUE(julian);
    EXPECT_EQ(julian->daylight_offset, -(2h + 30min));
    EXPECT_EQ(julian->start.form, Form::julian);
    EXPECT_EQ(julian->start.time, 1h + 30min + 15s);
    EXPECT_EQ(julian->end.form, Form::zero_based);

    for (const char* bad : {"", "5", "EST", "ES5", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0",
                            "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0x", "<EST5", "EST5EDT,J0,J365"}) {
        EXPECT_FALSE(parse_posix_zone_rule(bad)) << bad;
    }
}

TEST(PosixZoneRule, FooterOfAZoneFile) {
    EXPECT_EQ(tzif_footer(std::string_view("TZif2...\nEST5EDT,M3.2.0,M11.1.0\n")), "EST5EDT,M3.2.0,M11.1.0");
    EXPECT_FALSE(tzif_footer("TZif\0...\nEST5\n"));
    EXPECT_FALSE(tzif_footer("not a zone file\nEST5\n"));
    EXPECT_FALSE(tzif_footer("TZif2 no newline at the end"));
}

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
        tzset();
        // Every 5 hours plus an odd step, across 2030 to 2080: both sides of every change.
        for (date::sys_seconds t{date::sys_days{date::year{2030} / 1 / 1}};
             t < date::sys_days{date::year{2080} / 1 / 1}; t += 5h + 17min) {
            const auto expected = libc_offset(t);
            ASSERT_EQ(zone->offset_at(t), expected) << name << " at " << date::format("%F %T", t);
        }
    }
    unsetenv("TZ");
    tzset();
}

TEST(Zone, ChangesAtTheExactInstantAfter2037) {
    const auto ny = Zone::named("America/New_York");
    ASSERT_TRUE(ny);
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
    setenv("TZ", ":Asia/Tokyo", 1);
    EXPECT_EQ(Zone::system_local().name(), "Asia/Tokyo");
    EXPECT_EQ(Zone::configured_or_local(std::string("Nowhere")).name(), "Asia/Tokyo");
    EXPECT_EQ(Zone::configured_or_local(std::string("Europe/Paris")).name(), "Europe/Paris");
    unsetenv("TZ");
}

}  // namespace
}  // namespace korvane::data
