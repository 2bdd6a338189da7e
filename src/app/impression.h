#pragma once

#include <functional>
#include <optional>
#include <string>

#include "config/payments.h"
#include "platform/http.h"

namespace korvane::app {

struct PaymentImpressionEvent {
    std::string board_id;
    std::string campaign_id;
    std::string provider;
    std::string source = "board_panel";
    std::string app_version{config::program_version};
    bool operator==(const PaymentImpressionEvent&) const = default;
};

// The compact JSON body: the five keys in field order.
std::string impression_event_json(const PaymentImpressionEvent& event);

// The gateway's impression address: the base trimmed, without trailing slashes.
std::string impression_endpoint(std::string_view gateway_base_url);

struct ImpressionPost {
    std::string endpoint;
    PaymentImpressionEvent event;
    bool operator==(const ImpressionPost&) const = default;
};

// One frame's check. `key` remembers the last impression sent (board, campaign, provider and
// rotation slot) and is cleared while tracking is off; `available` says whether a method's picture
// is loaded. Gives the post to send when the card on screen changed.
std::optional<ImpressionPost> impression_step(std::optional<std::string>& key, const config::PaymentsConfig& payments,
                                              const std::function<bool(config::PaymentMethod)>& available,
                                              double elapsed_seconds);

// Posts the event on a detached worker (5 s for the whole request) and returns at once; the
// answer and any failure are dropped. The gateway speaks HTTPS only: other addresses are not posted.
void send_payment_impression(std::string endpoint, const PaymentImpressionEvent& event,
                             platform::HttpOptions http = {});

}  // namespace korvane::app
