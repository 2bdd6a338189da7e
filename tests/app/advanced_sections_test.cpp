/*
 * Drives the bodies of the Advanced settings through a simulated page and checks what they do to
 * the working configuration. A test fills the configuration, draws a section for a frame, clicks,
 * chooses or types by widget identity, and then reads the same configuration back. Section bodies
 * are passed as pointers to members of the settings window, which lets table-driven cases name the
 * section they need. The zip and font rows are called directly, with a lambda in place of the
 * lookup or the file dialog. Drawing can itself change a value, so several tests draw once and
 * press nothing.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "app/page_driver.h"
#include "app/settings/advanced_editors.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_actions.h"
#include "config/defaults.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {
namespace {

using config::AppConfig;
using testing::Id;
using testing::PageDriver;
using Section = void (ConfigUi::*)();

// The Advanced section bodies over one working copy, drawn straight into the test window.
struct SectionDriver {
    // The body is handed over before the frame runs, so the section has been drawn once when this
    // returns. A body that captures by reference needs its locals to outlive the use of the page.
    void draw(std::function<void()> body) {
        page.show(std::move(body));
        page.frame();
    }
    void draw(Section section) {
        // The parentheses around the member pointer expression are required, since a call binds
        // tighter than the .* operator.
        draw([this, section] { (ui.*section)(); });
    }
    // The body is set again before the click, so a press acts on the section named here even if
    // another one was drawn before it.
    void press(const Id& id, std::function<void()> body) {
        page.show(std::move(body));
        page.click(id);
    }
    void press(const Id& id, Section section) {
        press(id, [this, section] { (ui.*section)(); });
    }
    void choose(const Id& id, const char* entry, Section section) {
        page.show([this, section] { (ui.*section)(); });
        page.choose(id, entry);
    }
    // Types over the field and keeps it focused: what is stored shows while typing.
    void type(const Id& id, const char* text, Section section) {
        page.show([this, section] { (ui.*section)(); });
        page.type(id, text, /*leave_focus=*/false);
    }

    // Declared before the page so that it is destroyed after it: the bodies given to the page hold
    // this object's address and draw this window. For the same reason a driver must stay where it
    // was built.
    ConfigUi ui = ConfigUi::create(AppConfig{}, "config.toml");
    PageDriver page{[] {}, {1600, 2400}};
};

// The Advanced page's own table: its titles in order, which start open and which body each one
// draws; on the page, a section's fields are there exactly while its header is open.
TEST(AdvancedPage, SectionTableAndWhatEachHeaderOpens) {
    struct Expected {
        const char* title;
        bool open_at_start;
        Section body;
        Id field;  // a field of the body, by its identity
    };
    // The order counts, because the rows are compared with the page's table index by index.
    const std::vector<Expected> expected{
        {"Location", true, &ConfigUi::show_advanced_location, {"##Name:"}},
        {"Zmanim", false, &ConfigUi::show_advanced_zmanim, {"##Alos (minutes before sunrise):"}},
        {"Tefillos (Times)", true, &ConfigUi::show_advanced_tefillos, {"svc_shacharis", 0, "##time"}},
        {"Classes", false, &ConfigUi::show_advanced_classes, {"classes_editor", 0, "##label"}},
        {"UI", false, &ConfigUi::show_advanced_ui, {"##Scroll speed:"}},
        {"Alerts", false, &ConfigUi::show_advanced_alerts, {"##Lead seconds:"}},
        {"Experimental", false, &ConfigUi::show_advanced_experimental, {"##web_embed_url"}},
        {"Content (Panels)", false, &ConfigUi::show_advanced_content, {"##Bottom extra:"}},
        {"Overrides", false, &ConfigUi::show_advanced_overrides, {"##Overrides dir:"}},
        {"Datasets (Offline Content)", false, &ConfigUi::show_advanced_datasets, {"##Hayom Yom dir:"}},
        {"Weather (NWS)", false, &ConfigUi::show_advanced_weather, {"##User-Agent:"}},
        {"Branding", false, &ConfigUi::show_advanced_branding, {"background_image", "##background_image"}},
        {"Other", false, &ConfigUi::show_advanced_other, {"##Ticker:"}},
    };
    const auto& table = advanced_settings_sections();
    // Fatal on purpose: the loop below uses one index for both lists, and a longer table would
    // read past the end of the expected rows.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_STREQ(table[i].title, expected[i].title);
        EXPECT_EQ(table[i].open_at_start, expected[i].open_at_start);
        // Comparing the member pointers catches a title that is wired to another section's body.
        EXPECT_EQ(table[i].body, expected[i].body);
    }

    std::int32_t offset = 0;
    std::string time_text;
    std::optional<std::chrono::nanoseconds> override_time;
    // The clock gets the addresses of the three locals above, so they have to live as long as the
    // page is drawn with it.
    const TestClockAccess clock{&offset, &time_text, &override_time, std::nullopt};
    SectionDriver driver;
    // The Tefillos and Classes fields looked for are those of row 0, so each list needs at least
    // one entry to have such a row.
    driver.ui.working_config.services.shacharis = {"07:00"};
    driver.ui.working_config.classes.items = {{"20:00", "a"}};
    const auto page = [&] { driver.ui.show_owner_advanced(clock); };
    driver.draw(page);
    for (const Expected& section : expected) {
        SCOPED_TRACE(section.title);
        // A field is drawn when activating it makes it the active widget.
        const auto drawn = [&] { return driver.page.can_use(section.field); };
        // Location starts open, so its field goes there, gone, there over the two presses; Zmanim
        // starts closed and goes the other way round. Checking the start state before the first
        // press also proves that the presses on earlier headers left this one alone.
        EXPECT_EQ(drawn(), section.open_at_start);
        driver.press({section.title}, page);  // the header opens or closes
        EXPECT_EQ(drawn(), !section.open_at_start);
        driver.press({section.title}, page);  // and back, for the next section
    }
}

