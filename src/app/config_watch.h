#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "config/app_config.h"
#include "config/load_save.h"
#include "core/channel.h"
#include "core/result.h"

namespace korvane::app {

// The hot reload of the configuration file: looks at its size and modification time at most
// every 750 ms and loads it once a change (also backwards) has held still for one further look,
// so a file that is still being written is not read half-way. An editor that pauses mid-write
// for longer still gets its first lines loaded: such a file becomes the last-known-good copy only
// once it has stayed unchanged for 10 s, so it never takes the place of a good copy.
class ConfigWatcher {
public:
    static constexpr std::chrono::milliseconds kInterval{750};
    static constexpr std::chrono::seconds kSettled{10};

    // Writes a file that loaded as its last-known-good copy.
    using CopyWriter = std::function<void(const std::filesystem::path& config_path, const std::string& bytes)>;
    // Saves a document as the file.
    using Saver = std::function<Result<void>(const config::AppConfig& document, const std::filesystem::path& path)>;
    // Reads, parses and validates the file, falling back to the last-known-good copy.
    using Loader = std::function<Result<config::LoadOutcome>(const std::filesystem::path& path)>;

    // Records the file as it is now, so an unchanged file is not loaded again.
    ConfigWatcher(std::filesystem::path path, std::chrono::steady_clock::time_point now,
                  CopyWriter write_copy = config::keep_last_good_copy, Saver save = save_document,
                  Loader load = load_document);
    ConfigWatcher(const ConfigWatcher&) = delete;
    ConfigWatcher& operator=(const ConfigWatcher&) = delete;
    ~ConfigWatcher();

    // A document to apply when the check is due and the file changed and loaded (with the
    // last-known-good fallback). A file that is gone, empty or fails to load keeps the running
    // document; each is logged once. The file is read and parsed on a worker, as a large one can
    // take a good part of a second: the check that finds the change starts it, and the first poll
    // after it is done gives its document.
    std::optional<config::AppConfig> poll(std::chrono::steady_clock::time_point now);
    bool loading() const { return load_.has_value(); }
    // Waits for a load under way; the next poll gives its outcome.
    void wait_for_load() const {
        if (load_) load_->wait();
    }

    // Tests only: how the next saves are written (one may wait until the test lets it go on).
    void set_saver(Saver save) { save_document_ = std::move(save); }
    // Tests only: how the next changes of the file are read (one may wait likewise).
    void set_loader(Loader load) { load_document_ = std::move(load); }

    // Takes the file as it is now as seen, after the board wrote the file itself.
    void record_written();

    // A save of the board's own on a worker, for the saves that come while the frames go on: its
    // flushes to disk can take longer than a frame. The checks wait until it is taken.
    // A save that keeps an edit of the file that was never loaded does not count as seen, so the
    // checks load that edit.
    void start_save(config::AppConfig document, bool counts_as_seen = true);
    // A save the board makes on its own (a received configuration): a file changed within the
    // last kSettled may be an editor's pause, so the save waits until the file has held still
    // that long, and says so in the log. Until then `saving()` holds.
    void start_board_save(config::AppConfig document);
    // A save of the board's own (a rotated credential) that waits as start_board_save does, and
    // whose text then becomes the last-known-good copy as well: of `document` changed by `amend`,
    // unless the file holds a change not loaded yet that
    // is a document of its own (not an emptied file, which is a save under way, nor one that does
    // not read): that edit, read and parsed on the worker, is changed and saved in its place, and
    // the checks then load it.
    void start_save_over_unloaded_edit(config::AppConfig document, std::function<void(config::AppConfig&)> amend);
    // Whether the save last taken kept such an edit.
    bool last_save_kept_edit() const { return last_save_kept_edit_; }
    // Tests only: how the save over an unloaded edit reads the file (one may wait until the test
    // lets it go on).
    using EditReader = std::function<Result<std::string>(const std::filesystem::path& path)>;
    void set_edit_reader(EditReader read) { read_edit_ = std::move(read); }
    // A save under way, one that waits for the read of the file under way, or a board's save
    // that waits for the file to hold still.
    bool saving() const { return save_.has_value() || queued_save_.has_value() || waiting_save_.has_value(); }
    // A board's save that waits goes on once the file has held still; the checks call it, and the
    // shell while they pause.
    void start_waiting_save_if_settled(std::chrono::steady_clock::time_point now);
    // Whether a board's save waits for the file to hold still.
    bool save_waits_for_settle() const { return waiting_save_.has_value(); }
    // Whether the document that the last poll gave is the last-known-good copy's.
    bool last_load_used_copy() const { return last_load_used_copy_; }
    // Tests only: the wall clock against which a file's modification time is aged.
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    void set_wall_clock(WallClock clock) { wall_now_ = std::move(clock); }
    // Waits for the save under way; its outcome is then taken at once.
    void wait_until_saved() {
        start_queued_save(true);
        if (save_) save_->wait();
    }
    // The save's outcome once it is done (at once or waited for); the file as the save left it
    // counts as seen, so an edit after it is still loaded.
    std::optional<Result<void>> finished_save();
    std::optional<Result<void>> wait_for_save();

