#include "app/config_watch.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "config/load_save.h"
#include "core/file.h"
#include "core/log.h"

namespace korvane::app {

namespace {

// One call, so the size and the time are of the same moment of a file being written.
std::optional<ConfigWatcher::Look> look_at(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return ConfigWatcher::Look{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, static_cast<std::uintmax_t>(st.st_size),
                               S_ISREG(st.st_mode)};
}

}  // namespace

ConfigWatcher::ConfigWatcher(std::filesystem::path path, std::chrono::steady_clock::time_point now,
                             CopyWriter write_copy, Saver save, Loader load)
    : path_(std::move(path)),
      seen_(look_at(path_)),
      last_check_(now),
      ever_present_(seen_.has_value()),
      write_copy_(std::move(write_copy)),
      save_document_(std::move(save)),
      load_document_(std::move(load)) {}

ConfigWatcher::~ConfigWatcher() {
    wait_for_load();
    if (save_.valid()) save_.wait();
    wait_for_copy();
}

Result<void> ConfigWatcher::save_document(const config::AppConfig& document, const std::filesystem::path& path) {
    return document.save(path);
}

Result<config::LoadOutcome> ConfigWatcher::load_document(const std::filesystem::path& path) {
    return config::load_config(path, config::LastGoodCopy::leave);
}

void ConfigWatcher::start_save(config::AppConfig document) {
    if (save_.valid()) save_.wait();  // one save at a time; the caller takes each outcome first
    // The save replaces the file that a load under way reads: that load is of no use any more.
    if (load_.valid()) {
        load_.wait();
        load_ = {};
    }
    wait_for_copy();
    auto job = [save = save_document_, file = path_, doc = std::move(document)] {
        auto saved = save(doc, file);
        return std::pair{std::move(saved), look_at(file)};
    };
    try {
        save_ = std::async(std::launch::async, std::move(job));
    } catch (const std::system_error&) {
        // No thread to be had: the frame waits rather than the save going unmade.
        std::promise<std::pair<Result<void>, std::optional<Look>>> done;
        done.set_value(job());
        save_ = done.get_future();
    }
}

std::optional<Result<void>> ConfigWatcher::take_save() {
    std::pair<Result<void>, std::optional<Look>> done{Result<void>{}, std::nullopt};
    try {
        done = save_.get();
    } catch (const std::exception& e) {
        return Result<void>(fail(std::string("the save failed: ") + e.what()));
    }
    if (done.first) {
        seen_ = done.second;
        changed_.reset();
        if (seen_) ever_present_ = true;
    }
    return std::move(done.first);
}

std::optional<Result<void>> ConfigWatcher::finished_save() {
    if (!save_.valid() || save_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return take_save();
}

std::optional<Result<void>> ConfigWatcher::wait_for_save() {
    if (!save_.valid()) return std::nullopt;
    return take_save();
}

void ConfigWatcher::wait_for_copy() {
    if (!copy_.valid()) return;
    try {
        copy_.get();
    } catch (const std::exception& e) {
        log::get("korvane::app")->warn("writing the last-known-good copy failed: {}", e.what());
    }
}

void ConfigWatcher::record_written() {
    seen_ = look_at(path_);
    changed_.reset();
    if (seen_) ever_present_ = true;
}

bool ConfigWatcher::changed_since_seen() const {
    // A file being read on the worker is a change that is not applied yet.
    return load_.valid() || look_at(path_) != seen_;
}

std::optional<config::AppConfig> ConfigWatcher::unloaded_edit() const {
    if (!changed_since_seen()) return std::nullopt;
    auto text = read_file(path_, config::config_file_limit_bytes);
    if (!text || text->empty()) return std::nullopt;
    auto document = config::AppConfig::from_validated_toml(*text);
    if (!document) return std::nullopt;
    return std::move(*document);
}

void ConfigWatcher::keep_settled_copy(const std::optional<Look>& look, std::chrono::steady_clock::time_point now) {
    if (!unsettled_) return;
    // Changed since it loaded: perhaps the rest of a write that paused; that file is never kept.
    if (look != unsettled_->look) {
        unsettled_.reset();
        return;
    }
    if (now - unsettled_->loaded_at < kSettled) return;
    wait_for_copy();
    auto job = [writer = write_copy_, file = path_, bytes = std::move(unsettled_->bytes)] { writer(file, bytes); };
    unsettled_.reset();
    try {
        copy_ = std::async(std::launch::async, job);  // a copy: on failure the job runs here
    } catch (const std::system_error&) {
        job();  // no thread to be had: the frame waits rather than the copy going unwritten
    }
}

std::optional<config::AppConfig> ConfigWatcher::poll(std::chrono::steady_clock::time_point now) {
    if (load_.valid()) {
        if (load_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
        return take_load(now);
    }
    if (saving() || now - last_check_ < kInterval) return std::nullopt;
    last_check_ = now;
    auto logger = log::get("korvane::app");

    const auto look = look_at(path_);
    if (!look) {
        changed_.reset();
        unsettled_.reset();
        // The running document stays; said once per disappearance, not every check.
        if (!reported_missing_) {
            if (ever_present_) {
                logger->warn("config file {} cannot be read; keeping the running configuration", path_.string());
            } else {
                logger->info("config file {} does not exist; running on the defaults", path_.string());
            }
            reported_missing_ = true;
        }
        return std::nullopt;
    }
    reported_missing_ = false;
    ever_present_ = true;
    keep_settled_copy(look, now);
    if (seen_ == look) {
        changed_.reset();
        return std::nullopt;
    }
    // A writer may be between its truncation and its last write: wait until the change holds.
    if (changed_ != look) {
        changed_ = look;
        return std::nullopt;
    }
    changed_.reset();
    seen_ = look;

    if (look->regular && look->size == 0) {
        logger->warn("config file {} is empty, taken as not yet written; keeping the running configuration",
                     path_.string());
        return std::nullopt;
    }
    // A load may fall back to the copy: the worker waits for the copy being written first.
    auto job = [load = load_document_, file = path_, copy = std::move(copy_)]() mutable {
        if (copy.valid()) {
            try {
                copy.get();
            } catch (const std::exception& e) {
                log::get("korvane::app")->warn("writing the last-known-good copy failed: {}", e.what());
            }
        }
        return load(file);
    };
    loading_look_ = *look;
    try {
        load_ = std::async(std::launch::async, std::move(job));
    } catch (const std::system_error&) {
        // No thread to be had: the frame waits rather than the edit going unloaded.
        std::promise<Result<config::LoadOutcome>> done;
        done.set_value(job());
        load_ = done.get_future();
    }
    if (load_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return take_load(now);
}

std::optional<config::AppConfig> ConfigWatcher::take_load(std::chrono::steady_clock::time_point now) {
    auto logger = log::get("korvane::app");
    Result<config::LoadOutcome> loaded = fail("");
    try {
        loaded = load_.get();
    } catch (const std::exception& e) {
        loaded = fail(std::string("the load failed: ") + e.what());
    }
    load_ = {};
    // Written again while it was read (the board's own save, or the rest of an edit): that
    // version is loaded by the checks that follow.
    if (look_at(path_) != loading_look_) {
        if (seen_ == loading_look_) seen_.reset();
        return std::nullopt;
    }
    if (!loaded) {
        logger->warn("config hot-reload failed: {}", loaded.error());
        return std::nullopt;
    }
    if (loaded->file_missing) {
        // Gone between the look and the load: not a reason to fall back to defaults.
        logger->warn("config file {} vanished; keeping the running configuration", path_.string());
        reported_missing_ = true;
        seen_.reset();
        return std::nullopt;
    }
    logger->info("config reloaded: {}", path_.string());
    if (!loaded->used_last_good && write_copy_)
        unsettled_ = UnsettledCopy{std::move(loaded->loaded_bytes), loading_look_, now};
    return std::move(loaded->config);
}

}  // namespace korvane::app
