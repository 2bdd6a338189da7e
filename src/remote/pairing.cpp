#include "remote/pairing.h"

#include "remote/protocol.h"

namespace korvane::remote {

config::AppConfig pairing_config(config::AppConfig working,
                                 const std::optional<config::RemoteManagementConfig>& saved) {
    auto& rm = working.remote_management;
    if (saved && base_address(rm.service_url) == base_address(saved->service_url)) return working;
    // An identity the window got from a pairing with this same address stays.
    if (!saved || rm.board_id == saved->board_id) rm.board_id.clear();
    if (!saved || rm.board_token == saved->board_token) rm.board_token.clear();
    return working;
}

Result<PairingResult> run_json_post(const OwnerRequest& request, const platform::HttpOptions& http) {
    auto response = send_owner_request(request, http);
    if (!response) return fail("pairing request failed: " + response.error());
    auto answer = read_pairing_result(response->body);
    if (!answer) return fail("invalid pairing response: " + answer.error());
    // The owner would otherwise be shown a code for a board that can never poll.
    if (!usable_credential(answer->board_token)) return fail("pairing returned an invalid token");
    return answer;
}

void spawn_json_post(OwnerRequest request, platform::HttpOptions http, OneshotSender<Result<PairingResult>> tx) {
    spawn_worker("pairing", [request = std::move(request), http = std::move(http), tx = std::move(tx)]() mutable {
        tx.send(run_json_post(request, http));
    });
}

OneshotReceiver<Result<PairingResult>> start_pairing(const config::AppConfig& config, platform::HttpOptions http) {
    auto [tx, rx] = oneshot_channel<Result<PairingResult>>();
    spawn_json_post(pairing_request(config), std::move(http), std::move(tx));
    return rx;
}

OneshotReceiver<Result<PairingResult>> start_pairing(const config::AppConfig& config) {
    return start_pairing(config, platform::HttpOptions{});
}

}  // namespace korvane::remote
