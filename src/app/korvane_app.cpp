#include "app/korvane_app.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <string_view>

#include "app/impression.h"
#include "app/settings/remote_page.h"
#include "app/settings/stand_ins.h"
#include "app/system_status.h"
#include "core/log.h"
#include "data/config_provider.h"
#include "data/sample_provider.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app {

namespace {

std::unique_ptr<data::DataProvider> make_provider(const config::AppConfig& config, const std::filesystem::path& path,
                                                  const std::string& weather_api_origin,
                                                  const data::DayFileJobs& day_files) {
    if (config.sample_mode) return std::make_unique<data::SampleProvider>();
    // The day files are read on a worker: an 8 MiB file never holds a frame.
    return std::make_unique<data::ConfigProvider>(config, path, weather_api_origin, day_files);
}

void install_look(ImGuiContext* context, const config::AppConfig& config) {
    ui::install_fonts(context, config.ui.font);
    ui::install_style(context, config.ui.theme);
}

ImVec4 rgb(int r, int g, int b, int a = 255) {
    return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                  static_cast<float>(a) / 255.0f);
}

// The display controls draw in 14 (buttons) and 11 (caption) point text; nothing when the fonts
// are not built yet, and ImGui's own font stays.
bool push_font(float size) {
    ImFont* font = ui::toolkit().fonts.font(ui::FontRef{ui::FontFamily::proportional, size});
    if (font == nullptr) return false;
    ImGui::PushFont(font);
    // A face's size in points is its pixel size times its scale.
    ImGui::SetWindowFontScale(size / (font->FontSize * font->Scale));
    return true;
}

void pop_font(bool pushed) {
    if (!pushed) return;
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
}

struct ButtonLook {
    ImVec4 fill;
    ImVec4 text;
    std::optional<ImVec4> border;  // none: the style's border colour
};

bool styled_button(const char* label, ImVec2 size, const ButtonLook& look, const char* tooltip) {
    ImGui::PushStyleColor(ImGuiCol_Button, look.fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, look.fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, look.fill);
    ImGui::PushStyleColor(ImGuiCol_Text, look.text);
    int colours = 4;
    if (look.border) {
        ImGui::PushStyleColor(ImGuiCol_Border, *look.border);
        ++colours;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(colours);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
    return clicked;
}

}  // namespace

KorvaneApp::KorvaneApp(ImGuiContext* context, config::AppConfig config, std::filesystem::path config_path,
                       Clocks clocks, platform::HttpOptions http, std::string weather_api_origin,
                       PictureLoader::Options pictures)
    : clocks_(std::move(clocks)),
      http_(std::move(http)),
      weather_api_origin_(std::move(weather_api_origin)),
      config_(std::move(config)),
      zone_(data::Zone::configured_or_local(config_.timezone)),
      provider_(make_provider(config_, config_path, weather_api_origin_, day_files_)),
      config_path_(std::move(config_path)),
      watcher_(config_path_, clocks_.steady()),
      last_input_at_(clocks_.steady()),
      pictures_(std::move(pictures)) {
    remote_.http = http_;
    install_look(context, config_);
    // The pictures start loading with the first frame, which knows the window's size.
    // A first-run document opens the guided setup at once.
    config_ui_ = ConfigUi::create(config_, config_path_);
}

KorvaneApp::~KorvaneApp() = default;

void KorvaneApp::rebuild_runtime(ImGuiContext* context, config::AppConfig config) {
    ++runtime_builds_;
    config_ = std::move(config);
    zone_ = data::Zone::configured_or_local(config_.timezone);
    // The old provider goes with its caches and its running weather channel. Its read of the day
    // files, if one runs, ends on the worker they share; the new provider's read follows it.
    provider_ = make_provider(config_, config_path_, weather_api_origin_, day_files_);
    data_.reset();
    data_second_.reset();
    // Every picture is read, downloaded and decoded again. The old textures go first, so the
    // two configurations' pictures are never in memory together.
    pictures_.clear();
    pictures_due_ = true;
    install_look(context, config_);
}

void KorvaneApp::rebuild_data(data::Moment now) {
    const std::int64_t second = display_second(now);
    // Day files that arrive from their worker show at once, not only with the next second.
    const bool arrived = provider_->poll();
    if (data_ && data_second_ == second && !arrived) return;
    data_ = provider_->get(now, config_.ticker_text);
    data_second_ = second;
}

void KorvaneApp::update_pictures() {
    if (pictures_due_) {
        const ImGuiIO& io = ImGui::GetIO();
        const auto pixels = [](float points, float scale) {
            return static_cast<std::uint32_t>(std::max(0.0f, points * (scale > 0 ? scale : 1.0f)));
        };
        pictures_.start(config_, config_path_,
                        {pixels(io.DisplaySize.x, io.DisplayFramebufferScale.x),
                         pixels(io.DisplaySize.y, io.DisplayFramebufferScale.y)});
        pictures_due_ = false;
    }
    pictures_.poll();
}

