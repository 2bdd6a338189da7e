#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <date/date.h>

#include "data/shabbos_times.h"

namespace korvane::data {
namespace {

using namespace date::literals;
using namespace std::chrono_literals;

const auto friday = 2026_y / 12 / 18;
const auto saturday = 2026_y / 12 / 19;

date::local_seconds at(date::year_month_day day, std::chrono::seconds time) {
    return date::local_days{day} + time;
}

TEST(ShabbosTimes, FridayAndSaturdayLines) {
    const auto sunset = 16h + 31min + 40s;
    EXPECT_EQ(shabbos_times(friday, at(friday, sunset), 18, 50, true), (ShabbosTimes{"Candle lighting: 4:13", ""}));
    EXPECT_EQ(shabbos_times(friday, at(friday, sunset), 18, 50, false), (ShabbosTimes{"הדלקת נרות: 4:13", ""}));
    EXPECT_EQ(shabbos_times(saturday, at(saturday, 16h + 31min), 18, 50, true),
              (ShabbosTimes{"", "Shabbat ends: 5:21"}));
    EXPECT_EQ(shabbos_times(saturday, at(saturday, 16h + 31min), 18, 50, false), (ShabbosTimes{"", "מוצאי שבת: 5:21"}));
    // Past midnight and past noon on the 12-hour clock.
    EXPECT_EQ(shabbos_times(saturday, at(saturday, 23h + 50min), 18, 20, true).motzaei_shabbat_text,
              "Shabbat ends: 12:10");
    EXPECT_EQ(shabbos_times(friday, at(friday, 12h + 10min), 18, 50, true).candle_lighting_text,
              "Candle lighting: 11:52");
    EXPECT_EQ(shabbos_times(2026_y / 12 / 17, at(2026_y / 12 / 17, 16h), 18, 50, true), ShabbosTimes{});
}

TEST(ShabbosTimes, NoSunsetOrAnUnrepresentableOffsetLeavesTheLinesEmpty) {
    EXPECT_EQ(shabbos_times(friday, std::nullopt, 18, 50, true), ShabbosTimes{});
    EXPECT_EQ(shabbos_times(saturday, std::nullopt, 18, 50, true), ShabbosTimes{});
    constexpr auto huge = std::numeric_limits<std::int64_t>::max();
    constexpr auto tiny = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(shabbos_times(friday, at(friday, 16h), huge, 50, true), ShabbosTimes{});
    EXPECT_EQ(shabbos_times(friday, at(friday, 16h), tiny, 50, true), ShabbosTimes{});
    EXPECT_EQ(shabbos_times(saturday, at(saturday, 16h), 18, huge, true), ShabbosTimes{});
}

TEST(PirkeiAvot, ChaptersOfTheComingShabbos) {
    constexpr bool israel = true, diaspora = false;
    struct Case {
        date::year_month_day day;
        bool israel;
        const char* expected;
    } cases[] = {
        // 5782: 22 Nissan is a Saturday. Israel starts that day; the diaspora (still Pesach) a week later.
        {2022_y / 4 / 23, israel, "Pirkei Avot: Chapter 1"},
        {2022_y / 4 / 23, diaspora, ""},
        {2022_y / 4 / 30, diaspora, "Pirkei Avot: Chapter 1"},
        {2022_y / 4 / 30, israel, "Pirkei Avot: Chapter 2"},
        // Israel 5782 has 23 Saturdays: the last five read 1, 2, 3, 4, then 5 and 6.
        {2022_y / 8 / 20, israel, "Pirkei Avot: Chapter 6"},
        {2022_y / 8 / 27, israel, "Pirkei Avot: Chapter 1"},
        {2022_y / 9 / 17, israel, "Pirkei Avot: Chapter 4"},
        {2022_y / 9 / 24, israel, "Pirkei Avot: Chapters 5 and 6"},
        // 5786: the second day of Shavuos is a Saturday in the diaspora and is left out there.
        {2026_y / 5 / 16, diaspora, "Pirkei Avot: Chapter 6"},
        {2026_y / 5 / 23, diaspora, ""},
        {2026_y / 5 / 30, diaspora, "Pirkei Avot: Chapter 1"},
        {2026_y / 5 / 23, israel, "Pirkei Avot: Chapter 1"},
        // Diaspora 5786 has 21 Saturdays (two chapters each on the last three), Israel 22.
        {2026_y / 8 / 22, diaspora, "Pirkei Avot: Chapters 1 and 2"},
        {2026_y / 9 / 5, diaspora, "Pirkei Avot: Chapters 5 and 6"},
        {2026_y / 8 / 22, israel, "Pirkei Avot: Chapter 2"},
        {2026_y / 8 / 26, israel, "Pirkei Avot: Chapters 3 and 4"},  // a Wednesday names the coming Shabbos
        // A Saturday of Pesach, the week of Rosh Hashana, and the winter.
        {2026_y / 4 / 4, diaspora, ""},
        {2026_y / 9 / 6, israel, ""},
        {2026_y / 12 / 5, israel, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << (c.israel ? " Israel" : " diaspora"));
        EXPECT_EQ(pirkei_avot_text(c.day, c.israel, true), c.expected);
    }
}

TEST(PirkeiAvot, HebrewText) {
    EXPECT_EQ(pirkei_avot_text(2026_y / 5 / 23, true, false), "פרקי אבות: פרק א׳");
    EXPECT_EQ(pirkei_avot_text(2026_y / 8 / 29, true, false), "פרקי אבות: פרקים ג׳ וד׳");
}

}  // namespace
}  // namespace korvane::data
