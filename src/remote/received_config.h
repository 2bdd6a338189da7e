#pragma once

// A configuration revision sent by the owner service: checked in full on the poll worker before
// anything is applied, and kept from changing the board's own identity.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "core/result.h"

namespace korvane::remote {

struct ReceivedConfig {
    std::uint64_t revision = 0;
    config::AppConfig config;
    bool operator==(const ReceivedConfig&) const = default;
};

// Reads, normalizes and validates the received value; the error is the refusal text.
Result<ReceivedConfig> decode_remote_config(std::uint64_t revision, const nlohmann::json& value);

// Gives `incoming` the board's own section with `applied_revision` = `revision`, except for the
// one move from the first protocol generation to the second, which keeps the received identity.
void merge_remote_identity(const config::RemoteManagementConfig& current, config::RemoteManagementConfig& incoming,
                           std::uint64_t revision);

}  // namespace korvane::remote
