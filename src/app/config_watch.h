#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "config/app_config.h"

namespace korvane::app {

// The hot reload of the configuration file: looks at its modification time at most every 750 ms
// and loads it when the time changed (also backwards).
class ConfigWatcher {
public:
    static constexpr std::chrono::milliseconds kInterval{750};

    // Records the file's present modification time, so an unchanged file is not loaded again.
    ConfigWatcher(std::filesystem::path path, std::chrono::steady_clock::time_point now);

    // A document to apply when the check is due and the file changed and loaded (with the
    // last-known-good fallback). A file that is gone or fails to load keeps the running document;
    // both are logged.
    std::optional<config::AppConfig> poll(std::chrono::steady_clock::time_point now);

    // Takes the file's present time as seen, after the board wrote the file itself.
    void record_written();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::filesystem::file_time_type> mtime_;
    std::chrono::steady_clock::time_point last_check_;
    bool reported_missing_ = false;
};

}  // namespace korvane::app
