#include "app/config_watch.h"

#include <system_error>

#include "config/load_save.h"
#include "core/log.h"

namespace korvane::app {

namespace {

std::optional<std::filesystem::file_time_type> modification_time(const std::filesystem::path& path) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return time;
}

}  // namespace

ConfigWatcher::ConfigWatcher(std::filesystem::path path, std::chrono::steady_clock::time_point now)
    : path_(std::move(path)), mtime_(modification_time(path_)), last_check_(now) {}

void ConfigWatcher::record_written() {
    mtime_ = modification_time(path_);
}

std::optional<config::AppConfig> ConfigWatcher::poll(std::chrono::steady_clock::time_point now) {
    if (now - last_check_ < kInterval) return std::nullopt;
    last_check_ = now;

    const auto time = modification_time(path_);
    if (!time) {
        // The running document stays; said once per disappearance, not every check.
        if (!reported_missing_) {
            log::get("korvane::app")
                ->warn("config file {} cannot be read; keeping the running configuration", path_.string());
            reported_missing_ = true;
        }
        return std::nullopt;
    }
    reported_missing_ = false;
    if (mtime_ == time) return std::nullopt;
    mtime_ = time;

    auto loaded = config::load_config(path_);
    if (!loaded) {
        log::get("korvane::app")->warn("config hot-reload failed: {}", loaded.error());
        return std::nullopt;
    }
    if (loaded->file_missing) {
        // Gone between the look at its time and the load: not a reason to fall back to defaults.
        log::get("korvane::app")->warn("config file {} vanished; keeping the running configuration", path_.string());
        reported_missing_ = true;
        mtime_.reset();
        return std::nullopt;
    }
    log::get("korvane::app")->info("config reloaded: {}", path_.string());
    return std::move(loaded->config);
}

}  // namespace korvane::app
