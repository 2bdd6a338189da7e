/*
 * Checks how a day's texts are chosen and cleaned, and how a calendar date leads to its Tehillim
 * portion. The first tests hand overrides, a dataset and the configuration to one selection
 * function: a value set in the overrides wins, then the dataset's, then the configured one. The
 * last test converts dates and feeds the resulting day and month length to the portion lookup.
 */
#include <gtest/gtest.h>

#include "data/daily_texts.h"
#include "data/hayom_yom_text.h"
#include "data/test_support.h"

namespace korvane::data {
namespace {

// Several values carry material that must be gone from the selected texts: the two labelled lines
// before the Hebrew body, the digit in "English3" and the "Links:" line. The configured
// tehillim_he loses to the portion worked out from the Hebrew day.
config::ContentConfig configured() {
    config::ContentConfig c;
    c.yom_chabad_he = "yom chabad";
    c.hayom_yom_he = "Tehillim: 1\nTanya: 2\n\u05d2\u05d5\u05e3";
    c.hayom_yom_en = "Configured English3.";
    c.tehillim_he = "never shown";
    c.shiurei_limud_he = "study";
    c.jewish_history_he = "history\nLinks: x";
    c.daily_thought_he = "thought";
    c.laws_and_customs_he = "laws";
    c.mispalelim_he = {"a", "b", "c"};
    c.bottom_status_he = "status";
    return c;
}

// In a 30-day month day 29 reads 140-144, because 145-150 is left for day 30.
const HebrewDay day29_of_30{29, true, false};

TEST(DailyTexts, ConfiguredTextsWithoutDayFiles) {
    auto t = select_daily_texts(nullptr, nullptr, configured(), day29_of_30, "");
    EXPECT_EQ(t, (DailyTexts{"yom chabad",
                             "\u05d2\u05d5\u05e3",
                             "Configured English.",
                             "140-144",
                             "study",
                             "history",
                             "",
                             "thought",
                             "laws",
                             {"a", "b", "c"}}));
}

TEST(DailyTexts, SourcesInOrderAndEmptyValuesCount) {
    HayomYomDataset dataset{"\u05de\u05d0\u05d2\u05e8", "dataset en"};
    DayOverrides ov;
    // Set but empty differs from unset: this blanks the field, while hayom_yom_he, left unset,
    // falls through to the dataset.
    ov.hayom_yom_en = "";
    ov.tehillim_he = "override tehillim";
    ov.mispalelim_he = std::vector<std::string>{"x", "y"};
    ov.daily_thought_he = "";
    auto t = select_daily_texts(&ov, &dataset, configured(), day29_of_30, "<b>page</b>");
    EXPECT_EQ(t.hayom_yom_he, "\u05de\u05d0\u05d2\u05e8");
    EXPECT_EQ(t.hayom_yom_en, "") << "an empty override empties the field though the dataset has a text";
    EXPECT_EQ(t.tehillim_he, "override tehillim");
    EXPECT_EQ(t.mispalelim_he, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(t.daily_thought_he, "");
    EXPECT_EQ(t.laws_and_customs_he, "laws");
    EXPECT_EQ(t.jewish_history_day_raw, "<b>page</b>");

    // A dataset with the Hebrew text only: English from the configuration.
    HayomYomDataset he_only{"\u05e8\u05e7", std::nullopt};
    t = select_daily_texts(nullptr, &he_only, configured(), day29_of_30, "");
    EXPECT_EQ(t.hayom_yom_he, "\u05e8\u05e7");
    EXPECT_EQ(t.hayom_yom_en, "Configured English.");
}

// The whole field is blanked, "real text" included, and the configured "history" does not step in.
// The three calls share one NavigationWarnings, and the log must still hold a single line.
TEST(DailyTexts, PastedNavigationInOverrideEmptiesHistoryOnceLogged) {
    DayOverrides ov;
    ov.jewish_history_he = "Chabad Locator\nAsk the Rabbi\nreal text";
    testing::LogCapture log;
    NavigationWarnings warnings;
    for (int k = 0; k < 3; ++k) {
        auto t = select_daily_texts(&ov, nullptr, configured(), day29_of_30, "<b>page</b>", &warnings);
        EXPECT_EQ(t.jewish_history_he, "");
        EXPECT_EQ(t.jewish_history_day_raw, "<b>page</b>");
    }
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"discarding Chabad page navigation found in Jewish History content"});
}

}  // namespace
}  // namespace korvane::data

namespace korvane::data {
namespace {

using platform::HebrewMonth;

// Each conversion result is dereferenced unchecked, so a new table row must name a date that
// exists in its year.
HebrewDay day_of(std::uint16_t year, HebrewMonth month, unsigned day) {
    // Through the civil date, as the provider gets it.
    auto civil = platform::to_civil(*platform::make_hebrew_date(year, month, day));
    return hebrew_day_of(*platform::to_hebrew(*civil));
}

TEST(DailyTexts, TehillimAndAdarFromTheCalendar) {
    struct Case {
        std::uint16_t year;
        HebrewMonth month;
        unsigned day;
        const char* tehillim;
        bool non_leap_adar;
    };
    const Case cases[] = {
        {5786, HebrewMonth::adar, 29, "140-150", true},    // Adar has 29 days
        {5786, HebrewMonth::shvat, 29, "140-144", false},  // Shvat has 30
        {5786, HebrewMonth::shvat, 30, "145-150", false},
        {5786, HebrewMonth::adar, 1, "1-9", true},          // 5786 has 12 months
        {5787, HebrewMonth::adar_i, 14, "72-76", false},    // 5787 has 13
        {5787, HebrewMonth::adar_i, 29, "140-144", false},  // Adar I has 30 days
        {5787, HebrewMonth::adar_ii, 29, "140-150", false},
        {5785, HebrewMonth::cheshvan, 29, "140-144", false},  // a full year: Cheshvan has 30
        {5786, HebrewMonth::cheshvan, 29, "140-150", false},  // a regular year: 29
    };
    for (const auto& c : cases) {
        auto hd = day_of(c.year, c.month, c.day);
        EXPECT_EQ(tehillim_of_day(hd.day, hd.month_has_30_days), c.tehillim)
            << c.year << " " << int(c.month) << " " << c.day;
        // The portion alone cannot show this flag: 29 Adar 5786 and 29 Adar II 5787 both give
        // 140-150, yet the flag is true just for the first.
        EXPECT_EQ(hd.non_leap_adar, c.non_leap_adar) << c.year << " " << int(c.month);
    }
}

}  // namespace
}  // namespace korvane::data
