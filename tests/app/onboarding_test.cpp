/*
 * Clicks through the guided setup in a headless page and checks the step reached, the error shown,
 * the flags that choose the window and the config that is saved. In the fixture each frame empties
 * `pending`, draws the window if it is open and then carries out the write as the board would, so
 * a finished setup ends up both in `pending` and on disk. The last two suites need no window: they
 * compare the text rows of the review and of the place summary with fixed expectations.
 */
#include <date/date.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/board_save.h"
#include "app/page_driver.h"
#include "app/settings/config_ui.h"
#include "app/settings/page_edits.h"
#include "config/load_save.h"

namespace korvane::app {
namespace {

using testing::Id;
using testing::PageDriver;

namespace fs = std::filesystem;

class GuidedSetup : public ::testing::Test {
protected:
    // The directory name joins the process id and the test name, so tests running side by side do
    // not share a config file. Removing it first clears what an earlier run with the same id may
    // have left.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvane-onboarding-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ui.working_config.onboarding_completed = false;
        ui.config_path = dir / "config.toml";
        ui.open = ui.show_onboarding = true;
        // The window draws with its own kit state: what it reports goes to the page's observer.
        ui.kit.observer = page.kit().observer;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    ConfigUi ui;
    std::optional<config::AppConfig> pending;
    // Must stay declared after `ui` and `pending`: the driver's constructor already draws a frame,
    // and that frame uses both. It also runs before SetUp, so the values set there show from the
    // next frame on.
    PageDriver page{[this] {
        pending.reset();
        if (ui.open) ui.show_onboarding_window(pending);
        write_as_the_board_does(ui, pending);
    }};
    // `pending` holds only the last frame's save, as the shell's slot does.
    std::optional<config::AppConfig> saved;
    // The driver activates the button at the end of one frame and the press takes effect in the
    // next, its last, so a save made by the click is still in `pending` here. A click that saves
    // nothing leaves an earlier `saved` as it was.
    void click(const std::string& button) {
        page.click(Id{button});
        if (pending) saved = pending;
    }
};

TEST_F(GuidedSetup, WalksItsFiveStepsBackAndForth) {
    click("NEXT");  // not offered on the welcome
    EXPECT_EQ(ui.onboarding_step, 0);
    click("BEGIN SETUP");
    EXPECT_EQ(ui.onboarding_step, 1);
    // Planted so that moving to the next step has an error to clear.
    ui.error_text = "old";
    click("NEXT");
    EXPECT_EQ(ui.onboarding_step, 2);
    EXPECT_FALSE(ui.error_text);
    click("NEXT");
    click("NEXT");
    EXPECT_EQ(ui.onboarding_step, 4);
    // Step 4 is the last, so a further NEXT must leave the number alone, as BACK does at step 0
    // below.
    click("NEXT");
    EXPECT_EQ(ui.onboarding_step, 4);
    for (int step : {3, 2, 1, 0}) {
        click("BACK");
        EXPECT_EQ(ui.onboarding_step, step);
    }
    click("BACK");
    EXPECT_EQ(ui.onboarding_step, 0);
    EXPECT_TRUE(ui.open);
    EXPECT_FALSE(saved);
}

TEST_F(GuidedSetup, SetUpLaterClosesAtTheStepItWasLeft) {
    ui.onboarding_step = 2;
    ui.error_text = "old";
    click("SET UP LATER");
    EXPECT_FALSE(ui.open);
    EXPECT_FALSE(ui.error_text);
    EXPECT_EQ(ui.onboarding_step, 2);
    EXPECT_TRUE(ui.show_onboarding);
    EXPECT_FALSE(fs::exists(ui.config_path));
}

// Opened from the Home page, SET UP LATER goes back to the Owner Center, and a board that has
// finished its setup opens there however the guided setup was left.
TEST_F(GuidedSetup, SetUpLaterFromTheHomePageReturnsToTheOwnerCenter) {
    ui.working_config.onboarding_completed = true;
    ui.show_onboarding = false;
    // Draws whichever page the flags select, so one click can lead from the Owner Center to the
    // setup and back. A closed window draws nothing.
    PageDriver center{[this] {
        pending.reset();
        if (!ui.open) return;
        if (ui.show_onboarding)
            ui.show_onboarding_window(pending);
        else
            ui.show_owner_home();
    }};
    ui.kit.observer = center.kit().observer;
    center.click(Id{"Guided setup", "##button"});
    ASSERT_TRUE(ui.show_onboarding);
    center.click(Id{"SET UP LATER"});
    EXPECT_TRUE(ui.open);
    EXPECT_FALSE(ui.show_onboarding);

    center.click(Id{"Guided setup", "##button"});
    ASSERT_TRUE(ui.show_onboarding);
    ui.open = false;  // Escape
    // Closing by Escape left show_onboarding set. Reopening with a config whose setup is completed
    // has to clear it, or the owner would land in the guided setup again.
    ui.toggle(ui.working_config);
    EXPECT_TRUE(ui.open);
    EXPECT_FALSE(ui.show_onboarding);
}

TEST_F(GuidedSetup, FinishSavesTheSetupAsCompleted) {
    ui.onboarding_step = 4;
    // The blanks around the zone name must be gone from the saved config.
    ui.timezone_text = "  America/New_York ";
    ui.working_config.location.name = "Crown Heights";
    click("FINISH & START DISPLAY");

    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->onboarding_completed);
    EXPECT_EQ(saved->timezone, "America/New_York");
    EXPECT_FALSE(ui.open);
    EXPECT_FALSE(ui.error_text);
    EXPECT_FALSE(ui.baseline_toml.empty());
    // Reads the file back, since `saved` alone would not prove that anything reached the disk.
    auto loaded = config::load_config(ui.config_path);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(loaded->config.onboarding_completed);
    EXPECT_EQ(loaded->config.location.name, "Crown Heights");
}

TEST_F(GuidedSetup, FailedSaveStaysOnTheReviewWithTheCause) {
    ui.onboarding_step = 4;
    // The test creates no "missing" directory, so there is nowhere to write the file and the save
    // fails.
    ui.config_path = dir / "missing" / "config.toml";
    click("FINISH & START DISPLAY");
    EXPECT_FALSE(saved);
    EXPECT_TRUE(ui.open);
    EXPECT_EQ(ui.onboarding_step, 4);
    ASSERT_TRUE(ui.error_text);
    EXPECT_TRUE(ui.error_text->starts_with("Failed to save setup: ")) << *ui.error_text;
    EXPECT_TRUE(ui.working_config.onboarding_completed);
}

TEST_F(GuidedSetup, IssuesBlockOnlyTheFinish) {
    // Latitude ends at 90, so 91 is an issue from the start. The first step still opens, while the
    // finish is refused before a file is written.
    ui.working_config.location.latitude = 91;
    click("BEGIN SETUP");
    EXPECT_EQ(ui.onboarding_step, 1);
    ui.onboarding_step = 4;
    click("FINISH & START DISPLAY");
    EXPECT_FALSE(saved);
    EXPECT_TRUE(ui.open);
    EXPECT_FALSE(fs::exists(ui.config_path));
}

TEST(GuidedSetupReview, SummaryReadsTheWorkingCopy) {
    config::AppConfig config;
    config.location.name = "Shul";
    config.location.israel = true;
    config.ui.language = config::DisplayLanguage::english;
    config.ui.theme = config::ThemePreset::paper_light;
    config.services.shacharis = {"07:00"};
    config.services.mincha = {};
    config.services.maariv = {"20:00", "21:00"};
    config.weather.enabled = true;
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Location", "Shul"},
        {"Calendar", "Israel"},
        {"Language", "English"},
        {"Theme", "Paper light"},
        {"Tefillos", "1 Shacharis, 0 Mincha, 2 Maariv"},
        {"Weather", "Enabled"},
    };
    EXPECT_EQ(installation_summary(config), expected);
}

