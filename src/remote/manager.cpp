/*
 * Polls the service for configuration and commands, one request at a time, and keeps what must be
 * reported back until a poll succeeds. Each tick either collects the answer of the running poll
 * or, when the interval has passed, starts a worker that performs one exchange and sends its
 * outcome over a one-shot channel. Command results stay in pending_results until a poll that began
 * after they were recorded succeeds, so a failed poll loses none of them. The manager's fields are
 * touched by tick and complete_command alone, not by the workers, which own copies of their
 * request.
 */
#include "remote/manager.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "core/log.h"

#include "config/document_forms.h"
#include "core/unicode.h"

namespace korvane::remote {

namespace {

bool may_poll(const config::RemoteManagementConfig& rm) {
    return rm.enabled && !is_blank(rm.board_id) && !is_blank(rm.board_token);
}

// The minimum wins over a smaller setting: 5 becomes 15, while 60 stays 60.
std::chrono::seconds poll_interval(std::uint64_t poll_seconds) {
    const auto min = static_cast<std::uint64_t>(kMinPollInterval.count());
    // A huge setting saturates rather than overflowing the duration.
    const std::uint64_t capped = std::min<std::uint64_t>(std::max(poll_seconds, min), 1ull << 40);
    return std::chrono::seconds(static_cast<std::int64_t>(capped));
}

// Every failure of a poll is told with a bounded text: it may quote the answer.
std::unexpected<RemotePollError> poll_error(std::string_view message,
                                            std::optional<std::uint64_t> rejected_revision = std::nullopt,
                                            bool refused = false) {
    return std::unexpected(RemotePollError{quoted_text(message), rejected_revision, refused});
}

}  // namespace

PollOutcome run_config_get(const OwnerRequest& request, const platform::HttpOptions& http) {
    auto response = send_owner_request(request, http);
    if (!response) return poll_error("remote configuration request failed: " + response.error());
    // No content counts as a successful poll with nothing to apply, so tick clears the last
    // failure for it.
    if (response->status == 204) return RemoteSync{};
    auto answer = read_remote_config_response(response->body);
    if (!answer) return poll_error("invalid remote response: " + answer.error());
    // The first generation reports no refusal to the service: the next poll asks from the same
    // revision. The board's Remote page shows it all the same.
    auto decoded = decode_remote_config(answer->revision, answer->config);
    // Without a revision tick records no pending rejection, but the refused flag still fills
    // last_refusal.
    if (!decoded) return poll_error(decoded.error(), std::nullopt, true);
    return RemoteSync{std::move(*decoded), {}};
}

PollOutcome run_v2_sync(const OwnerRequest& request, const platform::HttpOptions& http) {
    auto response = send_owner_request(request, http);
    if (!response) return poll_error("remote sync failed: " + response.error());
    auto answer = read_sync_response(response->body);
    if (!answer) return poll_error("invalid remote sync response: " + answer.error());
    if (answer->commands_left > 0)
        log::get("korvane::remote")
            ->warn(
                "remote sync answer carries {} commands: the first {} are carried out, the others wait for a "
                "later answer",
                answer->commands.size() + answer->commands_left, answer->commands.size());
    // An answer without a configuration is complete in itself, and its commands are still handed
    // on.
    if (!answer->config) return RemoteSync{std::nullopt, std::move(answer->commands)};
    auto decoded = decode_remote_config(answer->config->revision, answer->config->value);
    // A refused configuration takes the answer's commands with it.
    if (!decoded) return poll_error(decoded.error(), answer->config->revision, true);
    return RemoteSync{std::move(*decoded), std::move(answer->commands)};
}

void spawn_config_get(OwnerRequest request, platform::HttpOptions http, OneshotSender<PollOutcome> tx) {
    spawn_worker("remote-config-get",
                 [request = std::move(request), http = std::move(http), tx = std::move(tx)]() mutable {
                     tx.send(run_config_get(request, http));
                     return_answer_memory();
                 });
}

void spawn_v2_sync(OwnerRequest request, platform::HttpOptions http, OneshotSender<PollOutcome> tx) {
    spawn_worker("remote-sync", [request = std::move(request), http = std::move(http), tx = std::move(tx)]() mutable {
        tx.send(run_v2_sync(request, http));
        return_answer_memory();
    });
}

// One call does one thing: after collecting an answer it returns, so the following poll starts on
// a later tick at the earliest.
std::optional<Result<RemoteSync>> RemoteManager::tick(const config::AppConfig& config, Clock::time_point now,
                                                      std::chrono::system_clock::time_point wall_now) {
    if (sync_rx) {
        auto got = sync_rx->try_recv();
        if (got.status == RecvStatus::empty) return std::nullopt;
        // The answer is already held in got, so the channel can go now; every path below then
        // leaves the manager free to poll again.
        sync_rx.reset();
        if (got.status == RecvStatus::disconnected) {
            // A lost worker: nothing was acknowledged, so every result goes out again.
            in_flight_ids.clear();
        } else if (!*got.value) {
            in_flight_ids.clear();
            RemotePollError& error = got.value->error();
            // Stays through later failed polls, so a lost connection does not lose the report; a
            // newer refusal replaces it.
            if (error.rejected_revision)
                pending_rejection = PendingRejection{*error.rejected_revision, valid_utf8(error.message)};
            if (error.refused) last_refusal = PollFailure{error.message, wall_now};
            last_failure = PollFailure{error.message, wall_now};
            // The message is moved out last because the records above copy it.
            return fail(std::move(error.message));
        } else {
            RemoteSync sync = std::move(**got.value);
            // A command whose result still waits to be acknowledged was carried out already.
            // Looked up in sets: an answer may acknowledge and re-send many thousands.
            std::unordered_set<std::string_view> pending_ids;
            pending_ids.reserve(pending_results.size());
            for (const auto& r : pending_results) pending_ids.insert(r.id);
            // Must come before acknowledged results are dropped. Say A was in flight, B finished
            // during the poll, and the answer brings A and C: A is filtered out here, C is
            // returned, and only B stays pending. In the other order A would be carried out twice.
            std::erase_if(sync.commands, [&](const RemoteCommand& c) { return pending_ids.contains(c.id); });
            // The views point into the strings of pending_results, which the erase below moves and
            // destroys.
            pending_ids.clear();
            const std::unordered_set<std::string_view> acknowledged(in_flight_ids.begin(), in_flight_ids.end());
            std::erase_if(pending_results, [&](const CommandResult& r) { return acknowledged.contains(r.id); });
            in_flight_ids.clear();
            pending_rejection.reset();
            last_failure.reset();
            return sync;
        }
    }

    const auto& rm = config.remote_management;
    if (!may_poll(rm)) return std::nullopt;
    // Measured from the start of the previous poll, not its answer. With no last_poll the poll is
    // due at once.
    if (last_poll && now - *last_poll < poll_interval(rm.poll_seconds)) return std::nullopt;

    last_poll = now;
    in_flight_ids.clear();
    // A snapshot of the results waiting now. One added while the poll runs is not in it, and so
    // survives that poll's success.
    for (const auto& r : pending_results) in_flight_ids.push_back(r.id);
    auto [tx, rx] = oneshot_channel<PollOutcome>();
    if (!uses_second_generation(config)) {
        spawn_config_get(config_poll_request(config), http, std::move(tx));
    } else {
        V2SyncRequest body;
        body.applied_revision = rm.applied_revision;
        body.bootstrap_config = config::document_to_json(config);
        body.command_results = pending_results;
        // The rejection is copied, not taken, since it has to go out again if this sync fails.
        if (pending_rejection) {
            body.rejected_revision = pending_rejection->revision;
            body.rejection_reason = pending_rejection->reason;
        }
        spawn_v2_sync(sync_request(config, body), http, std::move(tx));
    }
    // Holding the receiver is what keeps a second poll from starting.
    sync_rx = std::move(rx);
    return std::nullopt;
}

void RemoteManager::complete_command(std::string id, bool success, std::string_view result) {
    // A failure text may quote a peer's answer byte for byte; the service is sent text.
    pending_results.push_back(CommandResult{std::move(id), success, valid_utf8(result)});
    // Skips the rest of the interval but not a poll in flight: its answer is collected first, and
    // a later tick sends this result.
    last_poll.reset();
}

}  // namespace korvane::remote
