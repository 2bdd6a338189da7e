/*
 * Asks ConfigProvider for fixed UTC instants and checks the calendar lines, the Shabbos lines and
 * the joined status line it fills in. Each test takes a config from board, changes it where needed
 * and builds a provider from it; the real clock plays no part. The provider goes by the local date
 * of the board's zone, which also picks the day's override file.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <date/date.h>

#include "data/config_provider.h"
#include "data/test_support.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;
using namespace date::literals;

// Only the Israeli board gets coordinates here. The other keeps the config's default location, on
// which its sunset lines then rest.
config::AppConfig board(const char* zone, bool israel) {
    config::AppConfig config;
    config.timezone = zone;
    config.location.israel = israel;
    if (israel) {
        config.location.latitude = 31.778;
        config.location.longitude = 35.235;
    }
    // The second part is a text that the provider also adds by itself. The expected status lines
    // hold it once, so the owner's copy must not double it.
    config.content.bottom_status_he = "ברוכים הבאים • ותן טל ומטר";
    return config;
}

Moment utc(date::year_month_day day, std::chrono::microseconds time) {
    return Moment{date::sys_days{day}} + time;
}

TEST(ConfigProviderCalendar, FillsTheCalendarLinesAndTheStatusLine) {
    ConfigProvider provider(board("America/New_York", false));
    // Shabbos, December 13, 2025, noon in New York: a week before Rosh Chodesh Teves.
    const auto d = provider.get(utc(2025_y / 12 / 13, 17h), "");
    EXPECT_EQ(d.parsha_he, "וישב");
    EXPECT_EQ(d.shabbos_mevarchim_he, "מברכין החודש טבת");
    EXPECT_EQ(d.rosh_chodesh_days_he, "ר\"ח ביום שבת וביום ראשון");
    EXPECT_EQ(d.upcoming_event_he, "ר\"ח טבת ביום שבת וביום ראשון");
    EXPECT_EQ(d.holidays_he, "");
    EXPECT_EQ(d.pirkei_avot_text, "");
    EXPECT_EQ(d.candle_lighting_text, "");
    // Only the hour is held, as the minute depends on the computed sunset.
    EXPECT_TRUE(d.motzaei_shabbat_text.starts_with("מוצאי שבת: 5:")) << d.motzaei_shabbat_text;
    EXPECT_EQ(d.bottom_status_he,
              "משיב הרוח • ותן טל ומטר • א\"א תחנון • ברוכים הבאים • מולד חודש טבת ליל שבת 19:22 10-חל׳");
}

TEST(ConfigProviderCalendar, LinesFollowTheLocalDateAndTheLocation) {
    // 03:00 UTC on December 14 is still Saturday evening in New York, Sunday morning in Jerusalem.
    const auto moment = utc(2025_y / 12 / 14, 3h);
    ConfigProvider new_york(board("America/New_York", false));
    ConfigProvider jerusalem(board("Asia/Jerusalem", true));
    const auto ny = new_york.get(moment, "");
    const auto il = jerusalem.get(moment, "");
    EXPECT_EQ(ny.shabbos_mevarchim_he, "מברכין החודש טבת");
    EXPECT_EQ(ny.parsha_he, "וישב");
    EXPECT_EQ(il.shabbos_mevarchim_he, "");
    EXPECT_EQ(il.parsha_he, "מקץ");
    EXPECT_TRUE(il.motzaei_shabbat_text.empty());
    // The molad of New York's 19:22 reads 02:22 here, as the zones lie seven hours apart in
    // December. The part about tachanun is gone, since the local day is already Sunday.
    EXPECT_EQ(il.bottom_status_he, "משיב הרוח • ותן טל ומטר • ברוכים הבאים • מולד חודש טבת ליל שבת 02:22 10-חל׳");
}

TEST(ConfigProviderCalendar, EnglishShabbosLinesAndNoneWithoutASunset) {
    auto config = board("America/New_York", false);
    config.ui.language = config::DisplayLanguage::english;
    ConfigProvider provider(config);
    // 16:00 UTC is noon in New York's summer time, so the local date is the one given: a Friday
    // here, a Saturday below.
    EXPECT_TRUE(provider.get(utc(2026_y / 5 / 29, 16h), "").candle_lighting_text.starts_with("Candle lighting: "));
    const auto saturday = provider.get(utc(2026_y / 5 / 16, 16h), "");
    EXPECT_TRUE(saturday.motzaei_shabbat_text.starts_with("Shabbat ends: ")) << saturday.motzaei_shabbat_text;
    EXPECT_EQ(saturday.pirkei_avot_text, "Pirkei Avot: Chapter 6");

    // A latitude past the pole gives no sunset, so the line that needs one stays empty while the
    // rest is still filled.
    config.location.latitude = 91.0;
    ConfigProvider broken(config);
    const auto friday = broken.get(utc(2026_y / 5 / 29, 16h), "");
    EXPECT_EQ(friday.candle_lighting_text, "");
    EXPECT_EQ(friday.parsha_he, "נשא");  // the calendar does not need the sun
}

TEST(ConfigProviderCalendar, DayOverrideReplacesTheOwnersStatusText) {
    testing::ContentTree tree;
    // The file name carries the local date. An empty text is still an override: on the 15th it
    // takes the owner's text away, while the 14th has no file and keeps the config's.
    tree.write("content/days/2025-12-15.toml", "bottom_status_he = \"\"\n");
    tree.write("content/days/2025-12-16.toml", "bottom_status_he = \"מולד ידני • סעודה • ותן ברכה\"\n");
    ConfigProvider provider(board("America/New_York", false), tree.root / "config.toml");
    // The eve of Chanukah and its first two days, in the week of Rosh Chodesh Teves.
    const std::string molad = "מולד חודש טבת ליל שבת 19:22 10-חל׳";
    EXPECT_EQ(provider.get(utc(2025_y / 12 / 14, 17h), "").bottom_status_he,
              "משיב הרוח • ותן טל ומטר • ברוכים הבאים • " + molad);
    EXPECT_EQ(provider.get(utc(2025_y / 12 / 15, 17h), "").bottom_status_he,
              "משיב הרוח • ותן טל ומטר • א\"א תחנון • " + molad);
    // Of the override's three parts only the middle one is left. The provider writes the molad and
    // the "ותן" part itself, and the owner's versions of these give way to it.
    EXPECT_EQ(provider.get(utc(2025_y / 12 / 16, 17h), "").bottom_status_he,
              "משיב הרוח • ותן טל ומטר • א\"א תחנון • סעודה • " + molad);
}

}  // namespace
}  // namespace korvane::data
