#include <gtest/gtest.h>

#include "platform/posix_zone_rule.h"
#include "platform/zone_rules.h"

namespace korvane::platform {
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

// Local times west of UTC, long after the listed changes: a skipped and a repeated hour have no
// single reading, every other time has one.
TEST(ZoneRules, LocalTimesAfterTheListedChanges) {
    const ZoneRules new_york(date::locate_zone("America/New_York"));
    const date::local_days spring{date::year{2050} / 3 / 13};
    const date::local_days autumn{date::year{2050} / 11 / 6};
    const date::sys_days spring_utc{date::year{2050} / 3 / 13};
    const date::sys_days autumn_utc{date::year{2050} / 11 / 6};
    EXPECT_EQ(new_york.unique_instant(spring + 1h + 30min), spring_utc + 6h + 30min);
    EXPECT_EQ(new_york.unique_instant(spring + 2h + 30min), std::nullopt);
    EXPECT_EQ(new_york.unique_instant(spring + 3h + 30min), spring_utc + 7h + 30min);
    EXPECT_EQ(new_york.unique_instant(autumn + 1h + 30min), std::nullopt);
    EXPECT_EQ(new_york.unique_instant(autumn + 2h + 30min), autumn_utc + 7h + 30min);
    EXPECT_EQ(new_york.unique_instant(date::local_days{date::year{2050} / 7 / 1} + 12h),
              date::sys_days{date::year{2050} / 7 / 1} + 16h);
    EXPECT_EQ(ZoneRules().unique_instant(spring + 2h + 30min), spring_utc + 2h + 30min) << "UTC";
}

}  // namespace
}  // namespace korvane::platform