// A stored value outside a number row's range is pulled to the nearest bound as soon as its
// section is drawn; values inside, and rows without a range, are left exactly as they are.
struct NumberRowCase {
    const char* name;
    Section section;
    // Puts the out-of-range or ordinary value straight into the configuration, past any check a
    // typed value would meet.
    std::function<void(AppConfig&)> store;
    // Widens the field to double, so that float, signed and unsigned settings can share one table.
    std::function<double(const AppConfig&)> read;
    double expected;
};

// The path is pasted into both lambdas, one assigning the stored value in the field's own type and
// one reading it back as a double. The same tokens, turned into text, give the trace name, for
// example "location.latitude = 95.0".
#define NUMBER_ROW(section, path, stored, expected_value)                                                              \
    NumberRowCase {                                                                                                    \
#path " = " #stored, &ConfigUi::section,                                                                       \
            [](AppConfig &                                                                                             \
               c) { c.path = stored; }, [](const AppConfig& c) { return static_cast<double>(c.path); }, expected_value \
    }

TEST(AdvancedNumberRows, StoredValuesAreClampedWhenDrawn) {
    // Latitude shows the three outcomes: 95 comes down to 90, -90.5 goes up to -90, and 40.712776
    // stays as it is. The two zmanim rows and the lead seconds have no bound in the way of -20,
    // 1000 and 100000. The scroll speed minimum is written 0.1f because the field is a float:
    // widened to double it equals 0.1f, but not the double 0.1.
    const std::vector<NumberRowCase> cases{
        NUMBER_ROW(show_advanced_location, location.latitude, 95.0, 90.0),
        NUMBER_ROW(show_advanced_location, location.latitude, -90.5, -90.0),
        NUMBER_ROW(show_advanced_location, location.latitude, 40.712776, 40.712776),
        NUMBER_ROW(show_advanced_location, location.longitude, 181.0, 180.0),
        NUMBER_ROW(show_advanced_location, location.longitude, -200.0, -180.0),
        NUMBER_ROW(show_advanced_location, location.elevation_meters, -501.0, -500.0),
        NUMBER_ROW(show_advanced_location, location.elevation_meters, 9001.0, 9000.0),
        NUMBER_ROW(show_advanced_zmanim, zmanim.alos_minutes_before_sunrise, -20, -20),
        NUMBER_ROW(show_advanced_zmanim, zmanim.motzaei_shabbat_minutes_after_sunset, 1000, 1000),
        NUMBER_ROW(show_advanced_ui, ui.scroll_speed_multiplier, 5.0f, 3.0),
        NUMBER_ROW(show_advanced_ui, ui.scroll_speed_multiplier, 0.0f, 0.1f),
        NUMBER_ROW(show_advanced_alerts, alerts.sof_zman_ksh_lead_seconds, 100000u, 100000),
        NUMBER_ROW(show_advanced_alerts, alerts.sof_zman_ksh_flash_hz, 50.0f, 50.0),
        NUMBER_ROW(show_advanced_alerts, alerts.sof_zman_ksh_sound_seconds, 0u, 0),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_fps, 0u, 1),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_fps, 60u, 30),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_max_width, 100u, 320),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_max_width, 4000u, 1920),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_jpeg_quality, 40, 31),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_jpeg_quality, 1, 2),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_queue, 0u, 1),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_queue, 9u, 8),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_repaint_ms, 0u, 16),
        NUMBER_ROW(show_advanced_experimental, experimental.native_inline_repaint_ms, 501u, 500),
        NUMBER_ROW(show_advanced_weather, weather.refresh_minutes, 0u, 1),
        NUMBER_ROW(show_advanced_weather, weather.refresh_minutes, 1000u, 240),
        NUMBER_ROW(show_advanced_weather, weather.max_periods, 30u, 20),
        NUMBER_ROW(show_advanced_weather, weather.max_periods, 1u, 2),
    };
    SectionDriver driver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One driver serves every case, so the document is reset; otherwise a value clamped by an
        // earlier case would still be in it.
        driver.ui.working_config = AppConfig{};
        c.store(driver.ui.working_config);
        driver.draw(c.section);
        // Exact equality is meant, also for the fractions: a value inside the range must not be
        // rounded or rewritten by being drawn.
        EXPECT_EQ(c.read(driver.ui.working_config), c.expected);
    }
}

