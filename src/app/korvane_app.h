#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "alarm/alarm.h"
#include "app/config_watch.h"
#include "app/display_clock.h"
#include "app/frame_input.h"
#include "app/pictures.h"
#include "app/settings/config_ui.h"
#include "app/textures.h"
#include "config/app_config.h"
#include "config/defaults.h"
#include "data/daily_texts.h"
#include "data/display_data.h"
#include "data/zone.h"
#include "platform/http.h"
#include "remote/jobs.h"
#include "remote/manager.h"
#include "ui/board.h"

namespace korvane::app {

// Owns every piece of the board's run-time state. Only the user-interface thread touches it: the
// window shell calls `update` once per frame.
class KorvaneApp {
public:
    static constexpr std::chrono::seconds kControlsVisible{10};
    // The longest wait for the next frame of a board on which nothing moves, so that what the
    // workers bring (pictures, reloads, answers of the owner service) shows soon.
    static constexpr std::chrono::milliseconds kStillRepaint{250};

    // `http` is the client set-up of the board's own outbound posts (the payment impressions);
    // tests give it the certificate of their fake gateway, and `weather_api_origin` their fake
    // weather service. `pictures` sets how pictures load (tests lengthen the download limit, so a
    // held answer is ended by the test, not the clock).
    KorvaneApp(ImGuiContext* context, config::AppConfig config, std::filesystem::path config_path,
               Clocks clocks = Clocks::system(), platform::HttpOptions http = {},
               std::string weather_api_origin = std::string(config::weather_api_origin),
               PictureLoader::Options pictures = {});
    ~KorvaneApp();
    KorvaneApp(const KorvaneApp&) = delete;
    KorvaneApp& operator=(const KorvaneApp&) = delete;

    // One frame, between the toolkit's NewFrame and Render. `input` is this frame's SDL input.
    void update(ImGuiContext* context, const FrameInput& input);

    // Applies a new configuration without a restart; the test clock, the drawing state and the
    // display controls stay as they are.
    void rebuild_runtime(ImGuiContext* context, config::AppConfig config);

    const config::AppConfig& config() const { return config_; }
    const std::filesystem::path& config_path() const { return config_path_; }
    // Waits for the last-known-good copy of the file last reloaded, which a worker writes.
    void wait_for_config_copy() { watcher_.wait_for_copy(); }
    // Waits for a read of the changed file, which a worker makes; the next frame applies it.
    void wait_for_config_load() { watcher_.wait_for_load(); }
    // Waits for a save of the configuration, which a worker writes; the next frame takes it.
    void wait_for_config_save() { watcher_.wait_until_saved(); }
    // Tests only: how the configuration file is written from now on.
    void set_config_saver(ConfigWatcher::Saver save) { watcher_.set_saver(std::move(save)); }
    // Tests only: how the hot reload reads the changed file from now on.
    void set_config_loader(ConfigWatcher::Loader load) { watcher_.set_loader(std::move(load)); }
    bool saving_config() const { return watcher_.saving() || queued_owner_save_.has_value(); }
    const TestClock& test_clock() const { return test_clock_; }
    // The test clock, where the window tests set a test time.
    TestClock& test_clock() { return test_clock_; }
    const std::optional<data::DisplayData>& data() const { return data_; }
    // What the board's data comes from; tests see there whether the day files were looked at.
    const data::DataProvider& data_provider() const { return *provider_; }
    std::optional<std::int64_t> data_second() const { return data_second_; }
    std::optional<data::TimeOfDay> shema_row() const { return shema_row_time_; }
    bool settings_open() const { return config_ui_.open; }
    const ConfigUi& config_ui() const { return config_ui_; }
    // The settings window's state, where the window tests make their edits.
    ConfigUi& config_ui() { return config_ui_; }
    bool controls_expanded() const { return controls_expanded_; }
    bool status_open() const { return status_open_; }
    // The pictures that have arrived so far; they load on workers after each (re)build.
    const LoadedTextures& textures() const { return pictures_.textures(); }
    const alarm::AlarmEngine& alarm() const { return alarm_; }
    const std::optional<std::string>& impression_key() const { return impression_key_; }
    // True when the display controls were drawn in the last frame.
    bool controls_shown() const { return controls_shown_; }
    const remote::RemoteManager& remote() const { return remote_; }
    // How often the runtime has been rebuilt since the board started.
    std::uint64_t runtime_builds() const { return runtime_builds_; }
    // How long after this frame the next one is due: the frame rate while anything moves, the
    // owner is at the board or a window of the settings or the status is open; else the next
    // displayed second, or sooner where a part of the board asked, and at most `kStillRepaint`.
    std::chrono::milliseconds repaint_after() const { return repaint_after_; }
    // When the next frame is due on the steady clock: the next displayed second counted from when
    // it was worked out, late in the frame, so that the time the frame took is not waited again;
    // what moves, from the frame's start.
    std::chrono::steady_clock::time_point repaint_at() const { return repaint_at_; }
    // The command ids whose window capture this frame asked for; the window shell takes the
    // picture after the frame is drawn and hands it back with the next frame's input.
    std::vector<std::string> take_capture_requests() { return std::exchange(capture_requests_, {}); }

private:
    void toggle_settings();
    void handle_keys(const FrameInput& input);
    void display_controls();
    void rebuild_data(data::Moment now);
    void update_pictures();
    void payment_impression();
    std::chrono::milliseconds next_repaint() const;
    std::chrono::steady_clock::time_point next_repaint_at() const;
    bool moving_repaint() const;
    std::chrono::milliseconds until_next_second() const;
    bool system_status();
    void settings_window();
    // Steps 4 to 6 of a frame: screenshot uploads, finished jobs, the remote tick.
    void remote_steps(ImGuiContext* context, const FrameInput& input);
    void remote_exchange(ImGuiContext* context, const FrameInput& input);
    void collect_finished_jobs();
    void start_waiting_jobs();
    void apply_remote_config(ImGuiContext* context, remote::ReceivedConfig received,
                             std::vector<remote::RemoteCommand> commands);
    // Every save of the configuration file is written on a worker, one at a time: the owner's
    // from the settings window, a received configuration, a replaced credential. The frames go on
    // with the running configuration until the save is done; this takes its outcome once it is
    // (or waits for it) and carries out what follows.
    void save_owner_document(config::AppConfig document);
    void finish_config_save(ImGuiContext* context, bool wait);
    void finish_owner_save(ImGuiContext* context, Result<void> saved);
    // Applies the received configuration once saved, then runs the commands of its answer.
    void finish_remote_config(ImGuiContext* context, Result<void> saved);
    void finish_rotation(Result<void> saved);
    // A reloaded document keeps the board's own identity where it would bring back one the board
    // no longer holds.
    void keep_own_credential(config::AppConfig& document);
    void run_remote_command(ImGuiContext* context, const remote::RemoteCommand& command);
    void report(std::string id, bool success, std::string_view result);

