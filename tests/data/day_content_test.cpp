#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "core/file.h"
#include "data/daily_texts.h"
#include "data/test_support.h"
#include "support/wait.h"

namespace korvane::data {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const date::year_month_day day1{date::year{2026}, date::month{3}, date::day{5}};
const date::year_month_day day2{date::year{2026}, date::month{3}, date::day{6}};
const Moment t0 = Moment(date::sys_days(day1).time_since_epoch() + 12h);
const HebrewDay hebrew_day{16, false, false};

config::ContentConfig configured() {
    config::ContentConfig c;
    c.yom_chabad_he = "יום חב\"ד";
    c.hayom_yom_he = "היום יום מההגדרות";
    c.hayom_yom_en = "Configured English.";
    c.shiurei_limud_he = "לימוד";
    c.jewish_history_he = "history";
    c.daily_thought_he = "thought";
    c.laws_and_customs_he = "laws";
    c.mispalelim_he = {"a", "b", "c"};
    c.bottom_status_he = "status";
    return c;
}

struct DayContentTest : ::testing::Test {
    testing::ContentTree tree;
    DayContentSettings settings;
    DayContent make() {
        // Relative folders found beside the configuration file.
        return DayContent(settings, configured(), DatasetLocator{tree.root, testing::fake_env()});
    }
    DailyTexts configured_texts() { return select_daily_texts(nullptr, nullptr, configured(), hebrew_day, ""); }
};

TEST_F(DayContentTest, OverrideReplacesExactlyItsKeys) {
    auto content = make();
    content.refresh(day1, t0);
    const auto& texts = content.texts(hebrew_day);

    DailyTexts expected = configured_texts();
    expected.hayom_yom_he = "";  // set empty in the override, over the dataset's text
    expected.hayom_yom_en = "The dataset's English entry.";
    expected.shiurei_limud_he = "שיעור מיוחד";
    expected.mispalelim_he = {};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(content.ticker_override(), "");
    EXPECT_EQ(content.status_text(), "status");

    // The next date has no override and a Hebrew-only dataset file.
    content.refresh(day2, t0 + 24h);
    expected = configured_texts();
    expected.hayom_yom_he = "טקסט של יום שישי";
    EXPECT_EQ(content.texts(hebrew_day), expected);
    EXPECT_EQ(content.ticker_override(), std::nullopt);
}

TEST_F(DayContentTest, WrongTypeSpoilsTheWholeFileWithOneWarning) {
    tree.write("content/days/2026-03-05.toml", "shiurei_limud_he = \"x\"\ntehillim_he = 5\n");
    testing::LogCapture log;
    auto content = make();
    for (int k = 0; k < 4; ++k) content.refresh(day1, t0 + std::chrono::seconds(5 * k));
    auto warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("failed parsing daily override " +
                                        (tree.root / "content/days/2026-03-05.toml").string() + ": "))
        << warnings[0];
    EXPECT_NE(warnings[0].find("tehillim_he"), std::string::npos) << warnings[0];

    DailyTexts expected = configured_texts();
    expected.hayom_yom_he = "גוף היום.";
    expected.hayom_yom_en = "The dataset's English entry.";
    EXPECT_EQ(content.texts(hebrew_day), expected) << "the dataset still applies, the override not at all";
    EXPECT_EQ(content.ticker_override(), std::nullopt);
}

