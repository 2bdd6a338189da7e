#include "app/config_watch.h"

#include <sys/stat.h>

#include <utility>

#include "config/document_forms.h"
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
      read_edit_([](const std::filesystem::path& file) { return read_file(file, config::config_file_limit_bytes); }),
      load_document_(std::move(load)) {
    watched_ = seen_;
    latest_now_ = now;
}

ConfigWatcher::~ConfigWatcher() {
    start_queued_save(true);
    wait_for_load();
    if (save_) save_->wait();
    wait_for_copy();
}

Result<void> ConfigWatcher::save_document(const config::AppConfig& document, const std::filesystem::path& path) {
    return document.save(path);
}

Result<config::LoadOutcome> ConfigWatcher::load_document(const std::filesystem::path& path) {
    return config::load_config(path, config::LastGoodCopy::leave);
}

void ConfigWatcher::start_save(config::AppConfig document, bool counts_as_seen) {
    start_job_save(std::move(document), counts_as_seen, nullptr, std::nullopt, false);
}

void ConfigWatcher::start_board_save(config::AppConfig document) {
    start_board_job(WaitingSave{std::move(document), nullptr});
}

void ConfigWatcher::start_save_over_unloaded_edit(config::AppConfig document,
                                                  std::function<void(config::AppConfig&)> amend) {
    start_board_job(WaitingSave{std::move(document), std::move(amend)});
}

bool ConfigWatcher::settled(const std::optional<Look>& look, std::chrono::steady_clock::time_point now) {
    if (look != watched_) {
        watched_ = look;
        // A change first seen now happened when the file says, by the wall clock, or just now
        // when that time is ahead of the clock.
        auto changed_at = now;
        if (look) {
            const auto modified =
                std::chrono::system_clock::time_point{std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds{look->mtime_seconds} + std::chrono::nanoseconds{look->mtime_nanoseconds})};
            const auto age = wall_now_() - modified;
            if (age >= kSettled)
                changed_at = now - kSettled;
            else if (age > std::chrono::system_clock::duration::zero())
                changed_at = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
        }
        watched_changed_at_ = changed_at;
    }
    return !watched_changed_at_ || now - *watched_changed_at_ >= kSettled;
}

void ConfigWatcher::start_board_job(WaitingSave save) {
    if (save_) save_->wait();  // one save at a time; the caller takes each outcome first
    waiting_save_.reset();
    if (!settled(look_at(path_), latest_now_)) {
        log::get("korvane::app")
            ->info("config file {} changed within the last {} s; the board's save waits for it to hold still",
                   path_.string(), kSettled.count());
        save.waited = true;
        waiting_save_ = std::move(save);
        return;
    }
    waiting_save_ = std::move(save);
    start_waiting_save_if_settled(latest_now_);
}

void ConfigWatcher::start_waiting_save_if_settled(std::chrono::steady_clock::time_point now) {
    latest_now_ = now;
    if (!waiting_save_ || save_ || queued_save_) return;
    const auto look = look_at(path_);
    if (!settled(look, now)) return;
    WaitingSave save = *waiting_save_;
    started_board_save_ = std::move(waiting_save_);
    waiting_save_.reset();
    if (save.waited)
        log::get("korvane::app")->info("config file {} held still; the board's save goes on", path_.string());
    if (!save.amend) {
        start_job_save(std::move(save.document), true, nullptr, look, false);
        return;
    }
    save.amend(save.document);
    // After a wait the file is what the owner's editor left: the document given is older than it.
    const bool over_edit = save.waited || changed_since_seen();
    start_job_save(std::move(save.document), true, over_edit ? std::move(save.amend) : nullptr, look, true);
}

void ConfigWatcher::start_job_save(config::AppConfig document, bool counts_as_seen,
                                   std::function<void(config::AppConfig&)> amend_an_edit,
                                   std::optional<Look> settled_look, bool copy_saved) {
    start_queued_save(true);
    if (save_) save_->wait();  // one save at a time; the caller takes each outcome first
    if (load_) {
        queued_save_ =
            QueuedSave{std::move(document), counts_as_seen, std::move(amend_an_edit), settled_look, copy_saved};
        return;
    }
    wait_for_copy();
    save_counts_as_seen_ = counts_as_seen;
    save_ =
        spawn_job("the save", "korvane::app",
                  [save = save_document_, read = read_edit_, amend = std::move(amend_an_edit), file = path_,
                   doc = std::move(document), settled_look, copy = copy_saved ? write_copy_ : CopyWriter{}]() mutable {
                      // Changed since it was seen holding still: neither a document nor the
                      // copy is taken from it; the save waits again.
                      if (settled_look && look_at(file) != *settled_look)
                          return SaveDone{Result<void>{}, std::nullopt, false, true};
                      bool kept_edit = false;
                      if (amend) {
                          auto text = read(file);
                          if (text && !text->empty()) {
                              if (auto edit = config::AppConfig::from_validated_toml(*text)) {
                                  amend(*edit);
                                  doc = std::move(*edit);
                                  kept_edit = true;
                              }
                          }
                      }
                      auto saved = save(doc, file);
                      // The copy then carries what was saved, not the file before it: run in
                      // place of a file that breaks later, it must not bring back what this
                      // save replaced (a revoked credential).
                      if (saved && copy) {
                          if (auto bytes = read_file(file, config::config_file_limit_bytes);
                              bytes && config::AppConfig::from_validated_toml(*bytes))
                              copy(file, *bytes);
                      }
                      return SaveDone{std::move(saved), look_at(file), kept_edit, false};
                  });
}

