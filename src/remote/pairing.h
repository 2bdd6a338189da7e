#pragma once

#include <optional>
#include <string>

#include "config/app_config.h"
#include "core/channel.h"
#include "core/result.h"
#include "platform/http.h"

namespace korvane::remote {

// The owner service's answer to a pairing request: the board's identity, its bearer credential
// and the short code (with its expiry) that the owner enters in the service. Texts exactly as sent.
struct PairingResult {
    std::string board_id;
    std::string board_token;
    std::string pairing_code;
    std::string expires_at;
    bool operator==(const PairingResult&) const = default;
};

// The configuration that a pairing sends: `working` itself when it pairs with the service address
// that its board id and credential came from (`credential_source`; nothing when that is unknown);
// otherwise without them, so that a mistyped or foreign address gets neither, in the headers or in
// the document.
config::AppConfig pairing_config(config::AppConfig working, const std::optional<std::string>& credential_source);

// Sends the pairing request for `config` (a copy of the settings window's working copy) on a
// worker thread and returns at once; exactly one answer arrives on the receiver.
OneshotReceiver<Result<PairingResult>> start_pairing(const config::AppConfig& config);
// The same with the transport set-up of the request (tests: their fake's certificate).
OneshotReceiver<Result<PairingResult>> start_pairing(const config::AppConfig& config, platform::HttpOptions http);

struct OwnerRequest;
// The pairing exchange itself, blocking, and the worker that runs it and sends its one answer.
Result<PairingResult> run_json_post(const OwnerRequest& request, const platform::HttpOptions& http);
void spawn_json_post(OwnerRequest request, platform::HttpOptions http, OneshotSender<Result<PairingResult>> tx);

}  // namespace korvane::remote
