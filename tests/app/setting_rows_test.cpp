// The setting rows take their key and the span of a number from the member's descriptor: a test
// record with descriptors of its own shows it, and so do the document's rows on their pages.

#include "app/settings/setting_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/page_driver.h"
#include "app/settings/config_ui.h"
#include "config/app_config.h"
#include "config/field_paths.h"
#include "config/payments.h"

namespace korvane {
namespace app::testing_records {

// Two records alike but for one bound of their count.
struct Counts {
    std::uint64_t count = 5;
    double level = 0.5;
    bool operator==(const Counts&) const = default;
};
struct WiderCounts {
    std::uint64_t count = 5;
    bool operator==(const WiderCounts&) const = default;
};

}  // namespace app::testing_records

template <>
struct config::RecordInfo<app::testing_records::Counts> {
    static constexpr std::string_view name = "Counts";
    static constexpr auto fields =
        std::make_tuple(field("count", &app::testing_records::Counts::count).within(2, 9),
                        field("level", &app::testing_records::Counts::level).within(0.0, 1.0));
};
template <>
struct config::RecordInfo<app::testing_records::WiderCounts> {
    static constexpr std::string_view name = "WiderCounts";
    static constexpr auto fields =
        std::make_tuple(field("count", &app::testing_records::WiderCounts::count).within(2, 30));
};

namespace app {
namespace {

using config::AppConfig;
using testing::PageDriver;
using testing_records::Counts;
using testing_records::WiderCounts;

// What a number row holds after `typed` is typed into it, and the key it reported.
struct Typed {
    std::string stored;
    std::string key;
};
Typed type_into(const std::function<void()>& draw, const std::string& name, const std::string& typed,
                const std::function<std::string()>& stored, ImVec2 size = {1400, 3000}) {
    PageDriver page(draw, size);
    page.frame();
    // A row's label is reported under the same name as its field.
    std::optional<kit::WidgetSeen> field;
    for (const kit::WidgetSeen& w : page.all(name))
        if (w.kind == kit::WidgetKind::number) field = w;
    if (!field) {
        ADD_FAILURE() << "no field " << name;
        return {};
    }
    page.type(*field, typed, /*ctrl_click=*/true);
    return {stored(), field->key};
}

TEST(SettingRows, ANumberRowTakesItsKeyAndSpanFromTheDescriptor) {
    Counts counts;
    WiderCounts wider;
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::function<std::string()> stored;
        const char* typed;
        Typed expected;
    };
    const std::vector<Case> cases{
        {"Count",
         [&] { kit::number_row("Count", counts, &Counts::count); },
         [&] { return std::to_string(counts.count); },
         "1000",
         {"9", "count"}},
        {"Count",
         [&] { kit::number_row("Count", counts, &Counts::count); },
         [&] { return std::to_string(counts.count); },
         "0",
         {"2", "count"}},
        // The same row over a record whose bound is wider.
        {"Count",
         [&] { kit::number_row("Count", wider, &WiderCounts::count); },
         [&] { return std::to_string(wider.count); },
         "1000",
         {"30", "count"}},
        {"Level",
         [&] { kit::number_row("Level", counts, &Counts::level, {.format = "%.1f"}); },
         [&] { return std::to_string(counts.level); },
         "7",
         {"1.000000", "level"}},
        // A page's narrower span holds over the descriptor's.
        {"Count",
         [&] {
             kit::number_row("Count", wider, &WiderCounts::count, {.offered = config::Bounds<std::uint64_t>{3, 12}});
         },
         [&] { return std::to_string(wider.count); },
         "1000",
         {"12", "count"}},
    };
    for (const Case& c : cases) {
        counts = {};
        wider = {};
        const Typed got = type_into(c.draw, c.name, c.typed, c.stored);
        EXPECT_EQ(got.stored, c.expected.stored) << c.name << " " << c.typed;
        EXPECT_EQ(got.key, c.expected.key) << c.name << " " << c.typed;
    }
}

// The document's number rows on their pages: each reports its key and holds what is typed
// within its descriptor's span, or the span declared beside it for that page.
TEST(SettingRows, TheDocumentsRowsOnTheirPages) {
    AppConfig start;
    start.weather.enabled = true;
    ConfigUi ui = ConfigUi::create(start, "config.toml");
    using config::key_path;
    const auto max_of = [](auto member) { return std::to_string(*config::bounds_of(member).max); };
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::function<std::string()> stored;
        Typed expected;
    };
    const std::vector<Case> cases{
        {"refresh_minutes",
         [&] { ui.show_owner_location(); },
         [&] { return std::to_string(ui.working_config.weather.refresh_minutes); },
         {std::to_string(*config::location_page_refresh_minutes.max),
          key_path(&AppConfig::weather, &config::WeatherConfig::refresh_minutes)}},
        {"max_periods",
         [&] { ui.show_owner_location(); },
         [&] { return std::to_string(ui.working_config.weather.max_periods); },
         {std::to_string(*config::offered_forecast_periods.max),
          key_path(&AppConfig::weather, &config::WeatherConfig::max_periods)}},
        {"rotation_seconds",
         [&] { ui.show_owner_donations(); },
         [&] { return std::to_string(ui.working_config.payments.rotation_seconds); },
         {max_of(&config::PaymentsConfig::rotation_seconds),
          key_path(&AppConfig::payments, &config::PaymentsConfig::rotation_seconds)}},
        {"FPS:",
         [&] { ui.show_advanced_experimental(); },
         [&] { return std::to_string(ui.working_config.experimental.native_inline_fps); },
         {max_of(&config::ExperimentalConfig::native_inline_fps),
          key_path(&AppConfig::experimental, &config::ExperimentalConfig::native_inline_fps)}},
        {"Repaint ms:",
         [&] { ui.show_advanced_experimental(); },
         [&] { return std::to_string(ui.working_config.experimental.native_inline_repaint_ms); },
         {max_of(&config::ExperimentalConfig::native_inline_repaint_ms),
          key_path(&AppConfig::experimental, &config::ExperimentalConfig::native_inline_repaint_ms)}},
        {"Forecast periods:",
         [&] { ui.show_advanced_weather(); },
         [&] { return std::to_string(ui.working_config.weather.max_periods); },
         {std::to_string(*config::offered_forecast_periods.max),
          key_path(&AppConfig::weather, &config::WeatherConfig::max_periods)}},
    };
    for (const Case& c : cases) {
        ui = ConfigUi::create(start, "config.toml");
        const Typed got = type_into(c.draw, c.name, "100000", c.stored);
        EXPECT_EQ(got.stored, c.expected.stored) << c.name;
        EXPECT_EQ(got.key, c.expected.key) << c.name;
    }
}

TEST(SettingRows, AValuesKeyIsFoundByWhereItLies) {
    AppConfig document;
    document.classes.items = {{"07:00", "a"}, {"08:00", "b"}};
    document.content.mispalelim_he = {"x", "y"};
    const AppConfig elsewhere;
    const kit::EditedDocument edited(document);
    struct Case {
        std::string key;
        std::string expected;
    };
    const std::vector<Case> cases{
        {kit::key_of(document.location, &config::LocationConfig::latitude), "location.latitude"},
        {kit::key_of(document.classes.items[1], &config::ClassItem::time), "classes.items[1].time"},
        {kit::key_at(document.content.mispalelim_he[1]), "content.mispalelim_he[1]"},
        {kit::key_of(document.payments.venmo, &config::PaymentAccountConfig::payment_url),
         "payments.venmo.payment_url"},
        {kit::key_of(document, &AppConfig::ticker_text), "ticker_text"},
        // A record held once is known by its type wherever its copy lies.
        {kit::key_of(elsewhere.weather, &config::WeatherConfig::max_periods), "weather.max_periods"},
        // One of several alike, outside the document: only its own key.
        {kit::key_of(elsewhere.payments.venmo, &config::PaymentAccountConfig::payment_url), "payment_url"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.key, c.expected);
    EXPECT_EQ(config::key_path_at(document, document.location), "location");
    EXPECT_EQ(config::key_path_at(document, elsewhere.location), std::nullopt);
}

}  // namespace
}  // namespace app
}  // namespace korvane
