/*
 * Runs ConfigProvider::get from config to finished texts at fixed UTC instants, and calls the
 * functions for the ticker, the Shema countdown and the zmanim rows directly with made-up input.
 * Computed sunrise and sunset are held to outside reference minutes with a minute of slack. Times
 * derived from them are held exactly to the computed ones, so that slack does not hide a wrong
 * offset. Other tests take the edges: clock changes, far zones, the first and last years, bad
 * settings and days without a sunrise.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include <date/date.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/log.h"

#include "data/config_provider.h"
#include "data/zmanim.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;

// Midnight UTC of the day plus a time of day. Microseconds let callers pass whole hours and
// fractions of a second alike.
Moment utc(date::year_month_day day, std::chrono::microseconds time) {
    return Moment{date::sys_days{day}} + time;
}

config::AppConfig place(double latitude, double longitude, const char* zone) {
    config::AppConfig config;
    config.location.latitude = latitude;
    config.location.longitude = longitude;
    // Set outright rather than left to the config's default, so that no height enters the computed
    // sun.
    config.location.elevation_meters = 0.0;
    config.timezone = zone;
    return config;
}

// The spot of the hebcal command below: 40 degrees 45 minutes north is 40.75, and 74 degrees west
// is -74.
config::AppConfig new_york() {
    return place(40.75, -74.0, "America/New_York");
}

// Reference sunrise and sunset from `hebcal -O -E -l 40,45 -L 74,0 -z America/New_York`, which
// prints whole minutes and rounds some up: the shown minutes agree within one.
void expect_near_minute(TimeOfDay ours, std::chrono::minutes reference, const char* what) {
    // Seconds are dropped before comparing. Against a reference of 7:12, a sunrise at 7:11:40
    // counts as 7:11 and passes, while 7:10:59 is two minutes off and fails.
    const auto diff = std::chrono::floor<std::chrono::minutes>(ours) - reference;
    EXPECT_LE(std::abs(diff.count()), 1) << what << ": ours " << time_text_hm(ours);
}

TEST(ConfigProvider, FillsTheClockDatesListsAndFlags) {
    auto config = new_york();
    config.content.show_daily_thought_panel = true;
    config.content.show_jewish_history_panel = false;
    config.content.show_laws_and_customs_panel = true;
    config.services.rules = {config::ServiceRule{}};  // mincha 15 minutes before sunset, nearest 5
    ConfigProvider provider(config);
    // New York is five hours behind UTC in December, which gives 12:04:05. The half second is cut
    // and does not round the clock up.
    const auto d = provider.get(utc(date::year{2026} / 12 / 15, 17h + 4min + 5s + 500ms), "welcome");

    EXPECT_EQ(d.current_time_text, "12:04:05 pm");
    EXPECT_EQ(d.weekday_en, "Tuesday");
    EXPECT_EQ(d.weekday_he, "שלישי");
    EXPECT_EQ(d.civil_date, "December 15, 2026");
    EXPECT_EQ(d.hebrew_date_he, "ה׳ טבת תשפ״ז");
    EXPECT_EQ(d.ticker_text, "welcome");
    EXPECT_EQ(d.hayom_yom_title_he, "היום יום");
    EXPECT_EQ(d.hayom_yom_title_en, "HAYOM YOM");
    EXPECT_TRUE(d.show_daily_thought_panel);
    EXPECT_FALSE(d.show_jewish_history_panel);
    EXPECT_TRUE(d.show_laws_and_customs_panel);
    // Noon is long past the latest Shema, so there is nothing left to count down to.
    EXPECT_FALSE(d.sof_zman_ksh_countdown);

    ASSERT_EQ(d.zmanim.size(), 10u);
    // The rows have a fixed order, and the indices in this and the later tests rest on it: 2 is
    // sunrise and 8 is sunset.
    const char* labels[] = {"עלות השחר",  "הנחת תפילין", "זריחת החמה", "סזק\"ש אדמו\"ר הזקן", "חצות היום",
                            "מנחה גדולה", "מנחה קטנה",   "פלג המנחה",  "שקיעת החמה",          "צאת הכוכבים"};
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(d.zmanim[i].label, labels[i]);
    expect_near_minute(d.zmanim[2].time, 7h + 12min, "sunrise");
    expect_near_minute(d.zmanim[8].time, 16h + 29min, "sunset");
    // These three rows lie a fixed number of minutes from sunrise or sunset, whatever the length
    // of the day, so they must match exactly.
    EXPECT_EQ(d.zmanim[0].time, d.zmanim[2].time - 90min);
    EXPECT_EQ(d.zmanim[1].time, d.zmanim[2].time - 52min);
    EXPECT_EQ(d.zmanim[9].time, d.zmanim[8].time + 30min);
    // Mincha gedola (about 12:20) is the first row at or after 12:04.
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(d.zmanim[i].is_next, i == 5) << i;

    // Fixed times, and the rule's mincha at sunset 16:29 minus 15 rounded to 16:15.
    std::vector<std::string> tefillos;
    tefillos.reserve(d.tefillos.size());
    // A star marks the next row, so a single comparison covers times, order and flags. It also
    // shows that the rule's row is sorted in among the fixed ones.
    for (const auto& row : d.tefillos) tefillos.push_back(row.time_text + (row.is_next ? "*" : ""));
    EXPECT_EQ(tefillos, (std::vector<std::string>{"6:30 am", "7:00 am", "7:45 am", "4:15 pm*", "5:00 pm", "5:50 pm",
                                                  "7:45 pm", "9:30 pm"}));
    EXPECT_EQ(d.tefillos[3].label, "מנחה חול");
    ASSERT_EQ(d.classes.size(), 4u);
    EXPECT_TRUE(d.classes[2].is_next);
}

TEST(ConfigProvider, EnglishLabels) {
    auto config = new_york();
    config.ui.language = config::DisplayLanguage::english;
    ConfigProvider provider(config);
    const auto d = provider.get(utc(date::year{2026} / 12 / 15, 17h), "");
    std::vector<std::string> labels;
    labels.reserve(d.zmanim.size());
    for (const auto& row : d.zmanim) labels.push_back(row.label);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Alos Hashachar", "Tefillin", "Sunrise", "Latest Shema (A.Z.)", "Chatzos",
                                        "Mincha Gedola", "Mincha Ketana", "Plag HaMincha", "Sunset", "Tzeis"}));
    EXPECT_EQ(d.tefillos[0].label, "Shacharis");
    // This label stays Hebrew under the English setting, unlike the rows above.
    EXPECT_EQ(d.classes[0].label, "חסידות");
}

TEST(ConfigProvider, DaylightSavingDaysChangeTheClockAtTheInstantAndUseEachTimesOwnOffset) {
    struct Case {
        date::year_month_day day;
        // The last second of the old offset, given in UTC because the local time is not enough: on
        // the November day 1:59:59 comes twice. One second more is the first instant of the new
        // offset.
        std::chrono::seconds utc_before_change;
        const char* before;
        const char* after;
        std::chrono::minutes sunrise, sunset;  // hebcal, local
    };
    const Case cases[] = {
        // Spring forward at 02:00 EST (07:00 UTC) to 03:00 EDT.
        {date::year{2026} / 3 / 8, 6h + 59min + 59s, "1:59:59 am", "3:00:00 am", 7h + 18min, 18h + 54min},
        // Fall back at 02:00 EDT (06:00 UTC) to 01:00 EST.
        {date::year{2026} / 11 / 1, 5h + 59min + 59s, "1:59:59 am", "1:00:00 am", 6h + 26min, 16h + 52min},
    };
    ConfigProvider provider(new_york());
    for (const auto& c : cases) {
        const auto before = provider.get(utc(c.day, c.utc_before_change), "");
        const auto after = provider.get(utc(c.day, c.utc_before_change + 1s), "");
        EXPECT_EQ(before.current_time_text, c.before);
        EXPECT_EQ(after.current_time_text, c.after);
        EXPECT_EQ(before.civil_date, after.civil_date);
        // Both instants lie on one local date, so the rows must be equal. Sunrise on March 8 is
        // 7:18 in summer time even when it is asked for at 1:59:59, while winter time still holds.
        EXPECT_EQ(before.zmanim, after.zmanim);
        ASSERT_EQ(after.zmanim.size(), 10u);
        expect_near_minute(after.zmanim[2].time, c.sunrise, before.civil_date.c_str());
        expect_near_minute(after.zmanim[8].time, c.sunset, before.civil_date.c_str());
    }
}

TEST(ConfigProvider, ZonesFarFromUtcTakeTheirOwnLocalDate) {
    struct Case {
        config::AppConfig config;
        Moment now;
        const char* clock;
        const char* weekday;
        const char* civil_date;
        const char* hebrew_date;
    };
    const Case cases[] = {
        // UTC+14: noon UTC on Tuesday is 02:00 on Wednesday.
        {place(1.87, -157.4, "Pacific/Kiritimati"), utc(date::year{2026} / 12 / 15, 12h), "2:00:00 am", "Wednesday",
         "December 16, 2026", "ו׳ טבת תשפ״ז"},
        // UTC-11: 05:00 UTC on Tuesday is 18:00 on Monday.
        {place(-14.28, -170.7, "Pacific/Pago_Pago"), utc(date::year{2026} / 12 / 15, 5h), "6:00:00 pm", "Monday",
         "December 14, 2026", "ד׳ טבת תשפ״ז"},
    };
    for (const auto& c : cases) {
        ConfigProvider provider(c.config);
        const auto d = provider.get(c.now, "");
        EXPECT_EQ(d.current_time_text, c.clock);
        EXPECT_EQ(d.weekday_en, c.weekday);
        EXPECT_EQ(d.civil_date, c.civil_date);
        EXPECT_EQ(d.hebrew_date_he, c.hebrew_date);
        // The sun of the local date: sunrise and sunset near 6 and 18 o'clock local time.
        ASSERT_EQ(d.zmanim.size(), 10u) << d.ticker_text;
        // The bounds are wide on purpose of place and season; a sun read with the wrong offset or
        // for the other side of the globe would fall far outside them.
        EXPECT_GT(d.zmanim[2].time, 5h);
        EXPECT_LT(d.zmanim[2].time, 7h);
        EXPECT_GT(d.zmanim[8].time, 17h + 30min);
        EXPECT_LT(d.zmanim[8].time, 19h + 30min);
        // The sun asked for is that of the local date itself, so the countdown comes that day.
        const auto zone = *Zone::named(*c.config.timezone);
        const auto local_date = zone.split(c.now).date;
        const auto sun = sun_times(c.config.location, local_date, zone);
        ASSERT_TRUE(sun);
        // Both ends must lie on the local date. With offsets of +14 and -11 hours, a sun taken for
        // the UTC date could belong to the day before or after.
        EXPECT_EQ(date::year_month_day{date::floor<date::days>(sun->sunrise.local())}, local_date) << c.civil_date;
        EXPECT_EQ(date::year_month_day{date::floor<date::days>(sun->sunset.local())}, local_date) << c.civil_date;
        const auto day = (sun->sunset.utc - sun->sunrise.utc).count();
        // The latest Shema lies a quarter of the way from sunrise to sunset, so a day of 43200 s
        // puts it 10800 s after sunrise. Rounding to whole seconds lets the countdown below be an
        // exact number.
        const Moment shema{sun->sunrise.utc + std::chrono::seconds{std::llround(static_cast<double>(day) * 0.25)}};
        ConfigProvider same_day(c.config);
        // 100 s is well within the default lead of 300 s. A sun of the neighbouring date would
        // leave no countdown at this moment.
        EXPECT_EQ(same_day.get(shema - 100s, "").sof_zman_ksh_countdown, 100) << c.civil_date;
        EXPECT_EQ(same_day.get(shema - 100s, "").civil_date, c.civil_date);
    }
}

TEST(ConfigProvider, TheFirstAndLastCivilYearsAreRepresented) {
    ConfigProvider provider(new_york());
    // 12:30 in New York, still on the last day of the year 9999. The full ten rows are expected
    // even here.
    const auto last = provider.get(utc(date::year{9999} / 12 / 31, 17h + 30min), "");
    EXPECT_EQ(last.current_time_text, "12:30:00 pm");
    EXPECT_EQ(last.civil_date, "December 31, 9999");
    EXPECT_EQ(last.weekday_en, "Friday");
    EXPECT_FALSE(last.hebrew_date_he.empty());
    EXPECT_EQ(last.zmanim.size(), 10u);
    auto config = new_york();
    // With UTC the local date is the one given, whatever offset another zone has for so early a
    // year.
    config.timezone = "UTC";
    ConfigProvider utc_provider(config);
    const auto first = utc_provider.get(utc(date::year{1} / 1 / 1, 17h), "");
    // The year is padded to four digits.
    EXPECT_EQ(first.civil_date, "January 1, 0001");
    EXPECT_EQ(first.weekday_en, "Monday");
    EXPECT_FALSE(first.hebrew_date_he.empty());
}

TEST(ConfigProvider, AZoneNameThatIsNoZoneMeansTheSystemZone) {
    // TZ names the system zone. It is cleared again before the first get, and Tokyo time is still
    // expected, so a provider settles its zone when it is built.
    setenv("TZ", "Asia/Tokyo", 1);
    auto config = new_york();
    config.timezone = "Not/AZone";
    ConfigProvider named_badly(config);
    config.timezone.reset();
    ConfigProvider without_zone(config);
    unsetenv("TZ");
    const auto now = utc(date::year{2026} / 12 / 15, 17h);
    // 17:00 UTC plus Tokyo's nine hours is 2:00 on the next day, so a fall back to UTC or New York
    // would show at once.
    EXPECT_EQ(named_badly.get(now, "").current_time_text, "2:00:00 am");
    EXPECT_EQ(without_zone.get(now, "").current_time_text, "2:00:00 am");
    EXPECT_EQ(without_zone.get(now, "").civil_date, "December 16, 2026");
}

TEST(ConfigProvider, ASunThatFailsLeavesTheListsAndHeadsTheTicker) {
    struct Case {
        double latitude, longitude;
        date::year_month_day day;
        // The ticker as the caller gives it. A blank one adds neither text nor separator, so the
        // NaN case expects the message alone, though its ticker holds three characters.
        const char* ticker;
        const char* expected;
    };
    // Coordinates that are not numbers or not finite have to be refused like those out of range,
    // and the message has to print them readably.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {91.0, -74.006, date::year{2026} / 12 / 15, "shalom",
         "Configuration error: invalid coordinates (91, -74.006) | shalom"},
        {nan, -inf, date::year{2026} / 12 / 15, " \u00A0 ", "Configuration error: invalid coordinates (NaN, -inf)"},
        {40.5, 180.5, date::year{2026} / 12 / 15, "", "Configuration error: invalid coordinates (40.5, 180.5)"},
        // Polar night and polar day in Tromsø.
        {69.65, 18.96, date::year{2026} / 12 / 15, " x ",
         "Configuration error: sunrise is unavailable for 2026-12-15 at this location |  x "},
        {69.65, 18.96, date::year{2026} / 6 / 21, "",
         "Configuration error: sunrise is unavailable for 2026-06-21 at this location"},
    };
    for (const auto& c : cases) {
        auto config = place(c.latitude, c.longitude, "Europe/Oslo");
        // This rule counts from sunset, which does not exist here, so its row drops out: seven
        // rows are left where the New York test has eight.
        config.services.rules = {config::ServiceRule{}};
        ConfigProvider provider(config);
        const auto d = provider.get(utc(c.day, 10h), c.ticker);
        EXPECT_EQ(d.ticker_text, c.expected);
        EXPECT_TRUE(d.zmanim.empty());
        EXPECT_FALSE(d.sof_zman_ksh_countdown);
        EXPECT_EQ(d.tefillos.size(), 7u);  // the fixed times alone
        // The dates need no sun and are filled all the same.
        EXPECT_FALSE(d.civil_date.empty());
    }
}

TEST(ConfigProvider, LogsEachValidationProblemAndIsBuiltAllTheSame) {
    std::ostringstream lines;
    // The sink keeps a reference to lines, so it is detached before that stream ends.
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    // Level, logger name and text without the time, so the output can be compared as a whole.
    sink->set_pattern("%l %n: %v");
    log::attach("korvane::data", sink);
    auto config = new_york();
    config.location.latitude = 95.0;
    config.timezone = "Bad/Zone";
    // Taken from the config itself, so the test does not repeat its wording. The size check also
    // guards the two indices used below.
    const auto problems = config.validation_errors();
    ASSERT_EQ(problems.size(), 2u);
    ConfigProvider provider(config);
    // Detached before get is called, so only what the constructor logged is compared.
    log::detach(sink);
    EXPECT_EQ(lines.str(), "warning korvane::data: configuration validation: " + problems[0] +
                               "\nwarning korvane::data: configuration validation: " + problems[1] + "\n");
    EXPECT_FALSE(provider.get(utc(date::year{2026} / 12 / 15, 17h), "").civil_date.empty());
}

TEST(ComposeTickerLine, MessagesFirstAndABlankTickerLeftOut) {
    // Without messages the ticker passes through untouched, outer blanks included.
    EXPECT_EQ(compose_ticker_line("  as is ", {}), "  as is ");
    EXPECT_EQ(compose_ticker_line("", {}), "");
    // U+2003 is white space beyond ASCII and still makes the ticker blank, so no separator trails
    // the messages.
    EXPECT_EQ(compose_ticker_line(" \u2003", {"a", "b"}), "a | b");
    EXPECT_EQ(compose_ticker_line(" t ", {"a", "b"}), "a | b |  t ");
}

// Both ends get a fixed offset of five hours behind UTC, so a sunrise given as 12:00 UTC reads
// 7:00 local. No zone or place is involved.
SunTimes sun_of(date::sys_seconds sunrise, std::chrono::seconds day) {
    return {{sunrise, -5h}, {sunrise + day, -5h}};
}

TEST(ShemaCountdown, PresentWithinTheLeadWhileTheAlertIsOn) {
    const date::sys_seconds sunrise{date::sys_days{date::year{2026} / 12 / 15} + 12h};
    const auto sun = sun_of(sunrise, 43200s);
    // A quarter of 43200 s is three hours, which puts the latest time at 15:00 UTC.
    const Moment latest{sunrise + 3h};
    config::AlertsConfig alerts;  // on, 300 s lead
    // The lead itself is included: 300 s before the time the countdown is there, and at 301 s it
    // is not yet.
    EXPECT_EQ(shema_countdown(sun, alerts, latest - 300s), 300);
    EXPECT_EQ(shema_countdown(sun, alerts, latest - 301s), std::nullopt);
    // Fractions are cut toward zero. With 299.5 s left it shows 299, and 0.999 s after the time it
    // still shows 0; a full second after, it is gone.
    EXPECT_EQ(shema_countdown(sun, alerts, latest - 299s - 500ms), 299);
    EXPECT_EQ(shema_countdown(sun, alerts, latest), 0);
    EXPECT_EQ(shema_countdown(sun, alerts, latest + 999ms), 0);
    EXPECT_EQ(shema_countdown(sun, alerts, latest + 1s), std::nullopt);
    // The switch wins over the time: 10 s before the end would otherwise show a countdown.
    alerts.sof_zman_ksh_enabled = false;
    EXPECT_EQ(shema_countdown(sun, alerts, latest - 10s), std::nullopt);
}

TEST(ZmanimRows, FractionsOfTheDayRoundHalvesAwayFromZero) {
    // Sunrise at 07:00 local, a day of 43201 s: chatzos at +21601 s (21600.5 goes up).
    const date::sys_seconds sunrise{date::sys_days{date::year{2026} / 12 / 15} + 12h};
    const auto rows = zmanim_rows(sun_of(sunrise, 43201s), config::ZmanimConfig{}, config::DisplayLanguage::hebrew);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[2].time, 7h);
    // The rows are shares of the day's length: a quarter here, a half in row 4 and 6.5 twelfths in
    // row 5. Of 43201 s that makes 10800.25, 21600.5 and 23400.54, each rounded to whole seconds.
    EXPECT_EQ(rows[3].time, 7h + 10800s);  // 10800.25
    EXPECT_EQ(rows[4].time, 7h + 21601s);
    EXPECT_EQ(rows[5].time, 7h + 23401s);  // 23400.54
    EXPECT_EQ(rows[8].time, 7h + 43201s);
    // 13:00:01 on a 12-hour clock, without am or pm and with the second dropped.
    EXPECT_EQ(rows[4].time_text, "1:00");
    // A negative day counts as none: every fractional row sits at sunrise.
    const auto reversed = zmanim_rows(sun_of(sunrise, -60s), config::ZmanimConfig{}, config::DisplayLanguage::hebrew);
    EXPECT_EQ(reversed[7].time, 7h);
    // Sunset is shown as given and not clamped, so it stays 60 s before sunrise.
    EXPECT_EQ(reversed[8].time, 7h - 60s);
}

}  // namespace
}  // namespace korvane::data
