/*
 * Operates the owner's settings pages in a headless window and checks what each edit leaves in the
 * working config. PageDriver draws a page once when it is built and again for every action, so
 * corrections a page makes while drawing are in place before the first click. Lists and text rows
 * are checked through their helper functions as well as through the buttons. ZIP lookups get their
 * answers from one-shot channels the tests hold, or from a fake starter that just records what was
 * asked, so no network is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/page_driver.h"
#include "app/settings/config_ui.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"

namespace korvane::app {
namespace {

using testing::Id;
using testing::PageDriver;

using config::ClassItem;

// When both actions are set, the swap is carried out and the removal dropped: {1, 2, 3} with
// remove 2 and swap {2, 1} becomes {1, 3, 2}, still three long. An index past the end, such as 7,
// changes nothing.
TEST(ListAction, SwapWinsOverRemovalAndNothingLeavesTheList) {
    struct Case {
        ListAction action;
        std::vector<int> after;
    };
    const std::vector<Case> cases{
        {{}, {1, 2, 3}},
        {{.remove = 1}, {1, 3}},
        {{.swap = std::pair<std::size_t, std::size_t>{0, 1}}, {2, 1, 3}},
        {{.remove = 2, .swap = std::pair<std::size_t, std::size_t>{2, 1}}, {1, 3, 2}},
        {{.remove = 7}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<int> list{1, 2, 3};
        apply_list_action(list, c.action);
        EXPECT_EQ(list, c.after);
    }
}

TEST(ShiurimPage, ListActionsMoveRemoveAndAdd) {
    ConfigUi ui;
    auto& items = ui.working_config.classes.items;
    items = {{"06:15", "a"}, {"07:05", "b"}, {"20:00", "c"}};
    PageDriver page([&] { ui.show_owner_shiurim(); });

    // The number in the path is the row's position, not the item's identity. Once "a" has moved
    // down, row 0 is "b" and row 1 is "a", so the next click on row 2 moves "c" above "a".
    page.click(Id{"owner_shiur", 0, "Move down"});
    EXPECT_EQ(items, (std::vector<ClassItem>{{"07:05", "b"}, {"06:15", "a"}, {"20:00", "c"}}));
    page.click(Id{"owner_shiur", 2, "Move up"});
    EXPECT_EQ(items, (std::vector<ClassItem>{{"07:05", "b"}, {"20:00", "c"}, {"06:15", "a"}}));
    // The ends of the list: disabled buttons change nothing.
    page.click(Id{"owner_shiur", 0, "Move up"});
    page.click(Id{"owner_shiur", 2, "Move down"});
    EXPECT_EQ(items.front().label_he, "b");
    EXPECT_EQ(items.back().label_he, "a");

    // Row 0 is removed each time because the remaining rows shift up; three rounds empty the list.
    for (int i = 0; i < 3; ++i) page.click(Id{"owner_shiur", 0, "Remove"});
    EXPECT_TRUE(items.empty());
    page.click(Id{"+ Add shiur"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], (ClassItem{"19:00", "\u05E9\u05D9\u05E2\u05D5\u05E8"}));
    // A new entry's 19:00 is shown on the twelve-hour clock as 7, 0 and pm.
    EXPECT_EQ(clock_time_view(items[0].time), (ClockTimeView{7, 0, true}));

    // Choosing the hour keeps the pm half, so 8 is stored as 8 + 12 = 20:00.
    page.choose(Id{"owner_shiur", 0, "time", "##hour"}, "8");
    EXPECT_EQ(items[0].time, "20:00");
}

TEST(ShiurimPage, TimeAsWrittenInTheFileStaysUntilChanged) {
    ConfigUi ui;
    ui.working_config.classes.items = {{"7:30", "x"}};
    PageDriver page([&] { ui.show_owner_shiurim(); });
    // A second drawing after the one in the constructor: showing "7:30" must not rewrite it as
    // "07:30".
    page.frame();
    EXPECT_EQ(ui.working_config.classes.items[0].time, "7:30");
}

// An entry with n line breaks has n + 1 rows, so the empty entry is one empty row and "\n\n" is
// three. Blanks and carriage returns stay in their row, which lets joining restore the entry
// exactly.
TEST(WeeklyContent, RowsSplitAndJoinByteForByte) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"", {""}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"\n\n", {"", "", ""}},
        {"a\r\n b \r\n", {"a\r", " b \r", ""}},
    };
    for (const auto& [entry, rows] : cases) {
        EXPECT_EQ(split_rows(entry), rows);
        EXPECT_EQ(join_rows(rows), entry);
    }
}

// Drawing the page is enough to bring the list to two entries: missing ones are added empty, and
// whatever follows the second is dropped, so {"a", "b", "c"} becomes {"a", "b"}.
TEST(WeeklyContent, PageHoldsExactlyTwoEntries) {
    for (const std::vector<std::string>& before :
         {std::vector<std::string>{}, {"one"}, {"a", "b", "c"}, {"a", "b", "c", "d"}}) {
        ConfigUi ui;
        ui.working_config.content.mispalelim_he = before;
        PageDriver page([&] { ui.show_owner_weekly_content(); });
        const auto& after = ui.working_config.content.mispalelim_he;
        ASSERT_EQ(after.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(after[i], i < before.size() ? before[i] : "");
    }
}

TEST(WeeklyContent, BoxRowsAreAddedAndRemovedSideBySideOrStacked) {
    // The wide and the narrow page must answer to the same identity paths, whichever way the boxes
    // are laid out.
    for (float width : {1400.0f, 600.0f}) {
        ConfigUi ui;
        auto& entries = ui.working_config.content.mispalelim_he;
        entries = {"", "a\nb\nc"};
        PageDriver page([&] { ui.show_owner_weekly_content(); }, ImVec2(width, 3000));

        page.click(Id{"weekly_names_left", 0, "x"});  // the only, empty row of an empty entry
        EXPECT_EQ(entries[0], "");
        page.click(Id{"weekly_names_right", 1, "x"});
        EXPECT_EQ(entries[1], "a\nc");
        // Adding a row appends a line break, so the entry now ends in an empty third row.
        page.click(Id{"weekly_names_right", "+ Add row"});
        EXPECT_EQ(entries[1], "a\nc\n");
        // The empty entry already shows one empty row, so a second one is stored as a single line
        // break.
        page.click(Id{"weekly_names_left", "+ Add row"});
        EXPECT_EQ(entries[0], "\n");
        EXPECT_EQ(entries.size(), 2u);
    }
}

// Records each ZIP asked for and hands back a receiver whose sender is already gone, so no answer
// can come. The tests using it do not collect answers, which leaves the lookup pending. The
// starter keeps a pointer to the service, so the service must outlive the page that calls it.
struct FakeZipService {
    std::vector<std::string> asked;
    ZipLookupStarter starter() {
        return [this](const std::string& zip) {
            asked.push_back(zip);
            return oneshot_channel<Result<ZipLookupResult>>().second;
        };
    }
};

// A ZIP+4 is cut to its first five digits and blanks are taken out before the lookup, while four
// digits or letters start none and leave only a message. The typed text stays as it is in either
// case.
TEST(LocationPage, FindLocationChecksTheZipBeforeLookingItUp) {
    struct Case {
        const char* typed;
        std::optional<std::string> looked_up;
    };
    const std::vector<Case> cases{
        {"11213-1234", "11213"}, {" 11 213 ", "11213"}, {"1121", std::nullopt}, {"abcde", std::nullopt}};
    for (const Case& c : cases) {
        FakeZipService service;
        ConfigUi ui;
        ui.working_config.location.zip_code = c.typed;
        request_zip_lookup(ui, service.starter());
        EXPECT_EQ(ui.working_config.location.zip_code, c.typed);  // unchanged until the answer
        if (c.looked_up) {
            EXPECT_EQ(service.asked, std::vector<std::string>{*c.looked_up});
            EXPECT_TRUE(ui.zip_lookup_pending);
            EXPECT_TRUE(ui.zip_lookup_rx.has_value());
            EXPECT_EQ(ui.zip_status, "Looking up ZIP...");
        } else {
            EXPECT_TRUE(service.asked.empty());
            EXPECT_FALSE(ui.zip_lookup_pending);
            EXPECT_FALSE(ui.zip_lookup_rx.has_value());
            EXPECT_EQ(ui.zip_status, "Enter a valid 5-digit US ZIP code.");
        }
    }
}

TEST(LocationPage, ButtonStartsOneLookupAtATime) {
    FakeZipService service;
    ConfigUi ui;
    ui.working_config.location.zip_code = "11213";
    PageDriver page([&] { draw_location_page(ui, service.starter()); });
    // ImGui builds the identity from "###" onwards, so the button keeps this path when its label
    // changes during the lookup.
    page.click(Id{"find_location", "###find"});
    page.click(Id{"find_location", "###find"});  // now "Looking up..." and disabled
    EXPECT_EQ(service.asked, std::vector<std::string>{"11213"});
    EXPECT_TRUE(ui.zip_lookup_pending);
}

// The constructor's frame already applies the bounds: a refresh of 1 becomes 5 and 30 periods
// become 20. With weather off the fields are not drawn, and the stored values stay.
TEST(LocationPage, WeatherFieldsArePulledIntoRangeOnlyWhileShown) {
    for (bool enabled : {true, false}) {
        ConfigUi ui;
        auto& weather = ui.working_config.weather;
        weather.enabled = enabled;
        weather.refresh_minutes = 1;
        weather.max_periods = 30;
        FakeZipService service;
        PageDriver page([&] { draw_location_page(ui, service.starter()); });
        EXPECT_EQ(weather.refresh_minutes, enabled ? 5u : 1u);
        EXPECT_EQ(weather.max_periods, enabled ? 20u : 30u);
        if (enabled) {
            page.click(Id{"Show weather in the ticker"});
            EXPECT_FALSE(weather.enabled);
        }
    }
}

// The coordinates hold the bounds validation judges them by, as the Advanced page's rows do: a
// stored value outside is pulled to the nearest bound when the fields show, a typed one as it is
// typed, and what they hold is never a problem.
TEST(LocationPage, CoordinatesHoldTheBoundsOfValidation) {
    struct Case {
        const char* field;
        // A pointer to member lets one table cover all three coordinates; `held` is what the field
        // must contain after `value` was stored or typed.
        double config::LocationConfig::*member;
        double value;
        double held;
    };
    const std::vector<Case> cases{
        {"latitude", &config::LocationConfig::latitude, 95, 90},
        {"latitude", &config::LocationConfig::latitude, -90.5, -90},
        {"latitude", &config::LocationConfig::latitude, 31.7767, 31.7767},
        {"longitude", &config::LocationConfig::longitude, 181, 180},
        {"longitude", &config::LocationConfig::longitude, -200, -180},
        {"elevation", &config::LocationConfig::elevation_meters, -501, -500},
        {"elevation", &config::LocationConfig::elevation_meters, 9001, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        for (const bool typed : {false, true}) {
            ConfigUi ui;
            config::LocationConfig& location = ui.working_config.location;
            // A stored value has to be in place before the driver is built, as its first frame may
            // already correct it. The typed case starts from the default and enters the value
            // below.
            if (!typed) location.*c.member = c.value;
            ui.open_coordinates = true;
            FakeZipService service;
            PageDriver page([&] { draw_location_page(ui, service.starter()); });
            page.frame();
            // std::to_string writes six decimals, so 31.7767 is typed as 31.776700 and reads back
            // as the same number.
            if (typed) page.type(Id{"##coordinates", std::string("##") + c.field}, std::to_string(c.value));
            EXPECT_EQ(location.*c.member, c.held) << (typed ? "typed" : "stored");
            EXPECT_EQ(ui.working_config.validation_errors(), std::vector<std::string>{});
        }
    }
}

TEST(LocationPage, NegativeTypedIntoAWeatherFieldGivesItsMinimum) {
    ConfigUi ui;
    ui.working_config.weather.enabled = true;
    FakeZipService service;
    PageDriver page([&] { draw_location_page(ui, service.starter()); });
    page.type(Id{"##refresh_minutes"}, "-5");
    // -5 lies below the lower bound of 5, the one that also raises a stored 1.
    EXPECT_EQ(ui.working_config.weather.refresh_minutes, 5u);
}

// A lookup answer waits while the owner is typing a name or a ZIP, and a name typed since the
// request is kept, so nothing typed is lost; an answer without usable coordinates is refused.
TEST(LocationPage, ZipAnswerWaitsForTheFieldsAndNeedsFiniteCoordinates) {
    auto [sender, receiver] = oneshot_channel<Result<ZipLookupResult>>();
    std::optional<OneshotReceiver<Result<ZipLookupResult>>> next(std::move(receiver));
    ConfigUi ui;
    ui.working_config.location.zip_code = "11213";
    // Moves the receiver out of `next`, so each further click on the button needs a fresh one put
    // there first.
    const ZipLookupStarter start = [&](const std::string&) { return std::move(*next); };
    // Answers are collected before the page is drawn, so one taken up in a frame already shows in
    // that frame.
    PageDriver page([&] {
        ui.collect_job_answers();
        draw_location_page(ui, start);
    });
    page.click(Id{"find_location", "###find"});
    // The name field keeps the focus, and that is what holds back the answer sent next.
    page.type(Id{"##location_name"}, "Our shul", /*leave_focus=*/false);
    sender.send(ZipLookupResult{"11213", "Crown Heights, NY", 40.66, -73.94});
    // Two frames pass to show that the answer is truly held and not just one frame late.
    page.frame();
    page.frame();
    EXPECT_EQ(ui.working_config.location.name, "Our shul");
    EXPECT_EQ(ui.zip_status, "Looking up ZIP...");
    // Once the field is left, the waiting answer is applied: the coordinates change, while the
    // name, which differs from the one at the time of the request, does not.
    page.release_focus();
    page.frame();
    EXPECT_EQ(ui.working_config.location.name, "Our shul") << "the name typed since the request stays";
    EXPECT_EQ(ui.working_config.location.latitude, 40.66);
    EXPECT_EQ(ui.zip_status, "Updated location from ZIP 11213");

    // With the name as it was when asked, the answer names the place.
    auto [named, named_rx] = oneshot_channel<Result<ZipLookupResult>>();
    next.emplace(std::move(named_rx));
    page.click(Id{"find_location", "###find"});
    named.send(ZipLookupResult{"11213", "Crown Heights, NY", 40.67, -73.94});
    page.frame();
    EXPECT_EQ(ui.working_config.location.name, "Crown Heights, NY");

    // One pair for each way to fail: not a number, infinite, a latitude beyond 90 and a longitude
    // beyond -180.
    for (const auto& [lat, lon] : std::vector<std::pair<double, double>>{
             {std::nan(""), -73.94}, {40.66, INFINITY}, {95.0, 0.0}, {0.0, -181.0}}) {
        auto [answer, rx] = oneshot_channel<Result<ZipLookupResult>>();
        // Put in place directly, without a click, since collecting needs just a receiver to read
        // from.
        ui.zip_lookup_rx = std::move(rx);
        const config::AppConfig before = ui.working_config;
        answer.send(ZipLookupResult{"10001", "Elsewhere", lat, lon});
        page.frame();
        // Compares the whole config, so a refused answer may not leave its ZIP or name behind
        // either.
        EXPECT_EQ(ui.working_config, before) << lat << ", " << lon;
        EXPECT_EQ(ui.zip_status,
                  "ZIP lookup failed: the answer has no usable coordinates. Enter the place's coordinates and time "
                  "zone below.");
    }
}