void ConfigWatcher::start_queued_save(bool wait) {
    if (!queued_save_) return;
    if (load_) {
        if (wait) load_->wait();
        if (load_->try_recv().status == RecvStatus::empty) return;
        load_.reset();
    }
    QueuedSave queued = std::move(*queued_save_);
    queued_save_.reset();
    start_job_save(std::move(queued.document), queued.counts_as_seen, std::move(queued.amend_an_edit),
                   queued.settled_look, queued.copy_saved);
}

std::optional<Result<void>> ConfigWatcher::take_save(bool wait) {
    start_queued_save(wait);
    if (!save_) return std::nullopt;
    if (wait) save_->wait();
    auto done = save_->try_recv();
    if (done.status == RecvStatus::empty) return std::nullopt;
    save_.reset();
    auto board_save = std::exchange(started_board_save_, std::nullopt);
    if (done.status != RecvStatus::ready) return Result<void>(fail("the save ended without an outcome"));
    if (!*done.value) return Result<void>(std::unexpected(std::move(done.value->error())));
    auto& [saved, look, kept_edit, changed_as_it_began] = **done.value;
    if (changed_as_it_began && board_save) {
        log::get("korvane::app")
            ->info("config file {} changed as the board's save began; the save waits for it to hold still",
                   path_.string());
        board_save->waited = true;
        waiting_save_ = std::move(board_save);
        return std::nullopt;
    }
    last_save_kept_edit_ = kept_edit;
    if (saved && save_counts_as_seen_ && !kept_edit) {
        seen_ = look;
        changed_.reset();
        if (seen_) ever_present_ = true;
        // The board's own write is whole: nothing of it is waited for.
        watched_ = look;
        watched_changed_at_.reset();
    }
    return std::move(saved);
}

std::optional<Result<void>> ConfigWatcher::finished_save() {
    return take_save(false);
}

std::optional<Result<void>> ConfigWatcher::wait_for_save() {
    return take_save(true);
}

void ConfigWatcher::wait_for_copy() {
    if (!copy_) return;
    copy_->wait();
    copy_.reset();  // a failed copy was logged by its worker
}

void ConfigWatcher::keep_saved_copy(config::AppConfig document) {
    if (!write_copy_) return;
    wait_for_copy();
    unsettled_.reset();  // a file loaded before the save is no copy any more
    copy_ = spawn_job("writing the last-known-good copy", "korvane::app",
                      [writer = write_copy_, file = path_, doc = std::move(document)] {
                          // Changed since the save (an edit): the checks load that, and it is not the owner's save.
                          auto bytes = read_file(file, config::config_file_limit_bytes);
                          if (bytes && *bytes == config::document_to_toml(doc, config::TomlLayout::file))
                              writer(file, *bytes);
                      });
}

void ConfigWatcher::record_written() {
    seen_ = look_at(path_);
    changed_.reset();
    if (seen_) ever_present_ = true;
    watched_ = seen_;
    watched_changed_at_.reset();
}

bool ConfigWatcher::changed_since_seen() const {
    // A file being read on the worker is a change that is not applied yet.
    return load_.has_value() || look_at(path_) != seen_;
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
    copy_ =
        spawn_job("writing the last-known-good copy", "korvane::app",
                  [writer = write_copy_, file = path_, bytes = std::move(unsettled_->bytes)] { writer(file, bytes); });
    unsettled_.reset();
}

std::optional<config::AppConfig> ConfigWatcher::poll(std::chrono::steady_clock::time_point now) {
    latest_now_ = now;
    if (queued_save_) {
        start_queued_save(false);
        return std::nullopt;
    }
    if (load_) return take_load(now);
    if (save_ || now - last_check_ < kInterval) return std::nullopt;
    last_check_ = now;
    auto logger = log::get("korvane::app");

    const auto look = look_at(path_);
    if (waiting_save_) {
        start_waiting_save_if_settled(now);
        if (save_) return std::nullopt;
    } else {
        (void)settled(look, now);  // the watch goes on, so a later save knows when the file changed
    }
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
    loading_look_ = *look;
    load_ =
        spawn_job("the load", "korvane::app", [load = load_document_, file = path_, copy = std::move(copy_)]() mutable {
            if (copy) copy->wait();  // a failed copy was logged by its worker
            return load(file);
        });
    copy_.reset();
    return take_load(now);
}

std::optional<config::AppConfig> ConfigWatcher::take_load(std::chrono::steady_clock::time_point now) {
    auto logger = log::get("korvane::app");
    auto done = load_->try_recv();
    if (done.status == RecvStatus::empty) return std::nullopt;
    load_.reset();
    Result<config::LoadOutcome> loaded =
        done.status == RecvStatus::ready ? std::move(*done.value) : fail("the load ended without an outcome");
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
    last_load_used_copy_ = loaded->used_last_good;
    if (!loaded->used_last_good && write_copy_)
        unsettled_ = UnsettledCopy{std::move(loaded->loaded_bytes), loading_look_, now};
    return std::move(loaded->config);
}

}  // namespace korvane::app
