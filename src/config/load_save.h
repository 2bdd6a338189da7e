#pragma once

// The configuration file on disk: load with the last-known-good fallback, save through a
// temporary file.

#include <filesystem>
#include <string_view>

#include "config/app_config.h"
#include "core/file.h"
#include "core/result.h"

namespace korvane::config {

// The file name of `config_path` followed by ".last-good", in the same folder ("config.toml"
// stands in for a missing or non-UTF-8 file name).
std::filesystem::path last_good_config_path(const std::filesystem::path& config_path);

// What a load found, so a hot reload can keep its running document when the file is gone.
struct LoadOutcome {
    AppConfig config;
    bool file_missing = false;    // no file: `config` holds the defaults
    bool used_last_good = false;  // the file did not read or validate; `config` is the copy's
};

// AppConfig::load_or_default with the outcome spelled out.
Result<LoadOutcome> load_config(const std::filesystem::path& path);

// AppConfig::save with the system calls of the target's replacement injectable.
Result<void> save_config(const AppConfig& config, const std::filesystem::path& path, const FileOps& ops);

}  // namespace korvane::config