TEST(AppearancePage, SchemeButtonsSetTheTheme) {
    ConfigUi ui;
    PageDriver page([&] { draw_appearance_page(ui, [] { return std::nullopt; }); });
    // Each scheme button is identified by the number of its preset, so the path is built from the
    // enum value and not from a label.
    page.click(Id{static_cast<int>(config::ThemePreset::forest), "###scheme"});
    EXPECT_EQ(ui.working_config.ui.theme, config::ThemePreset::forest);
    page.choose(Id{"##language"}, "English");
    EXPECT_EQ(ui.working_config.ui.language, config::DisplayLanguage::english);
}

TEST(AppearancePage, ImageFieldsNeverStoreAnEmptyPath) {
    std::optional<std::string> picked;
    ConfigUi ui;
    auto& branding = ui.working_config.branding;
    // The picker reads `picked` by reference: while it is empty the dialog counts as cancelled,
    // and a later assignment changes what the next click returns.
    PageDriver page([&] { draw_appearance_page(ui, [&] { return picked; }); });
    EXPECT_FALSE(branding.logo_image.has_value());  // shown empty, stored absent

    page.click(Id{"owner_logo", "Clear"});
    EXPECT_FALSE(branding.logo_image.has_value());
    page.click(Id{"owner_logo", "Choose image"});  // cancelled
    EXPECT_FALSE(branding.logo_image.has_value());
    picked = "assets/logos/shul.png";
    page.click(Id{"owner_background", "Choose image"});
    EXPECT_EQ(branding.background_image, "assets/logos/shul.png");
    EXPECT_FALSE(branding.logo_image.has_value());

    branding.background_image = "";  // the owner deleted the typed path
    // Drawing the page turns the empty text into an absent path, so the config does not keep "" as
    // an image.
    page.frame();
    EXPECT_FALSE(branding.background_image.has_value());
}

