#pragma once

// The remote-management state that the board keeps for its whole life: the poll in flight, the
// command results and the refusal waiting to be reported, and the poll schedule.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "core/channel.h"
#include "core/result.h"
#include "platform/http.h"
#include "remote/protocol.h"
#include "remote/received_config.h"

namespace korvane::remote {

// What one successful poll hands to the shell: a checked configuration to apply and the commands
// to carry out afterwards (always none in the first generation).
struct RemoteSync {
    std::optional<ReceivedConfig> config;
    std::vector<RemoteCommand> commands;
    bool operator==(const RemoteSync&) const = default;
};

struct RemotePollError {
    std::string message;
    // Present only when the second generation received a configuration and refused it.
    std::optional<std::uint64_t> rejected_revision;
    // A configuration was received and refused, in either generation.
    bool refused = false;
    bool operator==(const RemotePollError&) const = default;
};

using PollOutcome = std::expected<RemoteSync, RemotePollError>;

struct PendingRejection {
    std::uint64_t revision = 0;
    std::string reason;
    bool operator==(const PendingRejection&) const = default;
};

// The last poll that failed, with its cause and the wall-clock time its outcome came in.
struct PollFailure {
    std::string cause;
    std::chrono::system_clock::time_point at;
    bool operator==(const PollFailure&) const = default;
};

// Polls are never closer together than this, whatever `poll_seconds` says.
inline constexpr std::chrono::seconds kMinPollInterval{15};

struct RemoteManager {
    using Clock = std::chrono::steady_clock;

    std::optional<OneshotReceiver<PollOutcome>> sync_rx;
    std::vector<std::string> in_flight_ids;
    std::vector<CommandResult> pending_results;
    std::optional<PendingRejection> pending_rejection;
    std::optional<Clock::time_point> last_poll;
    // Kept until a poll succeeds, for the Remote page.
    std::optional<PollFailure> last_failure;
    // The last configuration refused, by the board's checks or its save, with the reason; kept
    // until a configuration is applied, for the Remote page.
    std::optional<PollFailure> last_refusal;
    // The transport of every poll; tests give it their fake's certificate.
    platform::HttpOptions http;

    // Collects the answer of the poll in flight, or starts one when it is due; never waits.
    // Nothing, the error text of a failed poll, or a sync to apply.
    std::optional<Result<RemoteSync>> tick(
        const config::AppConfig& config, Clock::time_point now = Clock::now(),
        std::chrono::system_clock::time_point wall_now = std::chrono::system_clock::now());

    // Records a command's outcome; the next due tick polls at once to report it.
    void complete_command(std::string id, bool success, std::string_view result);
};

// The poll workers of the two generations: each sends one outcome and ends.
void spawn_config_get(OwnerRequest request, platform::HttpOptions http, OneshotSender<PollOutcome> tx);
void spawn_v2_sync(OwnerRequest request, platform::HttpOptions http, OneshotSender<PollOutcome> tx);

// One blocking exchange of each worker, for the workers and their tests.
PollOutcome run_config_get(const OwnerRequest& request, const platform::HttpOptions& http);
PollOutcome run_v2_sync(const OwnerRequest& request, const platform::HttpOptions& http);

}  // namespace korvane::remote
