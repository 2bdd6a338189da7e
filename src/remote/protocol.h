#pragma once

// Everything that crosses the wire to the owner service: base address, protocol generation,
// the requests of both generations and the reading of their answers.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "core/result.h"
#include "platform/http.h"
#include "remote/pairing.h"

namespace korvane::remote {

// The application version and platform that the board reports.
std::string_view app_version();
std::string_view platform_name();

// The outcome of one remote command, reported with the next sync.
struct CommandResult {
    std::string id;
    bool success = false;
    std::string result;
    bool operator==(const CommandResult&) const = default;
};

struct RemoteCommand {
    std::string id;
    std::string command;
    bool operator==(const RemoteCommand&) const = default;
};

// The body of the second generation's sync.
struct V2SyncRequest {
    std::uint64_t applied_revision = 0;
    std::optional<nlohmann::json> bootstrap_config;  // none: written as null
    std::vector<CommandResult> command_results;
    std::optional<std::uint64_t> rejected_revision;
    std::string rejection_reason;
};

struct RemoteConfigResponse {
    nlohmann::json config;
    std::uint64_t revision = 0;
};

struct V2RemoteConfig {
    std::uint64_t revision = 0;
    nlohmann::json value;
};

// The most commands one answer may carry; those beyond are read but not carried out.
inline constexpr std::size_t kMaxCommandsPerAnswer = 1000;

struct V2SyncResponse {
    std::optional<V2RemoteConfig> config;
    std::vector<RemoteCommand> commands;  // at most kMaxCommandsPerAnswer, in order
    std::size_t commands_left = 0;        // the answer's commands beyond the cap
};

// `service_url` without surrounding white space and without any trailing "/".
std::string base_address(std::string_view service_url);
// True when the second protocol generation applies to requests built from `config`.
bool uses_second_generation(const config::AppConfig& config);
// Percent-encodes a query value: everything but the unreserved characters of RFC 3986.
std::string encode_query_value(std::string_view value);

// One request to the owner service, as built; `timeout` bounds the whole exchange.
struct OwnerRequest {
    platform::HttpMethod method = platform::HttpMethod::get;
    std::string url;
    std::vector<platform::HttpHeader> headers;
    std::string body;
    std::chrono::milliseconds timeout{0};
    bool operator==(const OwnerRequest&) const = default;
};

OwnerRequest pairing_request(const config::AppConfig& config);
OwnerRequest config_poll_request(const config::AppConfig& config);
OwnerRequest sync_request(const config::AppConfig& config, const V2SyncRequest& body);
OwnerRequest screenshot_upload_request(const config::AppConfig& config, std::string_view command_id, std::string png);
OwnerRequest credential_rotation_request(const config::AppConfig& config, std::string_view command_id);

// The JSON texts of the written messages (keys in ascending byte order).
std::string pairing_request_json(const config::AppConfig& config);
std::string sync_request_json(const V2SyncRequest& body);

// A credential the board can use as received: not blank, no control character (it goes into a
// request header as it is) and at most config::max_board_token_chars characters, as validation
// requires of a stored one.
bool usable_credential(std::string_view token);

// A command whose id goes into a request's address (a screenshot, a rotation) takes at most this
// many bytes of id; the text for a longer one, or nothing.
inline constexpr std::size_t kMaxCommandIdBytes = 1024;
std::optional<std::string> command_id_refusal(std::string_view id);

// The most characters of a text from an answer that the board repeats anywhere.
inline constexpr std::size_t kMaxQuotedChars = 300;

// A text that came from the owner service, or quotes what it sent, as it may go into a log line,
// a reported reason or the window: valid UTF-8 and at most kMaxQuotedChars characters, the rest
// given as "…". Every outcome of a request to the service passes here on its way off the worker.
std::string quoted_text(std::string_view text);

// Readers of the answers. Errors read "Failed to read JSON: " and what was wrong.
Result<PairingResult> read_pairing_result(std::string_view body);
Result<RemoteConfigResponse> read_remote_config_response(std::string_view body);
Result<V2SyncResponse> read_sync_response(std::string_view body);
Result<std::string> read_screenshot_upload_response(std::string_view body);    // the screenshot's id
Result<std::string> read_credential_rotation_response(std::string_view body);  // the new credential

// The memory that the answers in flight take together, while they arrive and while they are
// read: one answer of the largest kind fits (64 MiB of body, the reader's 128 MiB of tree).
inline constexpr std::size_t kAnswersMemoryBudget = 192u * 1024 * 1024;
std::shared_ptr<platform::ByteBudget> answers_budget();

// Gives the memory that a worker's answer took back to the system, once it is gone: the allocator
// would keep it for the next large answer, which may never come.
void return_answer_memory();

// Sends a request; a transport failure or a status of 400 and above is the error. `http` gives the
// transport set-up (a test's CA bundle, shorter limits); the request's own time-out applies when
// it is the shorter one.
Result<platform::HttpResponse> send_owner_request(const OwnerRequest& request, const platform::HttpOptions& http);

}  // namespace korvane::remote