void KorvaneApp::update(ImGuiContext* context, const FrameInput& input) {
    ImGui::SetCurrentContext(context);
    // 1. The frame's time step, as the toolkit measured it.
    const float dt = ImGui::GetIO().DeltaTime;

    // 2. The display clock. Changes of the test clock later in this frame show from the next one.
    frame_started_ = clocks_.steady();
    const data::Moment now = display_moment(clocks_.utc(), test_clock_, zone_);

    // 3. Hot reload of the configuration file, paused while the settings window is open so the
    // owner's working copy is not pulled from under the edits; a check that falls due meanwhile
    // runs once the window closes. The board's own saves count as seen and are not loaded again.
    if (!config_ui_.open) {
        if (auto reloaded = watcher_.poll(clocks_.steady())) {
            // No edit of the file sends a board that has completed its setup back into it: the
            // first lines of a file still being written lack the key, and the open setup would
            // hold every later reload.
            if (config_.onboarding_completed) reloaded->onboarding_completed = true;
            keep_own_credential(*reloaded);
            rebuild_runtime(context, std::move(*reloaded));
            // The window's kit state outlives its working copy: stand-ins given out stay given.
            kit::KitState kit = std::move(config_ui_.kit);
            config_ui_ = ConfigUi::create(config_, config_path_);
            config_ui_.kit = std::move(kit);
        }
    } else {
        watcher_.start_waiting_save_if_settled(clocks_.steady());
    }

    // 4-6. Screenshot uploads, finished uploads and rotations, and the remote-management tick
    // with its configuration and commands.
    remote_steps(context, input);

    // 7. The record of the displayed second.
    rebuild_data(now);

    // 8. The latest-Shema row, for the settings window's Testing section.
    shema_row_time_ = shema_row_time(*data_);

    // 9. The Shema beeps: queued to the audio device, so the frame goes on at once.
    alarm_.tick(config_.alerts.sof_zman_ksh_sound_enabled, config_.alerts.sof_zman_ksh_sound_seconds,
                data_->sof_zman_ksh_countdown);

    // 10. The board, with the pictures that have arrived so far.
    const ui::BoardInputs inputs{
        .branding = config_.branding,
        .payments = config_.payments,
        .alerts = config_.alerts,
        .experimental = config_.experimental,
        .scroll_speed_multiplier = config_.ui.scroll_speed_multiplier,
        .test_day_offset = test_clock_.day_offset,
        .test_time_override = test_clock_.time_override
                                  ? std::optional(std::chrono::floor<std::chrono::seconds>(*test_clock_.time_override))
                                  : std::nullopt,
        .theme = config_.ui.theme,
        .language = config_.ui.language,
    };
    update_pictures();
    LentTextures lent;
    lend(pictures_.textures(), lent);
    ui::render(context, *data_, ui_state_, lent.board, inputs, dt > 0 ? dt : 0.0f);
    // A live stream whose panel this board no longer shows stops now, not at the next restart.
    ui::native_inline_video_end_board_frame(ui_state_.inline_video);

    // 11. Payment impressions.
    payment_impression();

    // 12. The System Status window.
    const bool refresh_requested = status_open_ && system_status();

    // 13. Keys and input.
    handle_keys(input);

    // 14. The display controls.
    display_controls();

    // 15. Escape closes an open settings window; its jobs and texts stay until the next toggle.
    if (config_ui_.open && input.escape) {
        config_ui_.open = false;
        config_ui_.error_text.reset();
    }

    // 16. The System Status refresh.
    if (refresh_requested) rebuild_runtime(context, config::AppConfig(config_));

    // 17. The settings window, which the keyboard alone can drive; on the board the arrow and page
    // keys stay the test clock's.
    ImGuiIO& io = ImGui::GetIO();
    if (config_ui_.open)
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    else
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    if (config_ui_.open) {
        if (!input.wide_text.empty()) kit::type_into_field(config_ui_.kit, input.wide_text);
        settings_window();
    }

    // 18. When the next frame is due; the window shell waits for it, or for input.
    repaint_after_ = next_repaint();
    repaint_at_ = next_repaint_at();
}

bool KorvaneApp::moving_repaint() const {
    // The frame rate while the owner is at the board (the controls show for ten seconds after any
    // input), a window is open, a capture is to be taken or fonts are still being baked.
    return config_ui_.open || status_open_ || controls_shown_ || !capture_requests_.empty() || !ui::fonts_settled();
}

