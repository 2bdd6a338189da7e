/*
 * Checks that the configuration document keeps its values through its TOML and JSON forms, and
 * that bad input is refused with a fixed message. The central test moves every field off its
 * default, confirms that each one moved, then sends the document from TOML to JSON and back to
 * TOML. The others pin the default file, the order of JSON members and the shapes accepted in
 * place of a table or object.
 */
#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

#include "config/app_config.h"
#include "config/document_forms.h"
#include "config/json_form.h"
#include "config/toml_form.h"
#include "core/file.h"

namespace korvane::config {
namespace {

// Built from the source directory, so the test finds the file whatever directory it runs in.
const std::string golden_path = std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/default-config.toml";

// Moves every value of a record away from its default, walking the same descriptors as the forms,
// so a key that one form drops or mangles cannot hide behind its default.
template <class T>
void move_away(T& value) {
    // This branch must come before the integral one, because bool is an integral type too and
    // would otherwise be treated as a number.
    if constexpr (std::is_same_v<T, bool>) {
        value = !value;
    } else if constexpr (std::is_floating_point_v<T>) {
        // A quarter is exact in binary, so a whole default such as 30 becomes 30.25 without
        // rounding.
        value = value + static_cast<T>(0.25);
    } else if constexpr (std::is_integral_v<T>) {
        // The extremes of the type: 2^64 - 1 and the most negative offset among them.
        const T extreme = std::is_signed_v<T> ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        // A value already at the extreme becomes 1, so it changes in either case. An unsigned
        // 64-bit 0 becomes 18446744073709551615.
        value = value == extreme ? T{1} : extreme;
    } else if constexpr (std::is_same_v<T, std::string>) {
        // The quote and the backslash need escaping in both forms, and the Hebrew letters must
        // pass through as UTF-8. Appending also changes an empty default.
        value += " \"שונה\"\\";
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        value = value ? std::nullopt : std::optional<std::string>("set");
    } else if constexpr (Enumeration<T>) {
        const auto& names = EnumInfo<T>::names;
        for (const auto& n : names)
            if (n.value != value) {
                value = n.value;
                break;
            }
    } else if constexpr (is_vector<T>::value) {
        // The new element is moved off its own defaults before it is added, so the keys inside
        // list entries are exercised as well, even where the default list is empty.
        typename is_vector<T>::element element{};
        move_away(element);
        value.push_back(element);
    } else if constexpr (Record<T>) {
        // Descends into nested sections. A type that matches no branch is left as it was without
        // any error here; expect_every_key_differs is what reports such a field.
        for_each_field(value, [](const auto&, auto& member) { move_away(member); });
    }
}

// Guards the round trip: a field still at its default would pass there even if a form dropped it.
// Nested records are entered and their keys joined, as in "ui.language", so a failure names the
// exact field; lists are compared whole.
template <Record R>
void expect_every_key_differs(const R& changed, const R& original, const std::string& path) {
    for_each_field(changed, [&](const auto& fd, const auto& member) {
        const auto& before = original.*(fd.member);
        EXPECT_FALSE(member == before) << path << fd.key;
        using M = std::decay_t<decltype(member)>;
        if constexpr (Record<M>) expect_every_key_differs(member, before, path + std::string(fd.key) + ".");
    });
}

TEST(DocumentToml, DefaultDocumentMatchesTheGoldenFileAndReadsBack) {
    auto golden = read_file(golden_path);
    ASSERT_TRUE(golden.has_value()) << golden.error();
    // Compared as exact text, so a changed default, key order or layout needs a matching change in
    // the golden file.
    EXPECT_EQ(document_to_toml(AppConfig{}, TomlLayout::file), *golden);
    auto back = document_from_toml_bytes(*golden);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, AppConfig{});
}

TEST(DocumentToml, SectionRecordsAndEnumerationsInMessages) {
    struct Case {
        std::string text, last_line;
    };
    // In the first case both values have the wrong type, yet the last line concerns alerts. The
    // classes case shows that a record may also be written as an array of its values, which must
    // then be complete: one value is given where ClassItem has two.
    const Case cases[] = {
        {"window_title = 5\nalerts = 5\n", "invalid type: integer `5`, expected struct AlertsConfig\n"},
        {"[experimental]\nweb_embed_preset = \"live\"\n",
         "unknown variant `live`, expected one of `770`, `live_770`, `kotel`, `custom`\n"},
        {"[[classes.items]]\ntime = \"07:00\"\n", "missing field `label_he`\n"},
        {"classes = { items = [[\"07:00\"]] }\n", "invalid length 1, expected struct ClassItem with 2 elements\n"},
        {"[remote_management]\napplied_revision = -1\n", "invalid value: integer `-1`, expected u64\n"},
    };
    for (const auto& c : cases) {
        auto r = document_from_toml_text(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_TRUE(r.error().ends_with(c.last_line)) << r.error();
    }
    // An enumeration value may be written as a table with one empty member, here tzeis, as well as
    // by plain name like "friday". The revision is 2^64 - 1, above the largest signed 64-bit
    // number, and must arrive unchanged.
    auto rule = document_from_toml_text(
        "[[services.rules]]\nanchor = { tzeis = {} }\ndays = [\"friday\"]\n[remote_management]\n"
        "applied_revision = 18446744073709551615\n");
    ASSERT_TRUE(rule.has_value()) << rule.error();
    ASSERT_EQ(rule->services.rules.size(), 1u);
    EXPECT_EQ(rule->services.rules[0].anchor, ScheduleAnchor::tzeis);
    EXPECT_EQ(rule->services.rules[0].days, std::vector<ScheduleDay>{ScheduleDay::friday});
    EXPECT_EQ(rule->remote_management.applied_revision, 18446744073709551615u);
}

// Such a header once took the reader's stack: now a message, by every road a document comes in.
TEST(DocumentToml, HeaderOfThirtyThousandDigitPartsIsRefused) {
    std::string header = "[1";
    // Starting at 1 adds 29,999 parts to the one already there, which makes 30,000 against a limit
    // of 128.
    for (int i = 1; i < 30000; ++i) header += ".1";
    header += "]\nwindow_title = \"x\"\n";
    const std::string message = "a dotted key or table header has more than 128 parts\n";
    auto pasted = document_from_toml_text(header);
    ASSERT_FALSE(pasted.has_value());
    // Prints at most 200 characters on failure, so an error that quotes the header cannot flood
    // the output.
    EXPECT_TRUE(pasted.error().ends_with(message)) << pasted.error().substr(0, 200);
    auto file = AppConfig::from_validated_toml(header);
    ASSERT_FALSE(file.has_value());
    EXPECT_TRUE(file.error().ends_with(message)) << file.error().substr(0, 200);
}

TEST(DocumentForms, EveryKeyAwayFromItsDefaultSurvivesTomlJsonToml) {
    AppConfig changed;
    move_away(changed);
    expect_every_key_differs(changed, AppConfig{}, "");

    for (auto layout : {TomlLayout::file, TomlLayout::compact}) {
        const std::string toml = to_toml(changed, layout);
        auto from_toml = from_toml_text<AppConfig>(toml);
        ASSERT_TRUE(from_toml.has_value()) << toml << "\n" << from_toml.error();
        // The JSON is made from the value just read from TOML, not from the original, so a loss in
        // either form reaches the comparison below.
        auto from_json = from_json_text<AppConfig>(json_text(to_json_value(*from_toml)));
        ASSERT_TRUE(from_json.has_value()) << from_json.error();
        EXPECT_EQ(*from_json, changed);
        // The text must match as well as the value, so a document that has passed through JSON is
        // written exactly as before.
        EXPECT_EQ(to_toml(*from_json, layout), toml);
    }
}

TEST(DocumentJson, RootAndSectionMembersInByteOrder) {
    const std::string text = document_to_json_text(AppConfig{});
    EXPECT_TRUE(text.starts_with("{\"alerts\":{")) << text;
    EXPECT_TRUE(
        text.ends_with(",\"motzaei_shabbat_minutes_after_sunset\":42,\"tefillin_minutes_before_sunrise\":52,"
                       "\"tzeis_minutes_after_sunset\":30}}"))
        << text;
    // An unset optional is written as null instead of being left out, so the member is present
    // either way.
    EXPECT_NE(text.find("\"timezone\":null,"), std::string::npos);

    const auto value = to_json_value(AppConfig{});
    // Keys are gathered in iteration order, so the comparisons below fix both which members exist
    // and how they are ordered.
    std::vector<std::string> root, remote;
    for (const auto& [key, member] : value.items()) root.push_back(key);
    for (const auto& [key, member] : value["remote_management"].items()) remote.push_back(key);
    EXPECT_EQ(root, (std::vector<std::string>{"alerts",
                                              "branding",
                                              "classes",
                                              "config_revision",
                                              "content",
                                              "datasets",
                                              "experimental",
                                              "external_display",
                                              "fullscreen",
                                              "location",
                                              "onboarding_completed",
                                              "overrides",
                                              "payments",
                                              "remote_management",
                                              "sample_mode",
                                              "services",
                                              "ticker_text",
                                              "timezone",
                                              "ui",
                                              "weather",
                                              "window_title",
                                              "zmanim"}));
    EXPECT_EQ(remote, (std::vector<std::string>{"applied_revision", "board_id", "board_token", "display_name",
                                                "enabled", "poll_seconds", "protocol_version", "service_url"}));
    auto back = document_from_json(value);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, AppConfig{});
}

TEST(DocumentJson, RootForms) {
    // An array is read by position in field order: config_revision, onboarding_completed,
    // window_title. It may stop early, and the remaining fields keep their defaults.
    auto short_array = from_json_text<AppConfig>("[1,true,\"Shul\"]");
    ASSERT_TRUE(short_array.has_value()) << short_array.error();
    AppConfig expected;
    expected.config_revision = 1;
    expected.onboarding_completed = true;
    expected.window_title = "Shul";
    EXPECT_EQ(*short_array, expected);

    nlohmann::json long_array = nlohmann::json::array();
    AppConfig defaults;
    for_each_field(defaults, [&](const auto&, const auto& member) { long_array.push_back(detail::json_of(member)); });
    // AppConfig has 22 root fields, so one extra element gives the length 23 named in the message.
    long_array.push_back(1);
    auto too_long = from_json_value<AppConfig>(long_array);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), "invalid length 23, expected fewer elements in array");

    auto text = from_json_text<AppConfig>("\"config\"");
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "invalid type: string \"config\", expected struct AppConfig");

    auto lang = from_json_text<AppConfig>("{\"ui\":{\"language\":1}}");
    ASSERT_FALSE(lang.has_value());
    EXPECT_EQ(lang.error(), "invalid type: integer `1`, expected string or map");

    // An empty array in place of a section is the shortest case of the positional form, so every
    // field of that section keeps its default.
    auto remote = from_json_text<AppConfig>("{\"remote_management\":[],\"timezone\":\"\"}");
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->remote_management, RemoteManagementConfig{});
    EXPECT_EQ(remote->timezone, std::optional<std::string>(""));
}

}  // namespace
}  // namespace korvane::config