    Clocks clocks_;
    platform::HttpOptions http_;
    std::string weather_api_origin_;
    config::AppConfig config_;
    data::Zone zone_;  // the configured zone or the local one, for the time override
    // One read of the day files at a time for the board's life, whichever provider asks.
    data::DayFileJobs day_files_ = data::day_file_worker();
    std::unique_ptr<data::DataProvider> provider_;
    ui::UiState ui_state_;
    std::filesystem::path config_path_;
    ConfigUi config_ui_;
    ConfigWatcher watcher_;
    std::optional<data::DisplayData> data_;
    std::optional<std::int64_t> data_second_;
    TestClock test_clock_;
    std::optional<data::TimeOfDay> shema_row_time_;
    std::chrono::steady_clock::time_point last_input_at_;
    bool controls_expanded_ = false;
    bool status_open_ = false;
    bool controls_shown_ = false;
    PictureLoader pictures_;
    bool pictures_due_ = true;  // the pictures of the running configuration are still to be started
    // Kept across rebuilds, so a new configuration neither repeats nor resets the beeps.
    alarm::AlarmEngine alarm_;
    std::optional<std::string> impression_key_;
    // Remote management: built idle here and never replaced, a rebuild leaves it as it is.
    remote::RemoteManager remote_;
    remote::CommandJobs jobs_;
    std::vector<std::string> capture_requests_;
    std::chrono::milliseconds repaint_after_ = ui::kMovingRepaint;
    std::chrono::steady_clock::time_point repaint_at_;
    std::chrono::steady_clock::time_point frame_started_;  // by the steady clock
    // A received configuration whose save is under way, with the commands of the same answer.
    struct RemoteSave {
        config::AppConfig document;
        std::uint64_t revision = 0;
        std::vector<remote::RemoteCommand> commands;
    };
    std::optional<RemoteSave> remote_save_;
    // The owner's save under way, and one made meanwhile, which waits for the save under way.
    std::optional<config::AppConfig> owner_save_;
    std::optional<config::AppConfig> queued_owner_save_;
    // The settings window was asked for during the owner's save: it opens once the save is done,
    // on the configuration saved.
    bool open_settings_after_save_ = false;
    // A replaced credential whose save is under way, and those finished after it, in order.
    struct RotationSave {
        std::string id;
        std::string token;
    };
    std::optional<RotationSave> rotation_save_;
    bool credential_rotated_ = false;  // since the start: documents with another credential are older
    std::deque<remote::CommandJobs::Finished> finished_rotations_;
    // The owner's saves from the settings window, and how many there were when the poll in
    // flight was sent: a configuration asked for before a save would replace what was saved.
    std::uint64_t local_saves_ = 0;
    std::uint64_t local_saves_at_poll_ = 0;
    std::uint64_t runtime_builds_ = 0;
    // A reload command was carried out: one rebuild at the end of the remote steps serves all of
    // a frame's reloads.
    bool reload_due_ = false;
};

}  // namespace korvane::app
