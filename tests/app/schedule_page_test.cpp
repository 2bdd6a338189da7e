/*
 * Checks how service times and automatic rules are edited, from the text conversions up to the
 * whole schedule page. The first tests call the conversion functions directly; the later ones hand
 * a PageDriver a callback that draws a widget over a local value. Clicks, choices and typing go
 * through the driver by widget Id, and the test then reads that same local value. The callbacks
 * capture by reference, so each edited value is declared before its page and outlives it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/page_driver.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"

namespace korvane::app {
namespace {

using testing::Id;
using testing::PageDriver;

using config::ScheduleDay;
using config::ScheduleRounding;
using config::ServiceRule;

TEST(ClockTimeField, StoredTextsShowAsTwelveHourClock) {
    struct Case {
        const char* stored;
        std::optional<ClockTimeView> shown;
    };
    // The last member is true for PM, so "00:30" gives 12:30 with false and "12:00" gives 12:00
    // with true. Blanks around the text and a one-digit hour are accepted; hour 24, an AM suffix
    // and an empty text give no view.
    const std::vector<Case> cases{
        {"00:30", ClockTimeView{12, 30, false}},
        {"12:00", ClockTimeView{12, 0, true}},
        {"23:59", ClockTimeView{11, 59, true}},
        {"11:59", ClockTimeView{11, 59, false}},
        {" 7:05 ", ClockTimeView{7, 5, false}},
        {"19:00", ClockTimeView{7, 0, true}},
        {"24:00", std::nullopt},
        {"abc", std::nullopt},
        {"8:15 AM", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(clock_time_view(c.stored), c.shown) << '"' << c.stored << '"';
}

TEST(ClockTimeField, ChosenViewsWriteTwentyFourHourText) {
    struct Case {
        ClockTimeView view;
        const char* written;
    };
    // Hour 12 is the special case: with AM it is written as 00, with PM it stays 12. Other PM
    // hours gain 12, so 11:59 PM becomes "23:59".
    const std::vector<Case> cases{
        {{12, 30, true}, "12:30"},  // PM chosen while 00:30 was shown
        {{12, 5, false}, "00:05"}, {{12, 5, true}, "12:05"}, {{7, 5, false}, "07:05"}, {{11, 59, true}, "23:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(clock_time_text(c.view), c.written);
}

TEST(ClockTimeField, UntouchedTextStaysAsStoredAndAChoiceRewritesIt) {
    std::string time = " 7:05 ";
    PageDriver page([&] { kit::clock_time("t", time); });
    page.frame();
    EXPECT_EQ(time, " 7:05 ");

    // Each choice changes one part and keeps the rest of the time written before it: 7:05 turns to
    // 19:05, hour 12 keeps PM and gives 12:05, and AM then gives 00:05.
    page.choose(Id{"t", "##ampm"}, "PM");
    EXPECT_EQ(time, "19:05");
    page.choose(Id{"t", "##hour"}, "12");
    EXPECT_EQ(time, "12:05");
    page.choose(Id{"t", "##ampm"}, "AM");
    EXPECT_EQ(time, "00:05");
}

TEST(ClockTimeField, TextThatDoesNotParseIsLeftForTheOwnerToCorrect) {
    for (std::string time : {"24:00", "abc", "8:15 AM"}) {
        const std::string stored = time;
        PageDriver page([&] { kit::clock_time("t", time); });
        page.frame();
        EXPECT_EQ(time, stored);
    }
}

// A raw text becomes the hour and minute widgets only once the owner leaves it: "7:3" on the way
// to "7:30" already reads as a time.
TEST(ClockTimeField, ARawTextStaysRawUntilTheFieldIsLeft) {
    std::string time = "abc";
    PageDriver page([&] { kit::clock_time("t", time); });
    page.type(Id{"t", "##raw"}, "7", false);
    // One character per frame makes the field draw with "7:3" in it, the text that could switch
    // the widgets too early.
    for (const char* c : {":", "3", "0"}) {
        ImGui::GetIO().AddInputCharactersUTF8(c);
        page.frame();
    }
    EXPECT_EQ(time, "7:30");
    page.release_focus();
    EXPECT_EQ(time, "7:30") << "an untouched field keeps the stored text";
    EXPECT_TRUE(page.can_use(Id{"t", "##minute"})) << "the widgets once the field is left";
}

// The minute box holds at most two digits and nothing else; a number above 59 is 59.
TEST(ClockTimeField, TheMinuteBoxTakesAtMostTwoDigits) {
    struct Case {
        const char* typed;
        // "130" stops at 13, "7:5" loses its colon and the resulting 75 becomes 59, and "-5" loses
        // its sign.
        const char* stored;
    } cases[] = {{"45", "06:45"}, {"7", "06:07"}, {"130", "06:13"}, {"7:5", "06:59"}, {"-5", "06:05"}};
    for (const Case& c : cases) {
        std::string time = "06:20";
        PageDriver page([&] { kit::clock_time("t", time); });
        page.type(Id{"t", "##minute"}, "", false);
        for (const char* k = c.typed; *k != 0; ++k) {
            // The cast keeps a negative char from turning into a huge code point.
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(*k));
            page.frame();
        }
        page.release_focus();
        EXPECT_EQ(time, c.stored) << c.typed;
    }
}

TEST(ServiceRules, DayButtonsKeepClickOrderAndRemoveEveryOccurrence) {
    std::vector<ScheduleDay> days;
    toggle_day(days, ScheduleDay::wednesday);
    toggle_day(days, ScheduleDay::monday);
    EXPECT_EQ(days, (std::vector{ScheduleDay::wednesday, ScheduleDay::monday}));

    // Sunday is stored twice, so one toggle has to remove both entries and leave Friday alone.
    days = {ScheduleDay::sunday, ScheduleDay::friday, ScheduleDay::sunday};
    toggle_day(days, ScheduleDay::sunday);
    EXPECT_EQ(days, std::vector{ScheduleDay::friday});
}

TEST(ServiceRules, EditorAddsEditsAndRemovesRules) {
    std::vector<ServiceRule> rules;
    PageDriver page([&] { edit_service_rules(rules); });

    page.click(Id{"Add automatic rule"});
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0], ServiceRule{});  // enabled, Mincha, Sunset, -15 min, Nearest, 5 min, every day

    page.click(Id{"service_rule", 0, "Wed"});
    page.click(Id{"service_rule", 0, "Mon"});
    EXPECT_EQ(rules[0].days, (std::vector{ScheduleDay::wednesday, ScheduleDay::monday}));
    // An empty day list stands for every day, so this button clears the list instead of filling
    // it.
    page.click(Id{"service_rule", 0, "Every day"});
    EXPECT_TRUE(rules[0].days.empty());
    page.click(Id{"service_rule", 0, "##enabled"});
    EXPECT_FALSE(rules[0].enabled);
    page.choose(Id{"service_rule", 0, "##anchor"}, "Tzeis");
    EXPECT_EQ(rules[0].anchor, config::ScheduleAnchor::tzeis);

    page.click(Id{"Add automatic rule"});
    // The offset marks the second rule, so the check after the removal shows that rule 0 went and
    // this one moved up.
    rules[1].offset_minutes = 30;
    page.click(Id{"service_rule", 0, "Remove"});
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].offset_minutes, 30);
}

TEST(ServiceRules, ShownValuesArePulledIntoRangeAndHiddenMinutesStay) {
    std::vector<ServiceRule> rules(2);
    rules[0].offset_minutes = -900;
    rules[0].rounding_minutes = 0;  // shown while rounding: pulled to 1
    rules[1].offset_minutes = 5000;
    rules[1].rounding = ScheduleRounding::none;
    rules[1].rounding_minutes = 90;  // hidden while Exact: kept
    PageDriver page([&] { edit_service_rules(rules); });
    // No frame is requested first: building the PageDriver has already drawn the editor, and
    // drawing alone pulls -900 to -720 and 5000 to 720.
    EXPECT_EQ(rules[0].offset_minutes, -720);
    EXPECT_EQ(rules[0].rounding_minutes, 1u);
    EXPECT_EQ(rules[1].offset_minutes, 720);
    EXPECT_EQ(rules[1].rounding_minutes, 90u);

    // Rounding up brings the minutes into view, so the kept 90 is now pulled to 60.
    page.choose(Id{"service_rule", 1, "##rounding"}, "Round up");
    EXPECT_EQ(rules[1].rounding, ScheduleRounding::up);
    EXPECT_EQ(rules[1].rounding_minutes, 60u);
}

TEST(SchedulePage, FixedTimeCardsAddAndRemoveTimes) {
    ConfigUi ui;
    ui.working_config.services.shacharis = {"06:30", "07:00", "07:45"};
    ui.working_config.services.maariv.clear();
    PageDriver page([&] { ui.show_owner_schedule(); });

    page.click(Id{"owner_shacharis", 1, "Remove"});
    EXPECT_EQ(ui.working_config.services.shacharis, (std::vector<std::string>{"06:30", "07:45"}));
    page.click(Id{"owner_maariv", "+ Add Maariv time"});
    page.click(Id{"owner_mincha", "+ Add Mincha time"});
    EXPECT_EQ(ui.working_config.services.maariv, std::vector<std::string>{"18:00"});
    // Mincha starts with its default 17:00, and adding appends an equal time without merging the
    // two.
    EXPECT_EQ(ui.working_config.services.mincha, (std::vector<std::string>{"17:00", "17:00"}));
    page.click(Id{"owner_shacharis", "+ Add Shacharis time"});
    EXPECT_EQ(ui.working_config.services.shacharis.back(), "08:00");

    page.choose(Id{"owner_shacharis", 0, "clock", "##ampm"}, "PM");
    EXPECT_EQ(ui.working_config.services.shacharis.front(), "18:30");
}

}  // namespace
}  // namespace korvane::app
