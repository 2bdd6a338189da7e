/*
 * Checks the health rows and the "System Status" window that are built from a configuration,
 * display data and a weather report. The fixture starts from a healthy board; its tests change the
 * inputs from there and read the rows again by name. The window tests draw in a headless ImGui
 * context, then inspect the window ImGui holds and the vertices in its draw list. They run several
 * frames where sizes or fonts must settle before anything is measured.
 */
#include "app/system_status.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "ui/headless.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {
namespace {
using namespace date::literals;

class SystemStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        data.civil_date = "December 16, 2026";
        data.zmanim.resize(12);
        data.tefillos.resize(3);
        data.shiurei_limud_he = "שיעור";
        data.hayom_yom_he = "היום יום";
        config.services.rules.resize(2);
        // With one of two rules off, the expected "1 automatic rule(s)" shows that disabled rules
        // are left out of the count.
        config.services.rules[1].enabled = false;
    }
    // Rebuilds all rows on each call, so a test can change config, data or weather and simply ask
    // again. An unknown name records a failure and returns an empty row instead of stopping, so
    // the caller's comparison still runs.
    HealthRow row(const std::string& name) {
        for (auto& r : system_status_rows(config, data, weather, 2026_y / 12 / 16))
            if (r.name == name) return r;
        ADD_FAILURE() << "no row " << name;
        return {};
    }

    config::AppConfig config;
    data::DisplayData data;
    weather::WeatherStatusReport weather;
};

TEST_F(SystemStatusTest, AWorkingBoardIsAllOk) {
    auto rows = system_status_rows(config, data, weather, 2026_y / 12 / 16);
    // The whole vectors are compared, so a row that is added, dropped, renamed or moved fails
    // here, not just one with a wrong state.
    const std::vector<HealthRow> expected = {
        {"Configuration", true, "Valid"},  {"Zmanim", true, "12 calculated times"},
        {"Daily study", true, "Loaded"},   {"Hayom Yom", true, "Hebrew and English dataset active"},
        {"Weather", true, "Disabled"},     {"Tefillah schedule", true, "3 displayed, 1 automatic rule(s)"},
        {"Live stream", true, "Disabled"}, {"Offline dataset", true, "Coverage available"},
    };
    // Stops early if the default configuration is itself invalid; otherwise the "Configuration"
    // row would fail below without saying why.
    ASSERT_TRUE(config.validation_errors().empty());
    EXPECT_EQ(rows, expected);
}

TEST_F(SystemStatusTest, MissingContentShowsCheck) {
    data.zmanim.clear();
    data.tefillos.clear();
    // Text that holds only spaces, or only an ellipsis between spaces as in the next line, must
    // count as no content. A plain empty() check would report both rows as loaded.
    data.shiurei_limud_he = "  ";
    data.hayom_yom_he = " \u2026 ";
    EXPECT_EQ(row("Zmanim"), (HealthRow{"Zmanim", false, "Solar calculation unavailable"}));
    EXPECT_EQ(row("Tefillah schedule"), (HealthRow{"Tefillah schedule", false, "0 displayed, 1 automatic rule(s)"}));
    EXPECT_EQ(row("Daily study"), (HealthRow{"Daily study", false, "No content for effective date"}));
    EXPECT_EQ(row("Hayom Yom"), (HealthRow{"Hayom Yom", false, "No dataset content for effective date"}));
    // Latitude ends at 90 and longitude at 180, so 400 breaks both and gives at least two errors.
    // The expected row takes its count from validation_errors(), so it keeps matching if one bad
    // value yields several messages.
    config.location.latitude = 400;
    config.location.longitude = 400;
    auto problems = config.validation_errors();
    ASSERT_GE(problems.size(), 2u);
    EXPECT_EQ(row("Configuration"), (HealthRow{"Configuration", false, std::to_string(problems.size()) + " issue(s)"}));
}

TEST_F(SystemStatusTest, WeatherRowShowsTheForecastsOwnState) {
    // The ticker's wording plays no part: the forecast reports its state itself.
    data.ticker_text = "Weather error loading";
    // Weather is still switched off here, so the row reads "Disabled"; the report's status matters
    // only once the next line enables it.
    EXPECT_EQ(row("Weather").detail, "Disabled");
    config.weather.enabled = true;
    // A forecast that has not arrived yet is not a fault: never_fetched and fetching both keep ok
    // true, and only failed turns it false. "HTTP status 503" gains the prefix "NWS request
    // failed: ", while a message that already begins with those words is passed through as it is.
    const std::vector<std::pair<weather::WeatherStatusReport, HealthRow>> cases = {
        {{weather::WeatherStatus::never_fetched}, {"Weather", true, "Loading forecast"}},
        {{weather::WeatherStatus::fetching}, {"Weather", true, "Loading forecast"}},
        {{weather::WeatherStatus::active}, {"Weather", true, "Forecast active"}},
        {{weather::WeatherStatus::failed, "HTTP status 503"},
         {"Weather", false, "NWS request failed: HTTP status 503"}},
        // The forecast's own message already names the failed request: said once.
        {{weather::WeatherStatus::failed, "NWS request failed for https://api.weather.gov/points/40.6,-73.9: timeout"},
         {"Weather", false, "NWS request failed for https://api.weather.gov/points/40.6,-73.9: timeout"}},
        {{weather::WeatherStatus::failed, "NWS request failed: HTTP status 500"},
         {"Weather", false, "NWS request failed: HTTP status 500"}},
    };
    for (const auto& [report, expected] : cases) {
        weather = report;
        EXPECT_EQ(row("Weather"), expected);
    }
}

