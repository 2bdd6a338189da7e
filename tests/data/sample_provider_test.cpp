/*
 * Checks the provider of a sample board: its fixed texts, its clock and the row it marks as next
 * in each list. The fixture sets TZ to New York and builds moments on 2 February 2026, so tests
 * can state times of day as local time. Two calls a second apart must give the same record but for
 * the clock text.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <date/date.h>

#include "data/sample_provider.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;

class SampleProviderTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TZ", "America/New_York", 1); }
    void TearDown() override { unsetenv("TZ"); }

    // 2026-02-02 is a Monday; New York is at UTC-5 then.
    static Moment local(std::chrono::microseconds time_of_day) {
        // Five hours turn local midnight into UTC: 8:03:09 becomes 13:03:09 UTC, which the
        // provider must show as 8:03:09 am.
        return Moment{date::sys_days{date::year{2026} / 2 / 2}} + 5h + time_of_day;
    }

    // Gives the time of the first marked row, or empty text when no row is marked.
    static std::string marked(const std::vector<TimeLabel>& rows) {
        for (const auto& row : rows) {
            if (row.is_next) return row.time_text;
        }
        return "";
    }
};

TEST_F(SampleProviderTest, FollowsTheLocalClockAndKeepsTheFixedSample) {
    SampleProvider provider;
    const auto d = provider.get(local(8h + 3min + 9s), "ticker");
    EXPECT_EQ(d.current_time_text, "8:03:09 am");
    EXPECT_EQ(d.weekday_en, "Monday");
    EXPECT_EQ(d.weekday_he, "שני");
    EXPECT_EQ(d.civil_date, "February 2, 2026");
    EXPECT_EQ(d.hebrew_date_he, "ט״ו שבט תשפ״ו");
    EXPECT_EQ(d.parsha_he, "יתרו");
    EXPECT_EQ(d.holidays_he, "ראש השנה לאילנות");
    // size() counts bytes of UTF-8, not characters: a Hebrew letter takes two and a bullet three.
    EXPECT_EQ(d.upcoming_event_he.size(), 35u);
    EXPECT_EQ(d.yom_chabad_he.size(), 158u);
    EXPECT_TRUE(d.yom_chabad_he.starts_with("ט\"ו שבט - תש\"ו\n"));
    EXPECT_EQ(d.hayom_yom_he, "…");
    EXPECT_EQ(d.hayom_yom_en.size(), 140u);
    EXPECT_TRUE(d.hayom_yom_en.ends_with("…"));
    EXPECT_EQ(d.bottom_status_he, "משיב הרוח • ותן טל ומטר • א\"א תחנון");
    EXPECT_EQ(d.bottom_status_he.size(), 63u);
    EXPECT_EQ(d.shiurei_limud_he.size(), 312u);
    EXPECT_EQ(std::count(d.shiurei_limud_he.begin(), d.shiurei_limud_he.end(), '\n'), 7);
    EXPECT_TRUE(d.shiurei_limud_he.starts_with("תניא: ט' - ל'"));
    ASSERT_EQ(d.mispalelim_he.size(), 2u);
    EXPECT_TRUE(d.mispalelim_he[0].ends_with("\nכ\"ו שבט\n•"));
    EXPECT_EQ(d.mispalelim_he[1], "");
    EXPECT_EQ(d.tehillim_he, "77-78");
    EXPECT_EQ(d.hayom_yom_title_he, "היום יום");
    EXPECT_EQ(d.hayom_yom_title_en, "HAYOM YOM");
    EXPECT_EQ(d.ticker_text, "ticker");
    EXPECT_FALSE(d.sof_zman_ksh_countdown);
    EXPECT_TRUE(d.jewish_history_he.empty() && d.daily_thought_he.empty() && d.motzaei_shabbat_text.empty());
    EXPECT_FALSE(d.show_jewish_history_panel || d.show_daily_thought_panel || d.show_laws_and_customs_panel);

    ASSERT_EQ(d.zmanim.size(), 10u);
    EXPECT_EQ(d.zmanim[3].label, "סזק\"ש אדמו\"ר הזקן");
    EXPECT_EQ(d.zmanim[9], (TimeLabel{"5:44", "צאת הכוכבים", 17h + 44min, false}));
    ASSERT_EQ(d.tefillos.size(), 7u);
    EXPECT_EQ(d.tefillos[3], (TimeLabel{"5:00 pm", "מנחה חול", 17h, true}));
    ASSERT_EQ(d.classes.size(), 4u);
    EXPECT_EQ(d.classes[2].label, "שיעור רמב\"ם");
}

TEST_F(SampleProviderTest, MarksTheNextRowOfEachList) {
    SampleProvider provider;
    auto d = provider.get(local(8h), "");
    EXPECT_EQ(marked(d.zmanim), "9:35");
    EXPECT_EQ(marked(d.tefillos), "5:00 pm");
    EXPECT_EQ(marked(d.classes), "7:00 pm");

    // By 10 pm no row is still to come, and the marks must not wrap round to the next morning.
    d = provider.get(local(22h), "");
    EXPECT_EQ(marked(d.zmanim) + marked(d.tefillos) + marked(d.classes), "");
}

TEST_F(SampleProviderTest, TwoCallsASecondApartDifferOnlyInTheClock) {
    SampleProvider provider;
    auto first = provider.get(local(10h), "t");
    auto second = provider.get(local(10h + 1s), "t");
    EXPECT_EQ(second.current_time_text, "10:00:01 am");
    // With the clock text made equal, one comparison of the whole records covers the other fields,
    // the next-row marks among them.
    second.current_time_text = first.current_time_text;
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace korvane::data
