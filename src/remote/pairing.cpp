/*
 * Asks the service to pair the board and checks the answer before the owner sees it. The caller
 * first passes its configuration through pairing_config, which start_pairing does not do itself;
 * the exchange then runs on a worker and its result arrives on the returned receiver.
 */
#include "remote/pairing.h"

#include "remote/protocol.h"

namespace korvane::remote {

config::AppConfig pairing_config(config::AppConfig working, const std::optional<std::string>& credential_source) {
    auto& rm = working.remote_management;
    // Both addresses are reduced by base_address before they are compared. An unknown source
    // counts as a different service, so the id and token are cleared.
    if (credential_source && base_address(rm.service_url) == base_address(*credential_source)) return working;
    rm.board_id.clear();
    rm.board_token.clear();
    return working;
}

Result<PairingResult> run_json_post(const OwnerRequest& request, const platform::HttpOptions& http) {
    auto response = send_owner_request(request, http);
    if (!response) return fail(quoted_text("pairing request failed: " + response.error()));
    auto answer = read_pairing_result(response->body);
    if (!answer) return fail(quoted_text("invalid pairing response: " + answer.error()));
    // The owner would otherwise be shown a code for a board that can never poll.
    if (!usable_credential(answer->board_token)) return fail("pairing returned an invalid token");
    // Only shown to the owner.
    answer->pairing_code = quoted_text(answer->pairing_code);
    answer->expires_at = quoted_text(answer->expires_at);
    return answer;
}

void spawn_json_post(OwnerRequest request, platform::HttpOptions http, OneshotSender<Result<PairingResult>> tx) {
    spawn_worker("pairing", [request = std::move(request), http = std::move(http), tx = std::move(tx)]() mutable {
        tx.send(run_json_post(request, http));
        return_answer_memory();
    });
}

OneshotReceiver<Result<PairingResult>> start_pairing(const config::AppConfig& config, platform::HttpOptions http) {
    auto [tx, rx] = oneshot_channel<Result<PairingResult>>();
    // The request is built here, on the calling thread, so the configuration need not outlive this
    // call.
    spawn_json_post(pairing_request(config), std::move(http), std::move(tx));
    return rx;
}

OneshotReceiver<Result<PairingResult>> start_pairing(const config::AppConfig& config) {
    return start_pairing(config, platform::HttpOptions{});
}

}  // namespace korvane::remote