#undef NUMBER_ROW

// Typing a number outside the range stores the nearest bound as it is typed.
TEST(AdvancedNumberRows, TypedValuesAreClamped) {
    SectionDriver driver;
    driver.draw(&ConfigUi::show_advanced_location);
    driver.type({"##Latitude:"}, "95", &ConfigUi::show_advanced_location);
    // The field still has the focus here, so the bound was stored during typing and not on leaving
    // the field.
    EXPECT_EQ(driver.ui.working_config.location.latitude, 90.0);

    driver.draw(&ConfigUi::show_advanced_experimental);
    driver.type({"##Queue:"}, "12", &ConfigUi::show_advanced_experimental);
    EXPECT_EQ(driver.ui.working_config.experimental.native_inline_queue, 8u);
}

// A minus typed into an unsigned field gives the field's minimum, and an operation with a negative
// number its result within the bounds, never a wrapped-around value.
TEST(AdvancedNumberRows, NegativeIntoAnUnsignedFieldGivesItsMinimum) {
    struct Case {
        Section section;
        const char* id;
        const char* typed;
        // The widest unsigned type keeps a wrapped-around value visible as a huge number instead
        // of cutting it down again.
        std::function<std::uint64_t(const AppConfig&)> read;
        std::uint64_t expected;
    };
    // A plain conversion of -5 to 32 unsigned bits would give 4294967291, which a clamp would then
    // take to the upper bound instead of the minimum. The JPEG case has a blank before its minus,
    // so the sign must be found behind white space. With 30 stored, "+-5" gives 25, "+-100" gives
    // -70 and so 1, and "*-1" gives -30 and so 1 as well. The lead seconds have a minimum of 0,
    // where both of their operations end.
    const std::vector<Case> cases{
        {&ConfigUi::show_advanced_alerts, "##Lead seconds:", "-5",
         [](const AppConfig& c) { return c.alerts.sof_zman_ksh_lead_seconds; }, 0},
        {&ConfigUi::show_advanced_experimental, "##Queue:", "-3",
         [](const AppConfig& c) { return c.experimental.native_inline_queue; }, 1},
        {&ConfigUi::show_advanced_experimental, "##JPEG quality (q:v):", " -1",
         [](const AppConfig& c) { return c.experimental.native_inline_jpeg_quality; }, 2},
        {&ConfigUi::show_advanced_weather, "##Refresh (minutes):", "-20",
         [](const AppConfig& c) { return c.weather.refresh_minutes; }, 1},
        // An operation on the value as it was (30) with a negative number: its result, in bounds.
        {&ConfigUi::show_advanced_weather, "##Refresh (minutes):", "+-5",
         [](const AppConfig& c) { return c.weather.refresh_minutes; }, 25},
        {&ConfigUi::show_advanced_weather, "##Refresh (minutes):", "+-100",
         [](const AppConfig& c) { return c.weather.refresh_minutes; }, 1},
        {&ConfigUi::show_advanced_weather, "##Refresh (minutes):", "*-1",
         [](const AppConfig& c) { return c.weather.refresh_minutes; }, 1},
        {&ConfigUi::show_advanced_alerts, "##Lead seconds:", "*-1",
         [](const AppConfig& c) { return c.alerts.sof_zman_ksh_lead_seconds; }, 0},
        {&ConfigUi::show_advanced_alerts, "##Lead seconds:", "/ -2",
         [](const AppConfig& c) { return c.alerts.sof_zman_ksh_lead_seconds; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A new driver per case, because the operations work on the value already stored: the
        // refresh cases count on the default of 30, not on what the case before left behind.
        SectionDriver driver;
        driver.draw(c.section);
        driver.type({c.id}, c.typed, c.section);
        // One more frame after the typing, so that the result has to survive the row being drawn
        // again from the stored value.
        driver.draw(c.section);
        EXPECT_EQ(c.read(driver.ui.working_config), c.expected);
    }
}

// Sections write only what the owner changes: drawing every body over a document full of text
// that would be a format directive, if user text ever reached ImGui as one, leaves it as it was
// (the yahrzeit list is the one key a section reshapes on sight).
TEST(AdvancedSections, DrawingChangesNothingAndTextIsNeverAFormat) {
    // Used as a format, %s and %n would each take an argument that was never passed, %n even
    // writing through it, and %% would shrink to one sign. The ## is there for ImGui, which hides
    // what follows it in a label and uses it for the identity.
    const std::string hostile = "%s%n%d%%##id";
    AppConfig config;
    config.ticker_text = hostile;
    config.location.name = hostile;
    config.location.zip_code = hostile;
    config.ui.font.preset = config::FontPreset::custom;
    config.ui.font.custom_path = hostile;
    config.experimental.web_embed_url = hostile;
    // The preset is derived from the address when the section is drawn. This text is no named
    // stream's address, so any other preset here would be changed to custom and the comparison at
    // the end would fail.
    config.experimental.web_embed_preset = config::WebEmbedPreset::custom;
    config.content.bottom_status_he = hostile;
    // Two entries exactly, the length the content section forces on this list; any other number
    // would be changed by drawing.
    config.content.mispalelim_he = {hostile, hostile};
    config.weather.user_agent = hostile;
    // Not a time of day, so this also shows that drawing the row does not parse or tidy the text.
    config.services.shacharis = {hostile};
    config.classes.items = {{hostile, hostile}};

    SectionDriver driver;
    driver.ui.working_config = config;
    driver.ui.timezone_text = hostile;
    driver.ui.zip_status = hostile;
    for (Section section :
         {&ConfigUi::show_advanced_location, &ConfigUi::show_advanced_zmanim, &ConfigUi::show_advanced_tefillos,
          &ConfigUi::show_advanced_classes, &ConfigUi::show_advanced_ui, &ConfigUi::show_advanced_alerts,
          &ConfigUi::show_advanced_experimental, &ConfigUi::show_advanced_content, &ConfigUi::show_advanced_overrides,
          &ConfigUi::show_advanced_datasets, &ConfigUi::show_advanced_weather, &ConfigUi::show_advanced_other})
        driver.draw(section);
    // The whole document is compared, so the numbers left at their defaults take part: one outside
    // its row's range would have been clamped and would show up here.
    EXPECT_EQ(driver.ui.working_config, config);
    EXPECT_EQ(driver.ui.timezone_text, hostile);
    EXPECT_EQ(driver.ui.zip_status, hostile);
    // A ZIP text in the field starts no lookup by merely being drawn; that takes the button.
    EXPECT_FALSE(driver.ui.zip_lookup_pending);
}

// The restore reads the clipboard itself: the toolkit's text box would lose tabs and characters
// beyond U+FFFF. The board keeps its own remote identity, and the backup never carries the token.
TEST(AdvancedBackup, RestoreReadsTheClipboardAndKeepsTheBoardsIdentity) {
    SectionDriver driver;
    // Refers into the working configuration itself, so the checks after the load read what was
    // loaded and not an earlier copy.
    auto& remote = driver.ui.working_config.remote_management;
    remote.board_id = "board-here";
    remote.board_token = "token-here";
    remote.applied_revision = 7;
    driver.draw(&ConfigUi::show_advanced_backup);
    driver.press({"Copy complete configuration"}, &ConfigUi::show_advanced_backup);
    // Copied into a string at once, as the pointer belongs to ImGui and the clipboard is
    // overwritten further down.
    const std::string copied = ImGui::GetClipboardText();
    EXPECT_EQ(copied.find("token-here"), std::string::npos);
    // The board id proves that the remote section was exported, so the token is missing because it
    // was left out and not because the whole section was.
    EXPECT_NE(copied.find("board-here"), std::string::npos);

    // Five settings in all: the ticker text, the board id, the token, the revision and the display
    // name, which is the number the status reports. The ticker holds a real tab and a character
    // beyond U+FFFF, the two things that must come through unharmed.
    const std::string pasted =
        "ticker_text = 'tab\there \U0001F54E \u05E9\u05DC\u05D5\u05DD'\n"
        "[remote_management]\nboard_id = \"board-elsewhere\"\nboard_token = \"token-elsewhere\"\n"
        "applied_revision = 99\ndisplay_name = \"Lobby\"\n";
    ImGui::SetClipboardText(pasted.c_str());
    driver.press({"Validate & load pasted setup"}, &ConfigUi::show_advanced_backup);
    // A key and a section: no whole backup, so it loads at the second word only.
    EXPECT_TRUE(driver.ui.backup_status.value_or("").starts_with("This is not a whole backup: it sets 5 settings,"))
        << driver.ui.backup_status.value_or("");
    // The first press only validated and reported; this second one is what changes the working
    // configuration.
    driver.press({"Load only these settings"}, &ConfigUi::show_advanced_backup);
    EXPECT_EQ(driver.ui.backup_status, "Setup loaded. Review it, then select Save & Apply.");
    EXPECT_EQ(driver.ui.working_config.ticker_text, "tab\there \U0001F54E \u05E9\u05DC\u05D5\u05DD");
    // The display name comes from the same pasted table as the identity keys, so the table was
    // read and only the id, the token and the revision were held back: the revision stays 7, not
    // 99.
    EXPECT_EQ(remote.display_name, "Lobby");
    EXPECT_EQ(remote.board_id, "board-here");
    EXPECT_EQ(remote.board_token, "token-here");
    EXPECT_EQ(remote.applied_revision, 7u);
    EXPECT_EQ(driver.ui.paste_text, pasted) << "the box shows what was read";
}

// A paste whose error quotes a line of tens of thousands of characters is shown cut, and the
// window keeps drawing.
TEST(AdvancedBackup, AnErrorQuotingAHugeLineIsShownCut) {
    SectionDriver driver;
    // The opening quote is never closed, so parsing fails on this line and the error message
    // quotes it with all its 40000 characters.
    const std::string pasted = "ticker_text = \"" + std::string(40000, 'x') + "\n";
    ImGui::SetClipboardText(pasted.c_str());
    driver.draw(&ConfigUi::show_advanced_backup);
    driver.press({"Validate & load pasted setup"}, &ConfigUi::show_advanced_backup);
    // Drawn again with the status already set, so the names collected next include the long
    // message.
    driver.draw(&ConfigUi::show_advanced_backup);
    const std::vector<std::string> shown = driver.page.names();
    // Fatal, because the lines below dereference the status.
    ASSERT_TRUE(driver.ui.backup_status);
    ASSERT_GT(driver.ui.backup_status->size(), 40000u) << "the status itself is whole";
    const auto status = std::ranges::find_if(shown, [](const std::string& s) { return s.starts_with("The pasted"); });
    ASSERT_NE(status, shown.end());
    // The cut is made for display only: the first 2000 bytes of a status of more than 40000,
    // followed by an ellipsis.
    EXPECT_EQ(*status, driver.ui.backup_status->substr(0, 2000) + "\u2026");
}

TEST(AdvancedContent, YahrzeitListIsKeptAtTwoEntries) {
    struct Case {
        std::vector<std::string> stored;
        std::vector<std::string> shown;
    };
    // Short lists are filled up with empty texts and long ones lose their tail: three entries come
    // out as "a" and "b", and "c" is gone from the configuration, not just from view.
    const std::vector<Case> cases{
        {{}, {"", ""}},
        {{"a"}, {"a", ""}},
        {{"a", "b", "c"}, {"a", "b"}},
    };
    SectionDriver driver;
    for (const auto& c : cases) {
        driver.ui.working_config.content.mispalelim_he = c.stored;
        driver.draw(&ConfigUi::show_advanced_content);
        // Nothing was typed or pressed, so one draw is enough to bring the list to its length.
        EXPECT_EQ(driver.ui.working_config.content.mispalelim_he, c.shown);
    }
}

TEST(AdvancedTefillos, FixedTimesAreAddedAndRemovedInTheirOwnList) {
    SectionDriver driver;
    auto& services = driver.ui.working_config.services;
    // Both lists have an entry at index 1, so a Remove button identified by its row alone could
    // take 07:00 from this list instead of 17:00 from the next.
    services.shacharis = {"06:30", "07:00", "07:45"};
    services.mincha = {"13:30", "17:00", "18:00"};
    services.maariv = {};
    driver.draw(&ConfigUi::show_advanced_tefillos);

    driver.press({"svc_mincha", 1, "Remove"}, &ConfigUi::show_advanced_tefillos);
    EXPECT_EQ(services.mincha, (std::vector<std::string>{"13:30", "18:00"}));
    EXPECT_EQ(services.shacharis, (std::vector<std::string>{"06:30", "07:00", "07:45"}));

    // A list without any rows must still offer its Add button. The new entry starts at 00:00, and
    // the other lists keep their length.
    driver.press({"svc_maariv", "Add time"}, &ConfigUi::show_advanced_tefillos);
    EXPECT_EQ(services.maariv, std::vector<std::string>{"00:00"});
    EXPECT_EQ(services.mincha.size(), 2u);
}

TEST(AdvancedTefillos, RemovingTheLastTimeLeavesItToValidation) {
    SectionDriver driver;
    auto& services = driver.ui.working_config.services;
    // The second member is mincha, so 17:00 is the only fixed time in the whole group and removing
    // it leaves none.
    services = {{}, {"17:00"}, {}, {}};
    driver.draw(&ConfigUi::show_advanced_tefillos);
    driver.press({"svc_mincha", 0, "Remove"}, &ConfigUi::show_advanced_tefillos);
    EXPECT_TRUE(services.mincha.empty());
    // The section lets the owner empty the list, for instance on the way to adding another time.
    // It is the validation of the whole document that reports the missing time.
    const auto issues = driver.ui.working_config.validation_errors();
    EXPECT_NE(std::find(issues.begin(), issues.end(),
                        "At least one fixed tefillah time or enabled automatic rule is required."),
              issues.end());
}

TEST(AdvancedClasses, ClassesAreAddedWithTheirDefaultsAndRemovedByRow) {
    SectionDriver driver;
    auto& items = driver.ui.working_config.classes.items;
    // Starts from an empty list, so that the result does not depend on the classes a default
    // configuration may carry.
    items.clear();
    driver.draw(&ConfigUi::show_advanced_classes);
    driver.press({"classes_editor", "Add class"}, &ConfigUi::show_advanced_classes);
    // The second class is equal to the first in both fields, so the rows cannot be told apart by
    // content and the add must not treat the repeat as a duplicate.
    driver.press({"classes_editor", "Add class"}, &ConfigUi::show_advanced_classes);
    const config::ClassItem added{"00:00", "\u05E9\u05D9\u05E2\u05D5\u05E8"};
    EXPECT_EQ(items, (std::vector<config::ClassItem>{added, added}));

    items = {{"06:15", "a"}, {"07:05", "b"}, {"19:00", "c"}};
    driver.draw(&ConfigUi::show_advanced_classes);
    // The index counts rows from 0, so this removes 07:05 and the two around it keep their order.
    driver.press({"classes_editor", 1, "Remove"}, &ConfigUi::show_advanced_classes);
    EXPECT_EQ(items, (std::vector<config::ClassItem>{{"06:15", "a"}, {"19:00", "c"}}));
}

// Each drop-down stores the value of the entry picked, which the file then carries as its word.
TEST(AdvancedChoices, PickedEntryIsStoredAsItsWord) {
    struct Case {
        Section section;
        const char* id;
        const char* entry;
        std::function<std::string_view(const AppConfig&)> word;
        const char* expected;
    };
    // The stored word cannot be worked out from the label: "Culmus David (built-in)" is stored as
    // david_libre and "Original app font (David.ttf)" as original_david. A label attached to the
    // wrong value therefore fails here.
    const std::vector<Case> cases{
        {&ConfigUi::show_advanced_ui, "##language", "English",
         [](const AppConfig& c) { return config::enum_name(c.ui.language); }, "english"},
        {&ConfigUi::show_advanced_ui, "##theme", "Steel Blue",
         [](const AppConfig& c) { return config::enum_name(c.ui.theme); }, "steel_blue"},
        {&ConfigUi::show_advanced_ui, "##theme", "Paper Light",
         [](const AppConfig& c) { return config::enum_name(c.ui.theme); }, "paper_light"},
        {&ConfigUi::show_advanced_ui, "##font_preset", "Original app font (David.ttf)",
         [](const AppConfig& c) { return config::enum_name(c.ui.font.preset); }, "original_david"},
        {&ConfigUi::show_advanced_ui, "##font_preset", "Culmus David (built-in)",
         [](const AppConfig& c) { return config::enum_name(c.ui.font.preset); }, "david_libre"},
        {&ConfigUi::show_advanced_experimental, "##web_embed_kind", "iframe",
         [](const AppConfig& c) { return config::enum_name(c.experimental.web_embed_kind); }, "iframe"},
        {&ConfigUi::show_advanced_experimental, "##web_embed_replace", "Replace: Hayom Yom (English)",
         [](const AppConfig& c) { return config::enum_name(c.experimental.web_embed_replace); }, "hayom_yom_english"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The theme and font drop-downs come up twice each, and a new driver lets every pick start
        // from the default instead of from the previous pick.
        SectionDriver driver;
        driver.draw(c.section);
        driver.choose({c.id}, c.entry, c.section);
        EXPECT_EQ(c.word(driver.ui.working_config), c.expected);
    }
}

TEST(AdvancedChoices, FaceShowsTheCurrentValuesText) {
    constexpr std::array<kit::Choice<config::WebEmbedKind>, 2> kinds{{
        {config::WebEmbedKind::streamvu_direct_hls, "Direct HLS (StreamVu/YouTube)"},
        {config::WebEmbedKind::iframe, "iframe"},
    }};
    // The entry is found by its value and its text is put after the prefix. Asking for the second
    // entry first and then for the first shows that neither position is taken for granted.
    EXPECT_EQ(kit::choice_face<config::WebEmbedKind>("Mode: ", kinds, config::WebEmbedKind::iframe), "Mode: iframe");
    EXPECT_EQ(kit::choice_face<config::WebEmbedKind>("Mode: ", kinds, config::WebEmbedKind::streamvu_direct_hls),
              "Mode: Direct HLS (StreamVu/YouTube)");
}

// The preset always follows the address: a named preset brings its own address and kind, and
// picking "Custom URL" over a named stream's address does not stick.
TEST(AdvancedExperimental, PresetFollowsTheAddress) {
    SectionDriver driver;
    auto& embed = driver.ui.working_config.experimental;
    // A named stream's address with the wrong preset beside it: drawing the section must correct
    // the preset and not the address.
    embed.web_embed_url = std::string(config::live_770_player_url);
    embed.web_embed_preset = config::WebEmbedPreset::custom;
    driver.draw(&ConfigUi::show_advanced_experimental);
    EXPECT_EQ(embed.web_embed_preset, config::WebEmbedPreset::live_770);

    // One pick replaces three settings together: the address, the kind and the preset.
    driver.choose({"##web_embed_preset"}, "Kotel", &ConfigUi::show_advanced_experimental);
    EXPECT_EQ(embed.web_embed_url, config::kotel_player_url);
    EXPECT_EQ(embed.web_embed_kind, config::WebEmbedKind::iframe);
    EXPECT_EQ(embed.web_embed_preset, config::WebEmbedPreset::kotel);

    // Leaves the address alone, which is why the pick cannot last. The preset is not checked until
    // after the next frame, when it has been derived from the Kotel address again.
    driver.choose({"##web_embed_preset"}, "Custom URL", &ConfigUi::show_advanced_experimental);
    EXPECT_EQ(embed.web_embed_url, config::kotel_player_url);
    driver.draw(&ConfigUi::show_advanced_experimental);
    EXPECT_EQ(embed.web_embed_preset, config::WebEmbedPreset::kotel);
}

TEST(AdvancedExperimental, TypingAnotherAddressMakesThePresetCustomInThatFrame) {
    SectionDriver driver;
    auto& embed = driver.ui.working_config.experimental;
    driver.draw(&ConfigUi::show_advanced_experimental);
    // The starting point has to be a named preset, otherwise finding custom at the end would prove
    // nothing.
    ASSERT_EQ(embed.web_embed_preset, config::WebEmbedPreset::live_770);
    // No further frame is drawn before the checks, so the preset has to follow within the frames
    // of the typing itself.
    driver.type({"##web_embed_url"}, "https://example.org/live", &ConfigUi::show_advanced_experimental);
    EXPECT_EQ(embed.web_embed_url, "https://example.org/live");
    EXPECT_EQ(embed.web_embed_preset, config::WebEmbedPreset::custom);
}

// The Lookup button reads the typed ZIP, never blocks, and keeps what the owner typed.
TEST(AdvancedLocation, LookupStartsOnlyForAFiveDigitZip) {
    struct Case {
        const char* typed;
        std::optional<std::string> looked_up;
        const char* status;
    };
    // The five digits are taken out of what surrounds them, so both "11213-1234" and " zip 11213 "
    // give 11213. Four digits and an empty field are refused with a hint and start nothing.
    const std::vector<Case> cases{
        {"11213-1234", "11213", "Looking up ZIP..."},
        {" zip 11213 ", "11213", "Looking up ZIP..."},
        {"1121", std::nullopt, "Enter a 5-digit US ZIP (e.g. 11213)"},
        {"", std::nullopt, "Enter a 5-digit US ZIP (e.g. 11213)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SectionDriver driver;
        std::vector<std::string> started;
        // Keeps the sending ends alive and unused, so each lookup stays unanswered while the row
        // is drawn again. Dropped, they would close their channels and the lookup would no longer
        // be in progress.
        std::vector<OneshotSender<Result<ZipLookupResult>>> senders;
        const auto row = [&] {
            // The row receives the function that starts a lookup, so the test can record the ZIP
            // handed over and no request leaves the process.
            advanced_zip_row(driver.ui, [&](std::string zip) {
                started.push_back(std::move(zip));
                auto [tx, rx] = oneshot_channel<Result<ZipLookupResult>>();
                senders.push_back(std::move(tx));
                return rx;
            });
        };
        driver.ui.working_config.location.zip_code = c.typed;
        driver.draw(row);
        driver.press({"Lookup"}, row);
        EXPECT_EQ(driver.ui.zip_status, c.status);
        // The field keeps the text as typed; the cleaned ZIP goes to the lookup only.
        EXPECT_EQ(driver.ui.working_config.location.zip_code, c.typed);
        // The pending flag and the receiver must agree: both set once a lookup has started,
        // neither after a refusal.
        EXPECT_EQ(driver.ui.zip_lookup_pending, c.looked_up.has_value());
        EXPECT_EQ(driver.ui.zip_lookup_rx.has_value(), c.looked_up.has_value());
        if (c.looked_up) {
            EXPECT_EQ(started, std::vector<std::string>{*c.looked_up});
            // A lookup in progress disables the button.
            driver.press({"Lookup"}, row);
            EXPECT_EQ(started.size(), 1u);
        } else {
            EXPECT_TRUE(started.empty());
        }
    }
}

TEST(AdvancedUi, FontFileBrowseReplacesThePathOnlyWhenAFileIsChosen) {
    struct Case {
        // Empty stands for a dialog closed without a choice.
        std::optional<std::string> chosen;
        const char* path_after;
    };
    // The byte FF never occurs in UTF-8, so the third file is refused and the old path stays, just
    // as it does after a cancelled dialog.
    const std::vector<Case> cases{
        {std::nullopt, "fonts/old.ttf"},
        {"/usr/share/fonts/new.otf", "/usr/share/fonts/new.otf"},
        {"/usr/share/fonts/\xff.otf", "fonts/old.ttf"},
    };
    for (const auto& c : cases) {
        SectionDriver driver;
        config::FontConfig font{.custom_path = "fonts/old.ttf"};
        // A reference, so it shows the path after each change the row makes to the font settings.
        const std::string& path = font.custom_path;
        std::optional<PathRefusal> refusal;
        int asked = 0;
        const auto row = [&] {
            font_file_row(font, refusal, [&] {
                ++asked;
                return c.chosen;
            });
        };
        driver.draw(row);
        driver.press({"Browse\u2026"}, row);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(path, c.path_after);
        // A refusal is due exactly when a file was chosen but not stored. A cancelled dialog gives
        // false, new.otf equals the path and gives false, and the third name differs from the path
        // kept and gives true.
        EXPECT_EQ(refusal.has_value(), c.chosen && *c.chosen != c.path_after);
    }
}

}  // namespace
}  // namespace korvane::app
