#include "remote/received_config.h"

#include "config/document_forms.h"
#include "core/unicode.h"
#include "remote/protocol.h"

namespace korvane::remote {

namespace {

// The move to the second generation uses a received credential only when it is this long.
constexpr std::size_t kMinMoveTokenBytes = 40;

bool moves_to_second_generation(const config::RemoteManagementConfig& current,
                                const config::RemoteManagementConfig& incoming) {
    return current.protocol_version == 1 && incoming.protocol_version == 2 && incoming.enabled &&
           incoming.board_token.size() >= kMinMoveTokenBytes && !is_blank(incoming.board_id) &&
           base_address(incoming.service_url) == base_address(current.service_url);
}

}  // namespace

Result<ReceivedConfig> decode_remote_config(std::uint64_t revision, const nlohmann::json& value) {
    // The document reader would take a sequence as the fields in order; a configuration is
    // sent as an object, and anything else is refused.
    if (value.is_array())
        return fail("remote configuration is invalid: invalid type: sequence, expected struct AppConfig");
    auto read = config::document_from_json(value);
    if (!read) return fail("remote configuration is invalid: " + read.error());
    read->normalize_runtime();
    const auto problems = read->validation_errors();
    if (!problems.empty()) {
        std::string text = "remote configuration rejected: ";
        for (std::size_t i = 0; i < problems.size(); ++i) {
            if (i > 0) text += "; ";
            text += problems[i];
        }
        return fail(std::move(text));
    }
    return ReceivedConfig{revision, std::move(*read)};
}

void merge_remote_identity(const config::RemoteManagementConfig& current, config::RemoteManagementConfig& incoming,
                           std::uint64_t revision) {
    if (moves_to_second_generation(current, incoming)) {
        incoming.applied_revision = 0;
        return;
    }
    incoming = current;
    incoming.applied_revision = revision;
}

}  // namespace korvane::remote
