#pragma once

// The donation panel's section, its five accounts and the fixed table of payment methods.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "config/defaults.h"
#include "config/fields.h"
#include "core/result.h"

namespace korvane::config {

enum class PaymentReplacePanel : std::uint8_t {
    jewish_history,
    hayom_yom_hebrew,
    hayom_yom_english,
    tehillim,
    daily_study,
    mispalelim
};

// A missing key of an account that is present takes these per-key defaults, never the
// defaults of its method's account in PaymentsConfig.
struct PaymentAccountConfig {
    bool enabled = true;
    std::string account_label;
    std::string payment_url;
    std::string qr_image;
    std::optional<std::string> qr_image_data;  // an imported image as a data URI
    bool operator==(const PaymentAccountConfig&) const = default;
};

struct PaymentsConfig {
    bool enabled = false;
    PaymentReplacePanel replace = PaymentReplacePanel::jewish_history;
    std::uint64_t rotation_seconds = 10;
    bool gateway_enabled = false;
    std::string gateway_base_url{owner_service_origin};
    std::string board_id = "main";
    std::string campaign_id = "general";
    bool track_impressions = true;
    PaymentAccountConfig zelle{true, std::string(default_zelle_label), "", "assets/payments/zelle.png", {}};
    PaymentAccountConfig cash_app{true, "", "", "assets/payments/cash-app.png", {}};
    PaymentAccountConfig venmo{false, "", "", "", {}};
    PaymentAccountConfig paypal{false, "", "", "", {}};
    PaymentAccountConfig custom{false, "", "", "", {}};
    bool operator==(const PaymentsConfig&) const = default;
};

// Not stored in the document: the five methods in their fixed order, which is the order of
// rotation and of the per-method validation messages.
enum class PaymentMethod : std::uint8_t { zelle, cash_app, venmo, paypal, custom };

struct PaymentMethodInfo {
    PaymentMethod method;
    std::string_view account_key;
    std::string_view slug;   // the method's word in gateway links and impression events
    std::string_view label;  // its name in owner-facing messages
    PaymentAccountConfig PaymentsConfig::*account;
};

inline constexpr std::array<PaymentMethodInfo, 5> payment_methods{{
    {PaymentMethod::zelle, "zelle", "zelle", "Zelle", &PaymentsConfig::zelle},
    {PaymentMethod::cash_app, "cash_app", "cash_app", "Cash App", &PaymentsConfig::cash_app},
    {PaymentMethod::venmo, "venmo", "venmo", "Venmo", &PaymentsConfig::venmo},
    {PaymentMethod::paypal, "paypal", "paypal", "PayPal", &PaymentsConfig::paypal},
    {PaymentMethod::custom, "custom", "custom", "Other payment link", &PaymentsConfig::custom},
}};

constexpr const PaymentMethodInfo& payment_method_info(PaymentMethod method) {
    return payment_methods[static_cast<std::size_t>(method)];
}
constexpr std::string_view payment_method_slug(PaymentMethod method) {
    return payment_method_info(method).slug;
}
constexpr std::string_view payment_method_label(PaymentMethod method) {
    return payment_method_info(method).label;
}
inline const PaymentAccountConfig& payment_account(const PaymentsConfig& payments, PaymentMethod method) {
    return payments.*(payment_method_info(method).account);
}
inline PaymentAccountConfig& payment_account(PaymentsConfig& payments, PaymentMethod method) {
    return payments.*(payment_method_info(method).account);
}

// What a payment QR code encodes: nothing (the account has no destination), a payload, or an
// owner-facing error sentence.
using PaymentPayload = Result<std::optional<std::string>>;

// The account's own destination: its HTTPS link checked against the method's hosts, or for
// Cash App a link built from a cashtag.
PaymentPayload payment_qr_payload(PaymentMethod method, const PaymentAccountConfig& account);

// Checks a text that begins with "https://" as the method's payment link.
Result<void> validate_payment_destination(PaymentMethod method, std::string_view url);

// The gateway address reduced to its origin, when it is a bare HTTPS origin.
Result<std::string> payment_gateway_origin(std::string_view url);

// Whether a QR code at level M, the board's, can hold the text.
bool fits_a_qr_code(std::string_view text);

// The link the board would open: the destination itself, or while the gateway is on, a gateway
// link carrying it with the board, the campaign and the method.
PaymentPayload payment_display_link(PaymentMethod method, const PaymentAccountConfig& account,
                                    const PaymentsConfig& payments);

// The payload shown: the link the board would open, where a QR code can hold it. A payload that
// no QR code at level M can hold is an error, as an invalid link is.
PaymentPayload payment_display_payload(PaymentMethod method, const PaymentAccountConfig& account,
                                       const PaymentsConfig& payments);

// 1 to 64 ASCII letters, digits, hyphens or underscores once trimmed.
bool is_payment_identifier(std::string_view text);

// The rotation slot of a moment: the elapsed seconds over `rotation_seconds` (0 counts as 1),
// truncated; negative and NaN times count as 0, and a quotient beyond the type saturates.
std::uint64_t payment_rotation_slot(std::uint64_t rotation_seconds, double elapsed_seconds);

// The method on screen and its rotation slot. Candidates are the enabled accounts, in method
// order, that `available` accepts; it is asked about enabled accounts only, once each.
template <class Available>
std::optional<std::pair<PaymentMethod, std::uint64_t>> active_payment_method_with(const PaymentsConfig& payments,
                                                                                  Available&& available,
                                                                                  double elapsed_seconds) {
    std::array<PaymentMethod, payment_methods.size()> candidates{};
    std::size_t count = 0;
    for (const auto& info : payment_methods)
        if ((payments.*(info.account)).enabled && available(info.method)) candidates[count++] = info.method;
    if (count == 0) return std::nullopt;
    const std::uint64_t slot = payment_rotation_slot(payments.rotation_seconds, elapsed_seconds);
    return std::pair{candidates[slot % count], slot};
}

template <>
struct EnumInfo<PaymentReplacePanel> {
    static constexpr std::array<EnumName<PaymentReplacePanel>, 6> names{{
        {PaymentReplacePanel::jewish_history, "jewish_history"},
        {PaymentReplacePanel::hayom_yom_hebrew, "hayom_yom_hebrew"},
        {PaymentReplacePanel::hayom_yom_english, "hayom_yom_english"},
        {PaymentReplacePanel::tehillim, "tehillim"},
        {PaymentReplacePanel::daily_study, "daily_study"},
        {PaymentReplacePanel::mispalelim, "mispalelim"},
    }};
};

template <>
struct RecordInfo<PaymentAccountConfig> {
    static constexpr std::string_view name = "PaymentAccountConfig";
    static constexpr auto fields =
        std::make_tuple(field("enabled", &PaymentAccountConfig::enabled),
                        field("account_label", &PaymentAccountConfig::account_label).chars(max_line_chars),
                        field("payment_url", &PaymentAccountConfig::payment_url).chars(max_payment_link_chars),
                        field("qr_image", &PaymentAccountConfig::qr_image).chars(max_image_source_chars),
                        field("qr_image_data", &PaymentAccountConfig::qr_image_data).chars(max_image_source_chars));
};

template <>
struct RecordInfo<PaymentsConfig> {
    static constexpr std::string_view name = "PaymentsConfig";
    static constexpr auto fields = std::make_tuple(
        field("enabled", &PaymentsConfig::enabled), field("replace", &PaymentsConfig::replace),
        field("rotation_seconds", &PaymentsConfig::rotation_seconds).within(1, 300),
        field("gateway_enabled", &PaymentsConfig::gateway_enabled),
        field("gateway_base_url", &PaymentsConfig::gateway_base_url).chars(max_address_chars),
        field("board_id", &PaymentsConfig::board_id).chars(max_line_chars),
        field("campaign_id", &PaymentsConfig::campaign_id).chars(max_line_chars),
        field("track_impressions", &PaymentsConfig::track_impressions), field("zelle", &PaymentsConfig::zelle),
        field("cash_app", &PaymentsConfig::cash_app), field("venmo", &PaymentsConfig::venmo),
        field("paypal", &PaymentsConfig::paypal), field("custom", &PaymentsConfig::custom));
};

}  // namespace korvane::config
