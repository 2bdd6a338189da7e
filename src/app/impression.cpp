/*
 * Reports which payment card the board is showing, once for each change of card or rotation slot.
 * impression_step runs on the frame, compares the current card with a key the caller keeps between
 * frames, and returns a post only when they differ. The caller hands that post to
 * send_payment_impression, which does the network work on a worker.
 */
#include "app/impression.h"

#include <nlohmann/json.hpp>

#include "core/channel.h"
#include "core/unicode.h"

namespace korvane::app {

std::string impression_event_json(const PaymentImpressionEvent& event) {
    // The ordered variant keeps keys as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json body;
    body["board_id"] = event.board_id;
    body["campaign_id"] = event.campaign_id;
    body["provider"] = event.provider;
    body["source"] = event.source;
    body["app_version"] = event.app_version;
    // Replacing invalid UTF-8 keeps a damaged identifier from throwing on the frame.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string impression_endpoint(std::string_view gateway_base_url) {
    std::string_view base = trim(gateway_base_url);
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base) + "/api/payments/impression";
}

std::optional<ImpressionPost> impression_step(std::optional<std::string>& key, const config::PaymentsConfig& payments,
                                              const std::function<bool(config::PaymentMethod)>& available,
                                              double elapsed_seconds) {
    std::optional<std::pair<config::PaymentMethod, std::uint64_t>> shown;
    if (payments.enabled && payments.gateway_enabled && payments.track_impressions)
        shown = config::active_payment_method_with(payments, available, elapsed_seconds);
    if (!shown) {
        // Forgetting the key means that the same card is reported again once tracking resumes or a
        // method becomes available.
        key.reset();
        return std::nullopt;
    }
    const std::string_view slug = config::payment_method_slug(shown->first);
    // The slot is part of the key, so the same method moving from slot 4 to slot 5 is a new
    // impression.
    std::string next =
        payments.board_id + ":" + payments.campaign_id + ":" + std::string(slug) + ":" + std::to_string(shown->second);
    if (key == next) return std::nullopt;
    // The key is stored before anything is sent, so a failed post is not repeated on later frames.
    key = std::move(next);
    return ImpressionPost{
        impression_endpoint(payments.gateway_base_url),
        {std::string(trim(payments.board_id)), std::string(trim(payments.campaign_id)), std::string(slug)}};
}

void send_payment_impression(std::string endpoint, const PaymentImpressionEvent& event, platform::HttpOptions http) {
    if (!endpoint.starts_with("https://")) return;
    // This replaces the caller's total limit, and a connect limit of 10 s, for example, is lowered
    // to 5 s to fit within it.
    http.total_timeout = std::chrono::seconds(5);
    if (http.connect_timeout > http.total_timeout) http.connect_timeout = http.total_timeout;
    // The body is built here, on the calling thread, and the worker owns all it uses, so the event
    // may be gone before the post runs.
    spawn_worker("payment-impression",
                 [endpoint = std::move(endpoint), body = impression_event_json(event), http = std::move(http)] {
                     platform::HttpClient client(http);
                     (void)client.post_json(endpoint, body);
                 });
}

}  // namespace korvane::app