TEST_F(SystemStatusTest, LiveStreamAndOfflineCoverage) {
    config.experimental.web_embed_enabled = true;
    // The preset field is left at its default, so "Kotel" in the expected detail has to come from
    // this address, and "IFrame" from the kind set below.
    config.experimental.web_embed_url = "https://kotel.cam.test/player;stream=kotel";
    config.experimental.web_embed_kind = config::WebEmbedKind::iframe;
    EXPECT_EQ(row("Live stream"), (HealthRow{"Live stream", true, "Kotel / IFrame"}));

    struct Day {
        std::string civil;
        bool ok;
        std::string detail;
    };
    // The dates sit on the edges of the coverage. February 11 and 12, 2026 are the last day before
    // it and its first day. January 1, 2029 plus 41 days is February 11, 2029, the last covered
    // day, so February 12 has expired. A coming expiry is announced while ok stays true.
    const std::vector<Day> days = {
        {"February 11, 2026", false, "Offline daily content starts on"},
        {"February 12, 2026", true, "Coverage available"},
        {"January 1, 2029", true, "Offline daily content expires in 41 days"},
        {"February 12, 2029", false, "Offline daily content expired on"},
    };
    for (const auto& d : days) {
        data.civil_date = d.civil;
        auto r = row("Offline dataset");
        EXPECT_EQ(r.ok, d.ok) << d.civil;
        // Only the start is compared, which leaves open what follows "starts on" and "expired on".
        EXPECT_TRUE(r.detail.starts_with(d.detail)) << d.civil << ": " << r.detail;
    }
    data.civil_date = "not a date";  // today in UTC stands in
    EXPECT_EQ(row("Offline dataset").detail, "Coverage available");
}

TEST(SystemStatusLabels, TestOffsetAndLocation) {
    EXPECT_EQ(test_offset_label(-1), "test offset: -1 day(s)");
    EXPECT_EQ(test_offset_label(2), "test offset: +2 day(s)");
    // Without an offset there is no label at all, rather than one reading "+0", so the caller can
    // tell that nothing needs showing.
    EXPECT_EQ(test_offset_label(0), std::nullopt);
    config::AppConfig config;
    config.location.name = "Crown Heights";
    EXPECT_EQ(location_label(config), "Crown Heights | system timezone");
    config.timezone = "America/New_York";
    EXPECT_EQ(location_label(config), "Crown Heights | America/New_York");
}

}  // namespace
}  // namespace korvane::app

