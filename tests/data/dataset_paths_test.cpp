/*
 * Checks where a dataset file is looked for, which dates the built-in content covers and how the
 * Tehillim are split over a month. The path tests run on fake files that record each path looked
 * at, so they can compare the search order as well as the result. The first existing candidate
 * wins; when none exists, the first candidate is returned anyway. The coverage and Tehillim tests
 * are tables of boundary cases.
 */
#include <gtest/gtest.h>

#include "data/daily_texts.h"
#include "data/dataset_paths.h"
#include "data/test_support.h"

namespace korvane::data {
namespace {

using testing::fake_env;
using testing::FakeFiles;
using testing::LogCapture;

date::year_month_day ymd(int y, unsigned m, unsigned d) {
    return date::year_month_day{date::year{y}, date::month{m}, date::day{d}};
}

// The non-breaking space counts as blank too. Such a folder ends the search before any file is
// looked at.
TEST(DatasetPaths, BlankFolderGivesNoneAndNoLog) {
    FakeFiles files;
    LogCapture log;
    DatasetLocator locator{"/cfg", fake_env({}, "/cwd", "/exe"), files.ops()};
    EXPECT_EQ(resolve_dataset_file(" \t\u00A0", "2026-03-05.toml", "overrides", locator), std::nullopt);
    EXPECT_TRUE(files.stats.empty());
    EXPECT_TRUE(log.debugs().empty());
}

TEST(DatasetPaths, AbsoluteFolderIsTheOnlyCandidate) {
    FakeFiles files;
    // A decoy: it would be found if the absolute folder were searched for under the working
    // directory. The path returned below names a file that does not exist.
    files.put("/cwd/data/days/x.toml", "");
    LogCapture log;
    DatasetLocator locator{"/cfg", fake_env({}, "/cwd", "/exe"), files.ops()};
    EXPECT_EQ(resolve_dataset_file(" /data/days ", "x.toml", "overrides", locator), "/data/days/x.toml");
    EXPECT_EQ(files.stats, std::vector<std::filesystem::path>{"/data/days/x.toml"});
    EXPECT_EQ(log.debugs(),
              std::vector<std::string>{
                  "using fallback overrides path /data/days/x.toml (file not found in resolved candidates)"});
}

TEST(DatasetPaths, RelativeFolderSearchOrderWithoutDuplicates) {
    FakeFiles files;
    // " /cfg/ " must be trimmed and lose its trailing slash to match "/cfg"; otherwise six paths
    // would be looked at instead of five.
    DatasetLocator locator{
        "/cfg", fake_env({{"KORVANE_RESOURCE_DIR", " /cfg/ "}, {"KORVANE_CONFIG_DIR", "/extra"}}, "/cwd", "/exe"),
        files.ops()};
    auto path = resolve_dataset_file("content/days", "d.toml", "overrides", locator);
    EXPECT_EQ(path, "content/days/d.toml");
    // The resource folder equals the configuration folder and is looked at once.
    EXPECT_EQ(files.stats, (std::vector<std::filesystem::path>{"content/days/d.toml", "/cfg/content/days/d.toml",
                                                               "/extra/content/days/d.toml", "/cwd/content/days/d.toml",
                                                               "/exe/content/days/d.toml"}));

    // The configuration folder's copy wins over the working directory's; beside the executable
    // is the last place looked.
    files.put("/cwd/content/days/d.toml", "");
    files.put("/cfg/content/days/d.toml", "");
    // Capture starts here so that the fallback message of the first call stays out of the
    // comparison.
    LogCapture log;
    EXPECT_EQ(resolve_dataset_file("content/days", "d.toml", "overrides", locator), "/cfg/content/days/d.toml");
    EXPECT_EQ(log.debugs(), std::vector<std::string>{
                                "resolved overrides path /cfg/content/days/d.toml from configured dir 'content/days'"});
    FakeFiles only_exe;
    only_exe.put("/exe/content/days/d.toml", "");
    locator.files = only_exe.ops();
    EXPECT_EQ(resolve_dataset_file("content/days", "d.toml", "overrides", locator), "/exe/content/days/d.toml");
}

// An empty configuration folder, a blank variable and one that is not valid UTF-8 add no further
// path, which leaves the folder as given.
TEST(DatasetPaths, UnusableVariablesAndFoldersAreSkipped) {
    FakeFiles files;
    DatasetLocator locator{std::filesystem::path(""),
                           fake_env({{"KORVANE_RESOURCE_DIR", "  "}, {"KORVANE_CONFIG_DIR", "/bad\xFF"}}), files.ops()};
    resolve_dataset_file("days", "d.toml", "overrides", locator);
    EXPECT_EQ(files.stats, std::vector<std::filesystem::path>{"days/d.toml"});
    // A bare file name gives an empty folder, which is distinct from nullopt, the answer when
    // there is no configuration file.
    EXPECT_EQ(config_dir_of(std::filesystem::path("config.toml")), std::filesystem::path(""));
    EXPECT_EQ(config_dir_of(std::nullopt), std::nullopt);
    EXPECT_EQ(config_dir_of(std::filesystem::path("/etc/korvane/config.toml")), "/etc/korvane");
}

// Both end dates are covered. The expiry notice starts at 90 days left: 2028-11-12 is 91 days
// before 2029-02-11 and stays silent, the next day warns, and the last day still counts as 0 days
// left.
TEST(DatasetCoverage, BuiltInBoundaries) {
    struct Case {
        date::year_month_day day;
        std::optional<std::string> warning;
    };
    const Case cases[] = {
        {ymd(2026, 2, 11), "Offline daily content starts on 2026-02-12"},
        {ymd(2026, 2, 12), std::nullopt},
        {ymd(2028, 11, 12), std::nullopt},
        {ymd(2028, 11, 13), "Offline daily content expires in 90 days (2029-02-11)"},
        {ymd(2029, 2, 11), "Offline daily content expires in 0 days (2029-02-11)"},
        {ymd(2029, 2, 12), "Offline daily content expired on 2029-02-11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dataset_coverage_warning(c.day), c.warning) << date::sys_days(c.day).time_since_epoch().count();
    EXPECT_EQ(dataset_manifest_date("generated_at"), ymd(2026, 2, 13));
    EXPECT_EQ(dataset_manifest_date("schema_version"), std::nullopt);
    EXPECT_EQ(dataset_manifest_date("missing"), std::nullopt);
}

// Chapter 119 is shared by days 25 and 26, split after verse 96. Month length matters on day 29,
// which takes in 145-150 when no day 30 follows. Days 0 and 31 give an empty text.
TEST(Tehillim, ChaptersAcrossMonthLengths) {
    struct Case {
        unsigned day;
        bool thirty;
        const char* text;
    };
    const Case cases[] = {
        {1, false, "1-9"},      {18, true, "88-89"},    {25, false, "119:1-96"}, {26, true, "119:97-176"},
        {28, false, "135-139"}, {29, false, "140-150"}, {29, true, "140-144"},   {30, true, "145-150"},
        {0, true, ""},          {31, true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tehillim_of_day(c.day, c.thirty), c.text) << c.day << " " << c.thirty;
}

}  // namespace
}  // namespace korvane::data
