/*
 * Checks how a ConfigProvider builds its record from the content files of one civil date. A
 * content tree supplies the files, some tests write their own into it, and get is called with a
 * UTC moment. Where no override applies, the caller's announcement and the configured text show
 * instead. A provider from make has the day's files in its first record; one given a function that
 * takes jobs hands the reading to it, and the test then runs the job, polls and calls get again to
 * see the content.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/file.h"
#include "data/config_provider.h"
#include "data/test_support.h"

namespace korvane::data {
namespace {

using namespace std::chrono_literals;

Moment utc(int y, unsigned m, unsigned d, std::chrono::microseconds time) {
    return Moment{date::sys_days{date::year_month_day{date::year{y}, date::month{m}, date::day{d}}}} + time;
}

struct ProviderDayFiles : ::testing::Test {
    testing::ContentTree tree;
    config::AppConfig config;
    ProviderDayFiles() {
        config.timezone = "UTC";
        // A place in that zone: New York's coordinates lie five hours from it.
        config.location.latitude = 51.4769;
        config.location.longitude = 0.0;
        // Shown when no override replaces it. The fixture for 5 March does replace it, so seeing
        // this text on that date means the override was not applied.
        config.content.shiurei_limud_he = "לימוד";
        config.datasets.day_raw_enabled = true;
        config.datasets.day_raw_dir = "content/day_raw";
    }
    ConfigProvider make() { return ConfigProvider(config, tree.root / "config.toml"); }
};

TEST_F(ProviderDayFiles, DayFilesFillTheRecord) {
    auto provider = make();
    auto d = provider.get(utc(2026, 3, 5, 12h), "Announcement");
    EXPECT_EQ(d.ticker_text, "") << "the override's empty ticker text replaces the announcement";
    EXPECT_EQ(d.shiurei_limud_he, "שיעור מיוחד");
    EXPECT_EQ(d.hayom_yom_he, "");
    EXPECT_EQ(d.hayom_yom_en, "The dataset's English entry.");
    EXPECT_EQ(d.tehillim_he, "79-82") << "16 Adar 5786";
    EXPECT_TRUE(d.mispalelim_he.empty());
    EXPECT_EQ(d.jewish_history_day_raw, *read_file(std::filesystem::path(KORVANE_SOURCE_DIR) /
                                                   "tests/fixtures/content/day_raw/2026-03-05.expected.txt"));
    EXPECT_EQ(provider.day_content().status_text(), config.content.bottom_status_he);
}

// The board's provider hands the day files to a worker; its record shows them once they are in
// and `poll` has said so.
TEST_F(ProviderDayFiles, DayFilesReadOnAWorkerShowOnceTheyArrive) {
    // Jobs are kept rather than run, so the test decides when the reading happens.
    std::vector<std::move_only_function<void()>> jobs;
    ConfigProvider provider(config, tree.root / "config.toml", std::string(config::weather_api_origin),
                            [&](std::move_only_function<void()> job) { jobs.push_back(std::move(job)); });
    auto d = provider.get(utc(2026, 3, 5, 12h), "Announcement");
    EXPECT_EQ(d.ticker_text, "Announcement");
    EXPECT_EQ(d.shiurei_limud_he, "לימוד");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(provider.poll());
    jobs[0]();
    EXPECT_TRUE(provider.poll());
    d = provider.get(utc(2026, 3, 5, 12h), "Announcement");
    EXPECT_EQ(d.ticker_text, "");
    EXPECT_EQ(d.shiurei_limud_he, "שיעור מיוחד");
    EXPECT_EQ(d.tehillim_he, "79-82");
}

// A board showing that date read this file again after every restart: it must be refused, not
// take the board down.
TEST_F(ProviderDayFiles, OverrideFileWithAThirtyThousandPartHeaderIsRefused) {
    // The first part plus 29,999 rounds of the loop make 30,000 parts, far over the limit of 128.
    std::string header = "[1";
    for (int i = 1; i < 30000; ++i) header += ".1";
    tree.write("content/days/2026-03-05.toml", header + "]\nticker_text = \"\"\n");
    testing::LogCapture logs;
    auto provider = make();
    auto d = provider.get(utc(2026, 3, 5, 12h), "Announcement");
    // The file sets an empty ticker, so the announcement shows that the override was not applied.
    EXPECT_EQ(d.ticker_text, "Announcement");
    EXPECT_EQ(d.shiurei_limud_he, "לימוד");
    ASSERT_EQ(logs.warnings().size(), 1u);
    EXPECT_TRUE(logs.warnings()[0].starts_with("failed parsing daily override ")) << logs.warnings()[0];
    EXPECT_TRUE(logs.warnings()[0].ends_with("a dotted key or table header has more than 128 parts\n"))
        << logs.warnings()[0].substr(0, 200);
}

// Accented letters after a line-ending backslash are plain text, not white space to skip.
TEST_F(ProviderDayFiles, OverrideTickerOverALineEndingBackslashReadsItsLetters) {
    // The C++ literal yields a backslash, a line break and then é. TOML drops the backslash and
    // the white space after it up to the next other character, so é, which starts with byte 0xC3
    // in UTF-8, must end the skipping.
    tree.write("content/days/2026-03-05.toml", "ticker_text = \"\"\"Shalom \\\némigrés welcome\"\"\"\n");
    auto provider = make();
    EXPECT_EQ(provider.get(utc(2026, 3, 5, 12h), "Announcement").ticker_text, "Shalom émigrés welcome");
}

TEST_F(ProviderDayFiles, PassingMidnightLooksAtTheNewDateAtOnce) {
    auto provider = make();
    provider.get(utc(2026, 3, 5, 24h - 2s), "Announcement");
    // Only two seconds after the last call: the change of date itself must cause the new look, and
    // nothing of 5 March's override may carry over.
    auto d = provider.get(utc(2026, 3, 6, 0s), "Announcement");
    EXPECT_EQ(d.ticker_text, "Announcement");
    EXPECT_EQ(d.hayom_yom_he, "טקסט של יום שישי");
    EXPECT_EQ(d.shiurei_limud_he, "לימוד");
    EXPECT_EQ(d.jewish_history_day_raw, "<p>One \uFFFD day</p><br><br><p>Two</p><br><br>");
}

TEST_F(ProviderDayFiles, CoverageWarningLeadsTheTicker) {
    tree.write("content/days/2029-01-01.toml", "ticker_text = \"\"\n");
    auto provider = make();
    // From 1 January to 11 February is 41 days. The override empties the ticker here, so the
    // warning stands alone without a separator.
    EXPECT_EQ(provider.get(utc(2029, 1, 1, 12h), "Announcement").ticker_text,
              "Offline daily content expires in 41 days (2029-02-11)");
    EXPECT_EQ(provider.get(utc(2029, 1, 2, 12h), "Announcement").ticker_text,
              "Offline daily content expires in 40 days (2029-02-11) | Announcement");
    // One day past the last covered date the wording changes and the count is dropped.
    EXPECT_EQ(provider.get(utc(2029, 2, 12, 12h), "Announcement").ticker_text,
              "Offline daily content expired on 2029-02-11 | Announcement");
}

TEST_F(ProviderDayFiles, AdarSectionsOnlyInAdarOfATwelveMonthYear) {
    // The Hebrew entry also carries the English of Adar II: first Hebrew body, English heading and
    // text, Hebrew heading, second body. Splitting must move the English text to hayom_yom_en and
    // replace both headings with plain month titles.
    const std::string file =
        "hayom_yom_he = \"\"\"\n\u05d2\u05d5\u05e3 \u05d0\nShabbat 10 Adar II\nEnglish of Adar II.\n"
        "\u05d9\u05d5\u05dd \u05d0\u05d3\u05e8 \u05d1\n\u05d2\u05d5\u05e3 \u05d1\"\"\"\n"
        "hayom_yom_en = \"English of Adar I.\"\n";
    auto civil = [](std::uint16_t year, platform::HebrewMonth month) {
        return *platform::to_civil(*platform::make_hebrew_date(year, month, 10));
    };
    // 5786 has twelve months and 5787 thirteen. The same file goes to 10 Adar and 10 Adar I, so a
    // difference in the result comes from the date alone.
    const auto common = civil(5786, platform::HebrewMonth::adar);
    const auto leap = civil(5787, platform::HebrewMonth::adar_i);
    for (auto day : {common, leap}) tree.write("content/hayomyom/" + dataset_file_name(day, ".toml"), file);

    auto provider = make();
    auto d = provider.get(Moment{date::sys_days{common}} + 12h, "");
    EXPECT_EQ(d.hayom_yom_he,
              "\u05d0\u05d3\u05e8 \u05d0\u05f3:\n\u05d2\u05d5\u05e3 \u05d0\n\n\u05d0\u05d3\u05e8 "
              "\u05d1\u05f3:\n\u05d2\u05d5\u05e3 \u05d1");
    EXPECT_EQ(d.hayom_yom_en, "Adar I:\nEnglish of Adar I.\n\nAdar II:\nEnglish of Adar II.");

    d = provider.get(Moment{date::sys_days{leap}} + 12h, "");
    EXPECT_EQ(d.hayom_yom_en, "English of Adar I.") << "Adar I of a 13-month year is not split";
    EXPECT_EQ(d.hayom_yom_he.find("\u05d0\u05d3\u05e8 \u05d0\u05f3:"), std::string::npos);
}

}  // namespace
}  // namespace korvane::data