TEST(AppearancePage, ChosenNameThatIsNotUtf8IsRefused) {
    ConfigUi ui;
    ui.working_config.branding.logo_image = "assets/logos/old.png";
    // The byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue one. The message
    // therefore shows the replacement character for that byte and keeps the "(", and the old logo
    // path stays.
    PageDriver page([&] { draw_appearance_page(ui, [] { return std::string("/srv/\xc3(.png"); }); });
    page.click(Id{"owner_logo", "Choose image"});
    EXPECT_EQ(ui.working_config.branding.logo_image, "assets/logos/old.png");
    ASSERT_TRUE(ui.path_refusal);
    EXPECT_EQ(ui.path_refusal->message, "Cannot use /srv/\uFFFD(.png: the file name is not valid UTF-8.");
}

TEST(AppearancePage, ScrollSpeedOutsideTheSliderIsKeptUntilMoved) {
    ConfigUi ui;
    // Unlike the weather fields, this value is not pulled into range by drawing: 3.0 must survive
    // both the constructor's frame and the one below.
    ui.working_config.ui.scroll_speed_multiplier = 3.0f;
    PageDriver page([&] { draw_appearance_page(ui, [] { return std::nullopt; }); });
    page.frame();
    EXPECT_EQ(ui.working_config.ui.scroll_speed_multiplier, 3.0f);
}

}  // namespace
}  // namespace korvane::app
