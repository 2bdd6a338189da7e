/*
 * Pins the built-in values of the configuration records: fixed addresses, defaults, enumeration
 * names, key counts and the payment method table. The tests work on default-constructed records
 * and on the tables that describe them, without reading a file. A deliberate change to one of
 * these values has to be made here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "config/config.h"

namespace korvane::config {
namespace {

// The characters are taken as unsigned char because islower and isdigit are undefined for negative
// values, which bytes above 127 can be in a plain char. An empty text passes, so callers check the
// length separately.
bool is_lower_alnum(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::islower(c) || std::isdigit(c); });
}

TEST(ConfigRecords, BuiltInAddressesHaveTheirFixedForms) {
    EXPECT_EQ(owner_service_origin.size(), 30u);
    EXPECT_TRUE(owner_service_origin.starts_with("https://"));
    // Paths are appended to an origin, so it must not end in a slash of its own.
    EXPECT_FALSE(owner_service_origin.ends_with("/"));

    const AppConfig config;
    // Three defaults rest on the one origin constant; these checks catch one of them drifting away
    // from it.
    EXPECT_EQ(config.remote_management.service_url, owner_service_origin);
    EXPECT_EQ(config.payments.gateway_base_url, owner_service_origin);
    EXPECT_EQ(config.weather.user_agent, "Korvane/0.7.2 (+" + std::string(owner_service_origin) + ")");

    EXPECT_EQ(live_770_player_url.size(), 71u);
    EXPECT_TRUE(live_770_player_url.ends_with(std::string("/player/?") + std::string(live_770_player_id)));
    ASSERT_EQ(live_770_player_id.size(), 36u);
    // Groups of 8, 4, 4, 4 and 12 hexadecimal digits with four hyphens make the 36 characters.
    // Capital digits are refused.
    for (std::size_t i = 0; i < live_770_player_id.size(); ++i) {
        const char c = live_770_player_id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(c, '-');
        else
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << i;
    }
    EXPECT_EQ(kotel_player_url.size(), 53u);
    EXPECT_EQ(kotel_player_mark.size(), 21u);
    EXPECT_TRUE(kotel_player_url.starts_with("https://" + std::string(kotel_player_mark) + ";"));
    EXPECT_EQ(retired_kotel_stream_id.size(), 11u);
    EXPECT_TRUE(is_lower_alnum(retired_kotel_stream_id));
    // The retired ID must not come back inside the current address.
    EXPECT_EQ(kotel_player_url.find(retired_kotel_stream_id), std::string_view::npos);
}

TEST(ConfigRecords, DefaultsThatDifferFromZeroValues) {
    const AppConfig c;
    EXPECT_EQ(c.config_revision, 2u);
    EXPECT_FALSE(c.timezone.has_value());
    EXPECT_EQ(c.location.longitude, -74.006);
    EXPECT_EQ(c.zmanim.candle_lighting_minutes_before_sunset, 18);
    EXPECT_EQ(c.services.shacharis.size(), 3u);
    EXPECT_TRUE(c.services.rules.empty());
    EXPECT_EQ(c.ui.scroll_speed_multiplier, 0.5f);
    // The literal needs its f suffix: 0.86 has no exact binary form, so the double 0.86 differs
    // from the float and the comparison would fail.
    EXPECT_EQ(c.branding.background_opacity, 0.86f);
    EXPECT_TRUE(c.content.show_jewish_history_panel);
    EXPECT_EQ(c.experimental.web_embed_url, live_770_player_url);
    EXPECT_EQ(c.experimental.web_embed_kind, WebEmbedKind::streamvu_direct_hls);

    // A present account takes the per-key defaults, the section its methods' own accounts.
    const PaymentAccountConfig bare;
    // The two levels differ: a bare account is enabled and has no picture, while the payments
    // section starts with venmo disabled and a picture for cash_app.
    EXPECT_TRUE(bare.enabled);
    EXPECT_TRUE(bare.qr_image.empty());
    EXPECT_EQ(c.payments.zelle.account_label.size(), 12u);
    EXPECT_EQ(c.payments.cash_app.qr_image, "assets/payments/cash-app.png");
    EXPECT_FALSE(c.payments.venmo.enabled);

    const ServiceRule rule;
    EXPECT_EQ(rule.service, ServiceKind::mincha);
    EXPECT_EQ(rule.offset_minutes, -15);
}

TEST(ConfigRecords, BuiltInClassLabelsAreExactBytes) {
    const ClassesConfig classes;
    // The loop below indexes four items, so a wrong count has to stop the test here.
    ASSERT_EQ(classes.items.size(), 4u);
    const std::size_t bytes[] = {12, 12, 20, 10};
    const char* times[] = {"06:15", "07:05", "19:00", "20:00"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(classes.items[i].time, times[i]);
        // Sizes are in UTF-8 bytes, not characters: a Hebrew letter takes two bytes, and an ASCII
        // quote or space one.
        EXPECT_EQ(classes.items[i].label_he.size(), bytes[i]);
    }
    EXPECT_NE(classes.items[2].label_he.find("\u05D1\"\u05DD"), std::string::npos);  // ASCII quote, not gershayim
}

// Each value is written under one name but may be read under several, such as "770" for live_770.
// Matching is exact, so a different capital letter gives no value.
TEST(ConfigRecords, EnumerationNamesWrittenAndAccepted) {
    EXPECT_EQ(enum_name(WebEmbedPreset::live_770), "live_770");
    EXPECT_EQ(enum_from_name<WebEmbedPreset>("770"), WebEmbedPreset::live_770);
    EXPECT_EQ(enum_name(WebEmbedKind::iframe), "iframe");
    EXPECT_EQ(enum_from_name<WebEmbedKind>("i_frame"), WebEmbedKind::iframe);
    EXPECT_EQ(enum_from_name<WebEmbedKind>("stream_vu_direct_hls"), WebEmbedKind::streamvu_direct_hls);
    EXPECT_EQ(enum_from_name<WebEmbedKind>("IFrame"), std::nullopt);
    EXPECT_EQ(enum_from_name<ThemePreset>("Forest"), std::nullopt);
    EXPECT_EQ(enum_name(ScheduleAnchor::mincha_gedolah), "mincha_gedolah");
    EXPECT_EQ(enum_name(PaymentReplacePanel::mispalelim), "mispalelim");
}

TEST(ConfigRecords, RequiredKeysAreOnlyTheClassItems) {
    std::size_t required = 0;
    // Unpacks the tuple of field descriptions and adds one for each that is marked required.
    std::apply([&](const auto&... f) { ((required += f.required ? 1 : 0), ...); }, RecordInfo<ClassItem>::fields);
    EXPECT_EQ(required, 2u);
    // A key added to or removed from one of these records changes its count here.
    EXPECT_EQ(field_count<AppConfig>(), 22u);
    EXPECT_EQ(field_count<PaymentsConfig>(), 13u);
    EXPECT_EQ(field_count<ExperimentalConfig>(), 12u);
    EXPECT_EQ(field_count<ContentConfig>(), 13u);
}

TEST(ConfigRecords, PaymentMethodTableInRotationOrder) {
    const char* labels[] = {"Zelle", "Cash App", "Venmo", "PayPal", "Other payment link"};
    const char* slugs[] = {"zelle", "cash_app", "venmo", "paypal", "custom"};
    PaymentsConfig p;
    // The enumeration's numeric value must equal the position in the table. The loop runs over the
    // table's size, so a new method needs an entry in both arrays above.
    for (std::size_t i = 0; i < payment_methods.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(payment_methods[i].method), i);
        EXPECT_EQ(payment_methods[i].label, labels[i]);
        EXPECT_EQ(payment_methods[i].slug, slugs[i]);
    }
    // Comparing addresses shows that the section's own member comes back, not a copy, so writes
    // through it reach the configuration.
    EXPECT_EQ(&payment_account(p, PaymentMethod::paypal), &p.paypal);
}

}  // namespace
}  // namespace korvane::config
