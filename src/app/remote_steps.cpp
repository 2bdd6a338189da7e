// Steps 4 to 6 of the frame: what remote management received is carried out here, on the
// user-interface thread; the network work stays on the workers.

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "app/korvane_app.h"
#include "core/log.h"
#include "core/unicode.h"
#include "remote/jobs.h"

namespace korvane::app {

namespace {

auto logger() {
    return log::get("korvane::app");
}

// The commands that answer at once, with their result.
enum class Immediate { refresh, enter_test_mode, exit_test_mode, restart };

struct CommandEntry {
    std::string_view word;
    Immediate action;
    bool success;
    std::string_view result;
};

constexpr std::array<CommandEntry, 5> kImmediateCommands{{
    {"refresh_data", Immediate::refresh, true, "Display data reloaded"},
    {"reload_display", Immediate::refresh, true, "Display data reloaded"},
    {"enter_test_mode", Immediate::enter_test_mode, true, "Test mode enabled with a one-day offset"},
    {"exit_test_mode", Immediate::exit_test_mode, true, "Test mode disabled"},
    {"restart_app", Immediate::restart, false, "Remote restart is not supported on this platform build"},
}};

constexpr std::string_view kUnknownCommand = "Unknown command rejected";

}  // namespace

void KorvaneApp::report(std::string id, bool success, std::string_view result) {
    remote_.complete_command(std::move(id), success, result);
}

void KorvaneApp::remote_steps(ImGuiContext* context, const FrameInput& input) {
    const std::uint64_t builds_before = runtime_builds_;
    remote_exchange(context, input);
    // The reloads of this frame, however many, are one rebuild; a received configuration applied
    // in this frame has rebuilt the board already.
    if (std::exchange(reload_due_, false) && runtime_builds_ == builds_before)
        rebuild_runtime(context, config::AppConfig(config_));
}

void KorvaneApp::remote_exchange(ImGuiContext* context, const FrameInput& input) {
    // 4. Captured pictures go to upload workers; the encoding happens there, once for the shots
    // of one picture.
    std::vector<std::pair<std::string, std::shared_ptr<const remote::CapturedImage>>> shots;
    for (const auto& shot : input.screenshots)
        if (shot.image) shots.emplace_back(shot.user_value, shot.image);
    if (!shots.empty()) jobs_.start_uploads(shots, config_, http_);

    // 5. Finished uploads, then finished rotations, every frame; waiting jobs take the places
    // that came free.
    collect_finished_jobs();
    finish_config_save(context, false);
    start_waiting_jobs();

    // 6. The tick, only while the settings window is closed and no configuration is being saved.
    if (settings_open() || saving_config()) return;
    const bool polling = remote_.sync_rx.has_value();
    auto outcome = remote_.tick(config_, clocks_.steady(), clocks_.utc());
    if (!polling && remote_.sync_rx) local_saves_at_poll_ = local_saves_;
    if (!outcome) return;
    if (!*outcome) {
        logger()->warn("remote management: {}", outcome->error());
        return;
    }
    remote::RemoteSync sync = std::move(**outcome);
    if (sync.config && local_saves_at_poll_ != local_saves_) {
        // Asked for before the owner saved at the board: applied, it would replace that save
        // unseen. The next poll, at once, sends the saved document and asks again.
        logger()->info("remote configuration revision={} not applied: asked for before a local save",
                       sync.config->revision);
        remote_.last_poll.reset();
        sync.config.reset();
    }
    if (sync.config) {
        apply_remote_config(context, std::move(*sync.config), std::move(sync.commands));
        return;
    }
    for (const auto& command : sync.commands) run_remote_command(context, command);
    start_waiting_jobs();
}

void KorvaneApp::start_waiting_jobs() {
    jobs_.start_rotations(config_, http_);
    for (auto& id : jobs_.take_capture_turns()) capture_requests_.push_back(std::move(id));
}

void KorvaneApp::collect_finished_jobs() {
    for (auto& [id, result] : jobs_.take_finished_uploads()) {
        if (result)
            report(std::move(id), true, *result);
        else
            report(std::move(id), false, result.error());
    }
    for (auto& finished : jobs_.take_finished_rotations()) finished_rotations_.push_back(std::move(finished));
    // A rotation saves the file too: it waits for any other save, and saves one credential at a time.
    while (!finished_rotations_.empty() && !saving_config()) {
        auto [id, result] = std::move(finished_rotations_.front());
        finished_rotations_.pop_front();
        if (!result) {
            report(std::move(id), false, result.error());
            continue;
        }
        // An edit of the file that the hot reload has not loaded yet takes the credential, and
        // the hot reload then loads both: the running document saved instead would write over it.
        // The save reads that edit on its worker.
        watcher_.start_save_over_unloaded_edit(config_, [token = *result](config::AppConfig& document) {
            document.remote_management.board_token = token;
        });
        rotation_save_ = RotationSave{std::move(id), std::move(*result)};
    }
}

void KorvaneApp::finish_rotation(Result<void> saved) {
    RotationSave done = std::move(*rotation_save_);
    rotation_save_.reset();
    if (!saved) {
        // The board goes on with the old credential, on disk and in use.
        report(std::move(done.id), false, "failed to persist replacement credential: " + saved.error());
        return;
    }
    credential_rotated_ = true;
    // Only the credential changes: no rebuild.
    const std::string old_token = std::exchange(config_.remote_management.board_token, std::move(done.token));
    const std::string& new_token = config_.remote_management.board_token;
    // A save the owner made meanwhile was made without the new credential: it takes it too.
    if (queued_owner_save_ && queued_owner_save_->remote_management.board_token == old_token)
        queued_owner_save_->remote_management.board_token = new_token;
    // An open settings window keeps the owner's edits and takes the new credential, so it
    // cannot save the old one back; a closed one starts again from the running configuration,
    // unless it holds the owner's save that waits, to be shown again should that save fail.
    if (config_ui_.open || queued_owner_save_) {
        config_ui_.take_rotated_credential(old_token, new_token);
        // The file then holds what the window knows, unless it kept an edit the window never saw.
        if (config_ui_.open && !watcher_.last_save_kept_edit()) config_ui_.note_file_written();
    } else
        config_ui_ = ConfigUi::create(config_, config_path_);
    report(std::move(done.id), true, "Replacement credential persisted; previous credentials revoked");
}

void KorvaneApp::keep_own_credential(config::AppConfig& document) {
    const auto& held = config_.remote_management;
    auto& loaded = document.remote_management;
    if (loaded.board_id == held.board_id && loaded.board_token == held.board_token) return;
    // The copy may predate a rotation, and after one any other credential is one it revoked (an
    // editor that opened the file before it and saved after it): either would sign every sync
    // with a revoked token.
    const bool from_copy = watcher_.last_load_used_copy();
    if (!from_copy && !(credential_rotated_ && loaded.board_token != held.board_token)) return;
    loaded.board_id = held.board_id;
    loaded.board_token = held.board_token;
    logger()->info("the reloaded configuration carries another board identity; keeping the board's own");
    // The file gets it back once it holds still; a broken file, in place of which the copy runs,
    // is the owner's to mend and stays.
    if (!from_copy && !saving_config())
        watcher_.start_save_over_unloaded_edit(document,
                                               [id = held.board_id, token = held.board_token](config::AppConfig& d) {
                                                   d.remote_management.board_id = id;
                                                   d.remote_management.board_token = token;
                                               });
}

void KorvaneApp::apply_remote_config(ImGuiContext* context, remote::ReceivedConfig received,
                                     std::vector<remote::RemoteCommand> commands) {
    config::AppConfig document = std::move(received.config);
    remote::merge_remote_identity(config_.remote_management, document.remote_management, received.revision);
    // A board that has completed its setup stays out of the guided setup, which would hold the
    // polling until someone at the board closes it.
    if (config_.onboarding_completed) document.onboarding_completed = true;
    // Saved on a worker, as its flushes to disk can hold a frame for long: the board shows the
    // running configuration until the file holds the new one.
    watcher_.start_board_save(document);
    remote_save_ = RemoteSave{std::move(document), received.revision, std::move(commands)};
    finish_config_save(context, false);
}

void KorvaneApp::save_owner_document(config::AppConfig document) {
    ++local_saves_;
    // One save at a time: a later one made meanwhile takes the place of one still waiting.
    if (watcher_.saving()) {
        queued_owner_save_ = std::move(document);
        return;
    }
    watcher_.start_save(document);
    owner_save_ = std::move(document);
}

void KorvaneApp::finish_config_save(ImGuiContext* context, bool wait) {
    if (!watcher_.saving()) return;
    auto saved = wait ? watcher_.wait_for_save() : watcher_.finished_save();
    if (!saved) return;
    if (remote_save_)
        finish_remote_config(context, std::move(*saved));
    else if (owner_save_)
        finish_owner_save(context, std::move(*saved));
    else if (rotation_save_)
        finish_rotation(std::move(*saved));
    else if (!*saved)
        logger()->warn("failed to save the board's identity into the configuration: {}", saved->error());
    if (queued_owner_save_ && !watcher_.saving()) {
        config::AppConfig next = std::move(*queued_owner_save_);
        queued_owner_save_.reset();
        watcher_.start_save(next);
        owner_save_ = std::move(next);
    }
}

void KorvaneApp::finish_owner_save(ImGuiContext* context, Result<void> saved) {
    config::AppConfig document = std::move(*owner_save_);
    owner_save_.reset();
    const bool open_settings = std::exchange(open_settings_after_save_, false);
    if (!saved) {
        logger()->warn("failed to save the configuration {}: {}", config_path_.string(), saved.error());
        // The window opens again with the owner's copy and the cause, as it was when the save was asked for.
        config_ui_.save_failed(saved.error());
        return;
    }
    // What the owner saved is also the setup that a broken hand edit afterwards falls back to.
    watcher_.keep_saved_copy(document);
    rebuild_runtime(context, std::move(document));
    // As after any change of the file: a finished guided setup ends here.
    config_ui_ = ConfigUi::create(config_, config_path_);
    if (open_settings && !config_ui_.open) config_ui_.toggle(config_);
}

void KorvaneApp::finish_remote_config(ImGuiContext* context, Result<void> saved) {
    RemoteSave done = std::move(*remote_save_);
    remote_save_.reset();
    if (saved) {
        logger()->info("applied remote configuration revision={}", done.revision);
        remote_.last_refusal.reset();
        rebuild_runtime(context, std::move(done.document));
        config_ui_ = ConfigUi::create(config_, config_path_);
        if (std::exchange(open_settings_after_save_, false) && !config_ui_.open) config_ui_.toggle(config_);
    } else {
        remote_.pending_rejection = remote::PendingRejection{done.revision, valid_utf8(saved.error())};
        remote_.last_refusal = remote::PollFailure{saved.error(), clocks_.utc()};
        logger()->warn("failed to save remote configuration: {}", saved.error());
    }
    for (const auto& command : done.commands) run_remote_command(context, command);
    start_waiting_jobs();
}

void KorvaneApp::run_remote_command(ImGuiContext* /*context*/, const remote::RemoteCommand& command) {
    // Compared byte for byte: no trimming, no case folding. Both delayed commands wait for their
    // turn; an id already waiting for its outcome starts nothing.
    const bool deferred = command.command == "capture_screenshot" || command.command == "rotate_credentials";
    if (auto refusal = deferred ? remote::command_id_refusal(command.id) : std::nullopt) {
        report(command.id, false, *refusal);
        return;
    }
    if (command.command == "capture_screenshot") {
        jobs_.add_screenshot(command.id);
        return;
    }
    if (command.command == "rotate_credentials") {
        jobs_.add_rotation(command.id);
        return;
    }
    const auto entry = std::find_if(kImmediateCommands.begin(), kImmediateCommands.end(),
                                    [&](const CommandEntry& e) { return e.word == command.command; });
    if (entry == kImmediateCommands.end()) {
        report(command.id, false, kUnknownCommand);
        return;
    }
    switch (entry->action) {
        case Immediate::refresh: reload_due_ = true; break;
        case Immediate::enter_test_mode: test_clock_.day_offset = 1; break;
        case Immediate::exit_test_mode:
            test_clock_.day_offset = 0;
            test_clock_.time_override.reset();
            break;
        case Immediate::restart: break;
    }
    report(command.id, entry->success, entry->result);
}

}  // namespace korvane::app