std::chrono::milliseconds KorvaneApp::until_next_second() const {
    // The displayed time changes on the whole seconds of the real clock (the test clock shifts it
    // by whole days, or holds a time of day); a frame just after each one shows it on time.
    using std::chrono::milliseconds;
    const auto utc = clocks_.utc().time_since_epoch();
    const auto next_second =
        std::chrono::ceil<milliseconds>(std::chrono::floor<std::chrono::seconds>(utc) + std::chrono::seconds{1} - utc);
    return std::min(kStillRepaint, next_second + milliseconds{1});
}

std::chrono::milliseconds KorvaneApp::next_repaint() const {
    if (moving_repaint()) return ui::kMovingRepaint;
    std::chrono::milliseconds after = until_next_second();
    if (ui_state_.repaint_after) after = std::min(after, *ui_state_.repaint_after);  // never negative
    return after;
}

std::chrono::steady_clock::time_point KorvaneApp::next_repaint_at() const {
    // What moves asks from the frame's start, for an even pace; the next second is counted from
    // now, after the frame's work, so that a long frame cannot wake just before it.
    if (moving_repaint()) return frame_started_ + ui::kMovingRepaint;
    const auto second_at = clocks_.steady() + until_next_second();
    if (ui_state_.repaint_after) return std::min(second_at, frame_started_ + *ui_state_.repaint_after);
    return second_at;
}

void KorvaneApp::payment_impression() {
    // The same clock by which the donation panel rotates.
    const double elapsed = ImGui::GetTime();
    auto post = impression_step(
        impression_key_, config_.payments,
        [this](config::PaymentMethod method) { return pictures_.textures().payment_loaded(method); }, elapsed);
    if (post) send_payment_impression(std::move(post->endpoint), post->event, http_);
}

bool KorvaneApp::system_status() {
    SystemStatusInputs inputs;
    inputs.config = &config_;
    inputs.data = &*data_;
    if (const auto* real = dynamic_cast<const data::ConfigProvider*>(provider_.get()))
        inputs.weather = real->weather().status();
    inputs.test_day_offset = test_clock_.day_offset;
    inputs.test_time_override = test_clock_.time_override;
    inputs.today_utc = date::year_month_day(std::chrono::floor<date::days>(clocks_.utc()));
    inputs.copy_failure = config::last_good_copy_failure();
    return show_system_status_window(status_open_, inputs);
}

void KorvaneApp::toggle_settings() {
    // The window opens on the configuration the board runs once a received one is saved, not on
    // one that the save would then replace under the owner's edits.
    if (!config_ui_.open && remote_save_ && watcher_.save_waits_for_settle()) {
        // Its save waits for the file to hold still: the window opens once it is done.
        open_settings_after_save_ = !open_settings_after_save_;
        return;
    }
    if (!config_ui_.open && remote_save_) {
        finish_config_save(ImGui::GetCurrentContext(), true);
        if (config_ui_.open) return;  // it opened the guided setup itself
    }
    // Nor on the file that the owner's own save is replacing: it opens once that save is done,
    // and the frames go on meanwhile. Asked for again, it stays closed.
    if (!config_ui_.open && (owner_save_ || queued_owner_save_)) {
        open_settings_after_save_ = !open_settings_after_save_;
        return;
    }
    config_ui_.toggle(config_);
    // A change of the file that the board has not loaded yet is one the window does not hold:
    // SAVE & APPLY must not write over it unasked.
    if (config_ui_.open && watcher_.changed_since_seen()) config_ui_.note_file_not_loaded();
}

void KorvaneApp::settings_window() {
    // The window shell asks for the next frame 16 ms on, sooner than the 100 ms that an
    // outstanding QR import or pairing answer needs.
    config_ui_.collect_job_answers();
    config_ui_.poll_failure = poll_failure_note(remote_.last_failure, zone_);
    if (!config_ui_.poll_failure) config_ui_.poll_failure = refusal_note(remote_.last_refusal, zone_);

    const bool guided = config_ui_.show_onboarding;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 area = viewport->WorkSize;
    // Each opening fits the screen's work area as it is then, so a small panel shows the bottom bar.
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (guided) {
        ImGui::SetNextWindowSize(
            ImVec2(std::clamp(area.x - 24, 340.0f, 900.0f), std::clamp(area.y - 24, 460.0f, 740.0f)),
            ImGuiCond_Appearing);
        ImGui::SetNextWindowSizeConstraints(ImVec2(340, 0), ImVec2(FLT_MAX, FLT_MAX));
    } else {
        ImGui::SetNextWindowSize(
            ImVec2(std::clamp(area.x - 24, 360.0f, 940.0f), std::clamp(area.y - 24, 300.0f, 720.0f)),
            ImGuiCond_Appearing);
        ImGui::SetNextWindowSizeConstraints(ImVec2(360, 0), ImVec2(FLT_MAX, FLT_MAX));
    }
    ImGui::PushStyleColor(ImGuiCol_WindowBg, rgb(0x8F, 0x8C, 0x7E));
    ImGui::PushStyleColor(ImGuiCol_Border, rgb(0x9D, 0x9C, 0x92));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 2.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    std::optional<config::AppConfig> pending;
    const bool drawn = ImGui::Begin(guided ? "Welcome to Korvane" : "Owner Center", nullptr, kFlags);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    if (drawn) {
        if (guided) {
            config_ui_.show_onboarding_window(pending);
        } else {
            const TestClockAccess clock{
                .day_offset = &test_clock_.day_offset,
                .time_text = &test_clock_.time_text,
                .time_override = &test_clock_.time_override,
                .latest_shema = shema_row_time_
                                    ? std::optional(std::chrono::floor<std::chrono::seconds>(*shema_row_time_))
                                    : std::nullopt,
            };
            config_ui_.show_owner_center(pending, clock);
        }
    }
    ImGui::End();
    // Written on a worker and applied once written; the board runs on meanwhile.
    if (pending) save_owner_document(std::move(*pending));
}