TEST_F(DayContentTest, EditsDeletionsAndClockOnDisplayTime) {
    auto content = make();
    content.refresh(day1, t0);
    ASSERT_EQ(content.texts(hebrew_day).shiurei_limud_he, "שיעור מיוחד");

    tree.write("content/days/2026-03-05.toml", "shiurei_limud_he = \"edited\"\n");
    content.refresh(day1, t0 + 4s);
    EXPECT_EQ(content.texts(hebrew_day).shiurei_limud_he, "שיעור מיוחד");
    content.refresh(day1, t0 + 5s);
    EXPECT_EQ(content.texts(hebrew_day).shiurei_limud_he, "edited") << "seen within 5 s";

    tree.write("content/days/2026-03-05.toml", "shiurei_limud_he = \"after the clock moved back\"\n");
    content.refresh(day1, t0 - 10min);
    EXPECT_EQ(content.texts(hebrew_day).shiurei_limud_he, "after the clock moved back");

    fs::remove(tree.root / "content/days/2026-03-05.toml");
    content.refresh(day1, t0 - 10min + 5s);
    EXPECT_EQ(content.texts(hebrew_day).shiurei_limud_he, "לימוד") << "a deleted file restores the configured text";
    EXPECT_EQ(content.texts(hebrew_day).mispalelim_he, configured().mispalelim_he);

    // An empty file is a document without keys.
    tree.write("content/days/2026-03-05.toml", "");
    content.refresh(day1, t0 - 10min + 10s);
    ASSERT_TRUE(content.day_overrides().get());
    EXPECT_EQ(*content.day_overrides().get(), DayOverrides{});
}

TEST_F(DayContentTest, SwitchesOffAndHistoryPage) {
    settings.overrides.enabled = false;
    settings.datasets.hayom_yom_enabled = false;
    settings.datasets.day_raw_enabled = true;
    settings.datasets.day_raw_dir = "content/day_raw";
    auto content = make();
    content.refresh(day1, t0);
    DailyTexts expected = configured_texts();
    expected.jewish_history_day_raw =
        *read_file(fs::path(KORVANE_SOURCE_DIR) / "tests/fixtures/content/day_raw/2026-03-05.expected.txt");
    EXPECT_EQ(content.texts(hebrew_day), expected);
}

// The board reads the day files on a worker: until a read is in, the texts stay those it had,
// one read runs at a time, and a read that ended without a result is started again.
TEST_F(DayContentTest, ReadsHandedToAWorkerKeepTheTextsUntilTheyArrive) {
    settings.datasets.day_raw_enabled = true;
    settings.datasets.day_raw_dir = "content/day_raw";
    std::vector<std::move_only_function<void()>> jobs;
    DayContent content(settings, configured(), DatasetLocator{tree.root, testing::fake_env()},
                       [&](std::move_only_function<void()> job) { jobs.push_back(std::move(job)); });
    content.refresh(day1, t0);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(content.texts(hebrew_day), configured_texts()) << "nothing read yet";
    EXPECT_FALSE(content.poll());
    content.refresh(day1, t0 + 10s);
    EXPECT_EQ(jobs.size(), 1u) << "a look that falls due waits for the read under way";

    jobs[0]();
    EXPECT_EQ(content.texts(hebrew_day), configured_texts()) << "taken in by the frame, not by the worker";
    EXPECT_TRUE(content.poll());
    DailyTexts day1_texts = configured_texts();
    day1_texts.hayom_yom_he = "";
    day1_texts.hayom_yom_en = "The dataset's English entry.";
    day1_texts.shiurei_limud_he = "שיעור מיוחד";
    day1_texts.mispalelim_he = {};
    day1_texts.jewish_history_day_raw =
        *read_file(fs::path(KORVANE_SOURCE_DIR) / "tests/fixtures/content/day_raw/2026-03-05.expected.txt");
    EXPECT_EQ(content.texts(hebrew_day), day1_texts);
    EXPECT_EQ(content.ticker_override(), "");
    content.refresh(day1, t0 + 4s);
    EXPECT_EQ(jobs.size(), 1u) << "not due again before 5 s after the look";

    // A new date: from its first refresh the last date's texts are gone, and the configured
    // ones show until the new date's files are in.
    content.refresh(day2, t0 + 24h);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(content.texts(hebrew_day), configured_texts());
    EXPECT_EQ(content.ticker_override(), std::nullopt);
    EXPECT_EQ(content.status_text(), "status");
    jobs[1] = {};  // dropped unrun, as a job ended by an exception
    EXPECT_FALSE(content.poll());
    content.refresh(day2, t0 + 24h);
    ASSERT_EQ(jobs.size(), 3u) << "started again";
    jobs[2]();
    EXPECT_TRUE(content.poll());
    DailyTexts day2_texts = configured_texts();
    day2_texts.hayom_yom_he = "טקסט של יום שישי";
    day2_texts.jewish_history_day_raw =
        *read_file(fs::path(KORVANE_SOURCE_DIR) / "tests/fixtures/content/day_raw/2026-03-06.expected.txt");
    EXPECT_EQ(content.texts(hebrew_day), day2_texts);
    EXPECT_EQ(content.ticker_override(), std::nullopt);

    // A look that finds the files unchanged changes nothing.
    content.refresh(day2, t0 + 24h + 5s);
    ASSERT_EQ(jobs.size(), 4u);
    jobs[3]();
    EXPECT_FALSE(content.poll());
}

