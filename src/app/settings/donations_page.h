#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings/config_ui.h"
#include "config/payments.h"
#include "config/presentation_sections.h"

// The Donations page's parts that can be used and checked on their own.
namespace korvane::app {

// One payment method as the Donations page presents it.
struct PaymentEditorInfo {
    config::PaymentMethod method;
    std::string_view display_label;
    std::string_view import_name;  // the word of the import's status line
    std::string_view label_hint;
    std::string_view link_note;
};

// The editors in the order the page draws them (not the configuration's order).
extern const std::array<PaymentEditorInfo, 5> payment_editors;

// What an account editor says under its fields, recomputed every frame.
enum class PaymentStatusKind { none, imported, invalid, payload, zelle_hint };
struct PaymentStatusLine {
    PaymentStatusKind kind = PaymentStatusKind::none;
    std::string text;
    bool operator==(const PaymentStatusLine&) const = default;
};
// A link the board cannot draw as a QR code (too long, through the gateway when that is on) is
// reported as such, never as one that will open.
PaymentStatusLine payment_status_line(config::PaymentMethod method, const config::PaymentAccountConfig& account,
                                      const config::PaymentsConfig& payments = {});

// The size shown for an imported image: the data URI's length × 3 / 4096, the product saturating.
std::uint64_t imported_image_kib(std::size_t data_uri_length);

// True when the donation card and the live stream are both on and would take the same board card.
bool live_stream_shares_card(const config::PaymentsConfig& payments, const config::ExperimentalConfig& experimental);

// One method's editor, drawn into the current window; true when "Choose QR image..." was clicked
// in this frame.
bool payment_account_editor(config::PaymentAccountConfig& account, std::string_view display_label,
                            config::PaymentMethod method, std::string_view label_hint, std::string_view link_note,
                            bool is_zelle, std::optional<PathRefusal>& refusal,
                            const config::PaymentsConfig& payments = {});

}  // namespace korvane::app