void KorvaneApp::handle_keys(const FrameInput& input) {
    // The settings window takes the page keys for its own navigation, and a text field the keys
    // typed into it.
    if (!config_ui_.open && !ImGui::GetIO().WantTextInput) {
        if (input.page_up) test_clock_.shift_days(1);
        if (input.page_down) test_clock_.shift_days(-1);
        if (input.home) test_clock_.day_offset = 0;
    }
    if (input.settings_shortcut) toggle_settings();
    if (input.any_input) last_input_at_ = clocks_.steady();
}

void KorvaneApp::display_controls() {
    controls_shown_ = false;
    const auto idle = std::chrono::floor<std::chrono::seconds>(clocks_.steady() - last_input_at_);
    if (idle >= kControlsVisible) {
        controls_expanded_ = false;
        return;
    }
    if (config_ui_.open) return;
    const bool has_problems = !config_.validation_errors().empty();
    controls_shown_ = true;

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x - 12.0f, 12.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, rgb(0, 0, 0, 225));
    ImGui::PushStyleColor(ImGuiCol_Border, rgb(235, 190, 62));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4.0f, 4.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoMove;
    ImGui::Begin("##display_controls", nullptr, kFlags);
    // Above the board whatever was clicked last.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::PopStyleColor(2);

    const ButtonLook dark{rgb(48, 48, 48), rgb(255, 255, 255), rgb(105, 105, 105)};
    const bool font14 = push_font(14.0f);
    bool settings = false, previous_day = false, today = false, next_day = false, status = false;
    bool collapse = false;
    if (!controls_expanded_) {
        if (styled_button("MENU", ImVec2(72, 36), {rgb(238, 187, 78), rgb(24, 29, 30), rgb(0, 0, 0)},
                          "Open display controls"))
            controls_expanded_ = true;
        pop_font(font14);
    } else {
        settings = styled_button("SETTINGS", ImVec2(82, 38), dark, "Open configuration");
        ImGui::SameLine();
        previous_day = styled_button("< DAY", ImVec2(54, 38), dark, "Test the previous day");
        ImGui::SameLine();
        today = styled_button(test_clock_.day_offset != 0 ? "RESET###today" : "TODAY###today", ImVec2(72, 38), dark,
                              "Return to the current date and time");
        ImGui::SameLine();
        next_day = styled_button("DAY >", ImVec2(54, 38), dark, "Test the next day");
        ImGui::SameLine();
        const ButtonLook status_look{has_problems ? rgb(150, 48, 42) : rgb(31, 105, 72), rgb(255, 255, 255),
                                     std::nullopt};
        status = styled_button(has_problems ? "STATUS !###status" : "STATUS###status", ImVec2(82, 38), status_look,
                               "Open runtime diagnostics");
        pop_font(font14);

        const bool font11 = push_font(11.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::PushStyleColor(ImGuiCol_Text, rgb(180, 180, 180));
        ImGui::TextUnformatted("Display controls");
        ImGui::PopStyleColor();
        pop_font(font11);
        ImGui::SameLine();
        collapse = ImGui::Button("Collapse");
    }
    ImGui::End();
    ImGui::PopStyleVar(4);

    // Applied after drawing, in a fixed order: RESET and DAY > in one frame leave the offset at 1.
    if (settings) toggle_settings();
    if (previous_day) test_clock_.shift_days(-1);
    if (today) test_clock_.reset();
    if (next_day) test_clock_.shift_days(1);
    if (status) status_open_ = true;
    if (collapse) controls_expanded_ = false;
}

}  // namespace korvane::app