namespace korvane::app {
namespace {

TEST(SystemStatusWindow, DrawsWhileOpenAndReportsNoRefreshUnpressed) {
    ui::HeadlessContext gui;
    config::AppConfig config;
    config.location.latitude = 400;  // one configuration issue listed under the rows
    data::DisplayData data;
    data.civil_date = "December 16, 2026";
    // The inputs hold pointers to config and data, so both must outlive every frame drawn with
    // them.
    SystemStatusInputs inputs{&config, &data, {}, -1, std::chrono::hours(7), date::year{2026} / 12 / 16};
    bool open = true;
    // Starts as true so that the false expected below can only come from the window's return
    // value.
    bool refreshed = true;
    gui.frame([&](ui::Rect) { refreshed = show_system_status_window(open, inputs); });
    EXPECT_FALSE(refreshed);
    EXPECT_TRUE(open);
    ImGuiWindow* window = ImGui::FindWindowByName("System Status");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Active);
    open = false;
    gui.frame([&](ui::Rect) { show_system_status_window(open, inputs); });
    gui.frame([&](ui::Rect) { show_system_status_window(open, inputs); });
    // ImGui keeps a window object after it is no longer submitted, so the pointer is still valid.
    // Active is cleared as each frame begins and set again by Begin, so it stays false once the
    // closed window is skipped.
    EXPECT_FALSE(window->Active);
}

// On a screen of twice the pixels (display scale 2) the window is laid out in the same points:
// every face, its heading's too, keeps its size in points.
TEST(SystemStatusWindow, KeepsItsLayoutInPointsAtDisplayScaleTwo) {
    ui::HeadlessContext gui;
    config::AppConfig config;
    data::DisplayData data;
    data.civil_date = "December 16, 2026";
    SystemStatusInputs inputs{&config, &data, {}, 0, std::nullopt, date::year{2026} / 12 / 16};
    bool open = true;
    // Returns a zero size when the window does not exist, which the check on at_one.y below turns
    // into a failure.
    auto content = [&](float display_scale) {
        ImGui::GetIO().DisplayFramebufferScale = {display_scale, display_scale};
        // The fonts are baked for the scale and the sizes asked for; the window then settles.
        for (int f = 0; f < 4; ++f) gui.frame([&](ui::Rect) { show_system_status_window(open, inputs); });
        ImGuiWindow* window = ImGui::FindWindowByName("System Status");
        return window != nullptr ? window->ContentSize : ImVec2{};
    };
    const ImVec2 at_one = content(1);
    const ImVec2 at_two = content(2);
    ASSERT_GT(at_one.y, 0);
    // Half a point leaves room for rounding. If the layout followed pixels instead of points, the
    // height would come out near double.
    EXPECT_NEAR(at_two.y, at_one.y, 0.5f);
}

// Where the window's draw list holds the glyph of `letter` in the default font, left to right.
std::vector<float> glyph_positions(const ImDrawList& list, ImWchar letter) {
    // The lookup without fallback gives null for a letter the font lacks. The result is then
    // empty, instead of the places of a substitute glyph.
    const ImFontGlyph* glyph = ImGui::GetDefaultFont()->FindGlyphNoFallback(letter);
    std::vector<float> xs;
    if (glyph == nullptr) return xs;
    // A glyph is drawn as a quad of four vertices, and only its top left corner has both U0 and
    // V0, so each drawn glyph adds exactly one x. The exact comparison works because the
    // coordinates are copied from the glyph.
    for (const ImDrawVert& v : list.VtxBuffer)
        if (v.uv.x == glyph->U0 && v.uv.y == glyph->V0) xs.push_back(v.pos.x);
    std::ranges::sort(xs);
    return xs;
}

// A long weather failure is shown whole: its cause is wrapped in the detail column, not cut at
// the column's edge.
TEST(SystemStatusWindow, ALongWeatherCauseIsShownWhole) {
    ui::HeadlessContext gui;
    config::AppConfig config;
    config.weather.enabled = true;
    data::DisplayData data;
    data.civil_date = "December 16, 2026";
    // Capital Q is in no other text of the window: each one drawn is a part of the cause shown.
    const std::string cause =
        "NWS request failed for https://api.weather.gov/points/40.6681,-73.9442: Quota exceeded (Q1), "
        "the service answered 429 Too Many Requests; Queue full (Q2), retry after 600 seconds (Q3)";
    SystemStatusInputs inputs{&config, &data,        {weather::WeatherStatus::failed, cause, std::nullopt, true},
                              0,       std::nullopt, date::year{2026} / 12 / 16};
    bool open = true;
    for (int f = 0; f < 3; ++f) gui.frame([&](ui::Rect) { show_system_status_window(open, inputs); });
    ImGuiWindow* window = ImGui::FindWindowByName("System Status");
    ASSERT_NE(window, nullptr);
    // The five are in Quota, Q1, Queue, Q2 and Q3. The last stands almost at the end of the cause,
    // so a cut at any earlier point would lower the count.
    EXPECT_EQ(glyph_positions(*window->DrawList, 'Q').size(), 5u);
    // A window grown wide enough for one long line would show all five letters too; this bound
    // rules that out.
    EXPECT_LE(window->Size.x, 560) << "wrapped, not widened";
}

TEST(SystemStatusWindow, HebrewValuesAreDrawnInDisplayOrder) {
    ui::HeadlessContext gui;
    config::AppConfig config;
    config.location.name = "קראון הייטס";
    data::DisplayData data;
    data.civil_date = "December 16, 2026";
    SystemStatusInputs inputs{&config, &data, {}, 0, std::nullopt, date::year{2026} / 12 / 16};
    bool open = true;
    // A new window draws from its second frame.
    for (int f = 0; f < 2; ++f) gui.frame([&](ui::Rect) { show_system_status_window(open, inputs); });
    ImGuiWindow* window = ImGui::FindWindowByName("System Status");
    ASSERT_NE(window, nullptr);
    // Painted left to right, the name's last letter (samekh) comes first and its first (qof) last.
    const auto qof = glyph_positions(*window->DrawList, 0x05E7);
    const auto samekh = glyph_positions(*window->DrawList, 0x05E1);
    // Each of the two letters occurs once in the name, so any other count means the name was
    // missing or drawn more than once, and comparing positions would prove nothing.
    ASSERT_EQ(qof.size(), 1u);
    ASSERT_EQ(samekh.size(), 1u);
    EXPECT_LT(samekh[0], qof[0]);
}

}  // namespace
}  // namespace korvane::app