// A read of the last date that lands after the date changed is not taken in: the new date's
// files are read instead.
TEST_F(DayContentTest, AReadOfTheLastDateThatLandsLateIsDropped) {
    std::vector<std::move_only_function<void()>> jobs;
    DayContent content(settings, configured(), DatasetLocator{tree.root, testing::fake_env()},
                       [&](std::move_only_function<void()> job) { jobs.push_back(std::move(job)); });
    content.refresh(day1, t0);
    ASSERT_EQ(jobs.size(), 1u);
    content.refresh(day2, t0 + 24h);
    jobs[0]();
    content.refresh(day2, t0 + 24h + 1s);
    EXPECT_EQ(content.texts(hebrew_day), configured_texts()) << "the last date's override is not shown";
    EXPECT_EQ(content.ticker_override(), std::nullopt);
    ASSERT_EQ(jobs.size(), 2u) << "the new date's files are read";
    jobs[1]();
    EXPECT_TRUE(content.poll());
    EXPECT_EQ(content.texts(hebrew_day).hayom_yom_he, "טקסט של יום שישי");
}

// Another date shown and this one again (the test clock's keys) while a read is under way: the
// read lands for a date no longer shown, or before the date went away and back. Either way the
// records dropped on the way are read again, not left out because the files are unchanged.
TEST_F(DayContentTest, ADateShownAgainWhileAReadIsUnderWayGetsItsFilesBack) {
    settings.datasets.day_raw_enabled = true;
    settings.datasets.day_raw_dir = "content/day_raw";
    const std::string history =
        *read_file(fs::path(KORVANE_SOURCE_DIR) / "tests/fixtures/content/day_raw/2026-03-05.expected.txt");
    struct Case {
        const char* name;
        bool look_under_way;  // a look at this date's files is under way when the date moves, else the next date's read
    };
    for (const Case& c : {Case{"the next date's read lands late", false}, Case{"a look lands late", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::move_only_function<void()>> jobs;
        DayContent content(settings, configured(), DatasetLocator{tree.root, testing::fake_env()},
                           [&](std::move_only_function<void()> job) { jobs.push_back(std::move(job)); });
        content.refresh(day1, t0);
        ASSERT_EQ(jobs.size(), 1u);
        jobs[0]();
        ASSERT_TRUE(content.poll());
        ASSERT_EQ(content.texts(hebrew_day).shiurei_limud_he, "שיעור מיוחד");

        if (c.look_under_way) content.refresh(day1, t0 + 5s);
        content.refresh(day2, t0 + 24h + 5s);
        content.refresh(day1, t0 + 6s);
        ASSERT_EQ(jobs.size(), 2u);
        jobs[1]();
        // Dropped, the read asks for the next refresh, which reads the files again: a board whose
        // shown moment stands still (a held test time) refreshes only when asked.
        EXPECT_TRUE(content.poll());
        // Every look that falls due within the next 5 s, each read run as it is handed over.
        for (auto now = t0 + 6s; now <= t0 + 11s; now += 1s) {
            content.refresh(day1, now, hebrew_day);
            for (std::size_t i = 2; i < jobs.size(); ++i)
                if (jobs[i]) std::exchange(jobs[i], {})();
            content.poll();
        }
        EXPECT_EQ(content.texts(hebrew_day).shiurei_limud_he, "שיעור מיוחד");
        EXPECT_EQ(content.ticker_override(), "");
        EXPECT_EQ(content.texts(hebrew_day).jewish_history_day_raw, history);
    }
}

// The clean-up of the texts that arrive (a long day text holds a frame for a long moment) runs on
// the worker with their read: the frame only takes them in.
TEST_F(DayContentTest, ArrivedTextsAreCleanedOnTheWorker) {
    std::vector<std::move_only_function<void()>> jobs;
    DayContent content(settings, configured(), DatasetLocator{tree.root, testing::fake_env()},
                       [&](std::move_only_function<void()> job) { jobs.push_back(std::move(job)); });
    content.refresh(day1, t0, hebrew_day);
    EXPECT_EQ(content.texts(hebrew_day), configured_texts());
    const std::uint64_t before = content.cleaned_on_frame();
    ASSERT_EQ(jobs.size(), 1u);
    jobs[0]();
    EXPECT_TRUE(content.poll());
    EXPECT_EQ(content.texts(hebrew_day).shiurei_limud_he, "שיעור מיוחד");
    EXPECT_EQ(content.cleaned_on_frame(), before) << "cleaned with the read";
    // Another Hebrew day than the read was cleaned for (the evening's) is cleaned where it is asked.
    const HebrewDay next_day{17, false, false};
    EXPECT_EQ(content.texts(next_day).shiurei_limud_he, "שיעור מיוחד");
    EXPECT_EQ(content.cleaned_on_frame(), before + 1);
}

// On the real worker, a read held up by the disk holds up no refresh.
TEST_F(DayContentTest, ARefreshDoesNotWaitForAReadOnTheWorker) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    DatasetFiles files = DatasetFiles::real();
    files.read = [released](const fs::path& path) {
        released.wait();
        return DatasetFiles::real().read(path);
    };
    DayContent content(settings, configured(), DatasetLocator{tree.root, testing::fake_env(), files},
                       day_file_worker());
    content.refresh(day1, t0);  // returns while the worker waits at the gate
    EXPECT_EQ(content.texts(hebrew_day), configured_texts());
    EXPECT_FALSE(content.poll());
    release.set_value();
    ASSERT_TRUE(test_support::wait_until([&] { return content.poll(); }));
    EXPECT_EQ(content.texts(hebrew_day).shiurei_limud_he, "שיעור מיוחד");
}

// Every provider the board makes shares one worker for the day files: however often the
// configuration changes while a slow file is read, one read is in flight, and the newest
// provider's read follows it; the reads of providers made between them never start.
TEST_F(DayContentTest, OneReadOfTheDayFilesAtATimeForEveryProvider) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> in_flight{0}, most_in_flight{0}, reads{0}, override_reads{0};
    DatasetFiles files = DatasetFiles::real();
    files.read = [&, released](const fs::path& path) {
        const int now = ++in_flight;
        for (int most = most_in_flight; now > most && !most_in_flight.compare_exchange_weak(most, now);) {
        }
        ++reads;
        if (path.filename() == "2026-03-05.toml" && path.parent_path().filename() == "days") ++override_reads;
        released.wait();
        auto bytes = DatasetFiles::real().read(path);
        --in_flight;
        return bytes;
    };
    const DayFileJobs worker = day_file_worker();
    std::optional<DayContent> content;
    for (int change = 0; change < 7; ++change) {
        content.emplace(settings, configured(), DatasetLocator{tree.root, testing::fake_env(), files}, worker);
        content->refresh(day1, t0);
    }
    // The first provider's read waits at the gate; the others' have not started.
    for (int i = 0; i < 20000 && reads == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(in_flight.load(), 1);
    release.set_value();
    bool arrived = false;
    for (int i = 0; i < 20000 && !arrived; ++i) {
        arrived = content->poll();
        if (!arrived) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(content->texts(hebrew_day).shiurei_limud_he, "שיעור מיוחד");
    EXPECT_EQ(most_in_flight.load(), 1);
    // The first provider's read of the day's override file and the last one's: none between.
    EXPECT_EQ(override_reads.load(), 2);
}

}  // namespace
}  // namespace korvane::data
