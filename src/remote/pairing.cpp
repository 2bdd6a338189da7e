#include "remote/pairing.h"

#include "remote/protocol.h"

namespace korvane::remote {

Result<PairingResult> run_json_post(const OwnerRequest& request, const platform::HttpOptions& http) {
    auto response = send_owner_request(request, http);
    if (!response) return fail("pairing request failed: " + response.error());
    auto answer = read_pairing_result(response->body);
    if (!answer) return fail("invalid pairing response: " + answer.error());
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