// Where the board will compute its times: the coordinates, the zone named or the computer's, and
// that day's sun there. New York's coordinates in Jerusalem's zone rise in the small hours.
TEST(PlaceSummary, ShowsTheZoneInUseAndItsSunTimes) {
    const std::chrono::sys_days day{date::sys_days{date::year{2026} / 12 / 17}};
    config::AppConfig config;
    config.location.latitude = 40.7128;
    config.location.longitude = -74.0060;
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // With no zone in the config, the second argument stands in as the computer's zone. In
    // December Jerusalem is seven hours ahead of New York, so a sunrise at 7:13 am there reads
    // 2:13 pm here.
    EXPECT_EQ(place_summary(config, "Asia/Jerusalem", day), (Rows{{"Coordinates", "40.7128, -74.0060"},
                                                                  {"Time zone", "this computer's: Asia/Jerusalem"},
                                                                  {"Sun today", "sunrise 2:13 pm, sunset 11:30 pm"}}));
    config.timezone = "America/New_York";
    EXPECT_EQ(place_summary(config, "Asia/Jerusalem", day)[1],
              (std::pair<std::string, std::string>("Time zone", "America/New_York")));
    // The zone named in the config now wins over the computer's, and the same two moments read
    // seven hours earlier: 11:30 pm becomes 4:30 pm.
    EXPECT_EQ(place_summary(config, "Asia/Jerusalem", day)[2].second, "sunrise 7:13 am, sunset 4:30 pm");
    // An unknown name does not fall back to the computer's zone; the sun row says why it has no
    // times.
    config.timezone = "Not/AZone";
    EXPECT_EQ(place_summary(config, "Asia/Jerusalem", day)[2].second, "unknown: the time zone is not known");
}

}  // namespace
}  // namespace korvane::app