    // After a save of the owner's: the file, once it still holds `document` as that save wrote it,
    // becomes the last-known-good copy too, on a worker.
    void keep_saved_copy(config::AppConfig document);

    // The copy of the file last loaded is written on a worker, as the flush to disk can hold a
    // frame for a good part of a second; this waits for it. A load waits for it too, as it may
    // fall back to the copy.
    void wait_for_copy();

    // Whether the file differs from the one last seen, or is being read: a change not applied yet.
    bool changed_since_seen() const;

    const std::filesystem::path& path() const { return path_; }

    // What a look at the file sees; equal looks are the same file.
    struct Look {
        std::int64_t mtime_seconds = 0;
        std::int64_t mtime_nanoseconds = 0;
        std::uintmax_t size = 0;
        bool regular = false;
        bool operator==(const Look&) const = default;
    };

private:
    static Result<void> save_document(const config::AppConfig& document, const std::filesystem::path& path);
    static Result<config::LoadOutcome> load_document(const std::filesystem::path& path);
    std::optional<config::AppConfig> take_load(std::chrono::steady_clock::time_point now);
    std::optional<Result<void>> take_save(bool wait);

    std::filesystem::path path_;
    std::optional<Look> seen_;     // the file as last loaded or recorded
    std::optional<Look> changed_;  // a change seen by the last check, loaded if the next one sees it again
    std::chrono::steady_clock::time_point last_check_;
    bool ever_present_ = false;  // without a file at all the board runs on its defaults
    bool reported_missing_ = false;
    CopyWriter write_copy_;
    std::optional<OneshotReceiver<Result<void>>> copy_;  // the copy being written
    // The bytes of the file last loaded, kept as the copy once the file has stayed as it was.
    struct UnsettledCopy {
        std::string bytes;
        Look look;
        std::chrono::steady_clock::time_point loaded_at;
    };
    std::optional<UnsettledCopy> unsettled_;
    void keep_settled_copy(const std::optional<Look>& look, std::chrono::steady_clock::time_point now);
    Saver save_document_;
    // The save under way, with the file as it left it.
    struct SaveDone {
        Result<void> saved;
        std::optional<Look> look;
        bool kept_edit = false;
        bool changed_as_it_began = false;  // nothing saved: the file changed since it was seen settled
    };
    std::optional<OneshotReceiver<Result<SaveDone>>> save_;
    bool save_counts_as_seen_ = true;
    bool last_save_kept_edit_ = false;
    EditReader read_edit_;
    void start_job_save(config::AppConfig document, bool counts_as_seen,
                        std::function<void(config::AppConfig&)> amend_an_edit, std::optional<Look> settled_look,
                        bool copy_saved);
    // A board's save waiting for the file to hold still: `amend`, when set, is a save over an
    // unloaded edit.
    struct WaitingSave {
        config::AppConfig document;
        std::function<void(config::AppConfig&)> amend;
        bool waited = false;
    };
    std::optional<WaitingSave> waiting_save_;
    std::optional<WaitingSave> started_board_save_;  // as it was asked for, should it wait again
    void start_board_job(WaitingSave save);
    // The file as the checks last saw it, and when it was seen to change (none: not since the
    // board wrote it or the watcher started).
    std::optional<Look> watched_;
    std::optional<std::chrono::steady_clock::time_point> watched_changed_at_;
    std::chrono::steady_clock::time_point latest_now_;
    WallClock wall_now_ = [] { return std::chrono::system_clock::now(); };
    bool settled(const std::optional<Look>& look, std::chrono::steady_clock::time_point now);
    bool last_load_used_copy_ = false;
    // A save asked for while the file was being read: it starts once the read is done, so the
    // frame never waits on a slow file.
    struct QueuedSave {
        config::AppConfig document;
        bool counts_as_seen = true;
        std::function<void(config::AppConfig&)> amend_an_edit;
        std::optional<Look> settled_look;
        bool copy_saved = false;
    };
    std::optional<QueuedSave> queued_save_;
    // Starts the queued save once the read is done (or waited for); the read's document is of no
    // use any more, as the save replaces the file it read.
    void start_queued_save(bool wait);
    Loader load_document_;
    // The load under way, of the file as it was seen when it started.
    std::optional<OneshotReceiver<Result<config::LoadOutcome>>> load_;
    Look loading_look_;
};

}  // namespace korvane::app
