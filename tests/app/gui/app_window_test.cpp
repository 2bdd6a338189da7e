#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "app/computer_zone.h"
#include "app/contrast_scan.h"
#include "app/drawn_text.h"
#include "app/gui/x11_class.h"
#include "app/gui/x11_clipboard.h"
#include "app/gui/x11_pointer.h"
#include "app/korvane_app.h"
#include "app/settings/kit.h"
#include "app/settings/owner_actions.h"
#include "app/window.h"
#include "config/document_forms.h"
#include "config/load_save.h"
#include "core/file.h"
#include "core/log.h"
#include "data/config_provider.h"
#include "fakes/fake_server.h"
#include "platform/gl_read.h"
#include "platform/image.h"
#include "remote/net/owner_fake.h"
#include "support/wait.h"
#include "text/visual.h"
#include "ui/board_layout.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"

using namespace std::chrono_literals;

namespace korvane::app {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Whether the board's providers have taken in a look at today's override file, which they take
// on a worker.
bool day_files_looked_at(const KorvaneApp& app) {
    const auto* provider = dynamic_cast<const data::ConfigProvider*>(&app.data_provider());
    return provider && provider->day_content().day_overrides().watcher().checked_at().has_value();
}

// The display controls' layout: the area's right edge 12 points from the window's, its top 12
// points down, 4 points of margin, buttons 8 points apart.
constexpr float kTop = 12 + 4;
constexpr float kRowMiddle = kTop + 19;
constexpr float kControlsLeft = kWidth - 12 - (4 + 82 + 8 + 54 + 8 + 72 + 8 + 54 + 8 + 82 + 4);
constexpr float kSettingsX = kControlsLeft + 4 + 41;
constexpr float kPreviousDayX = kControlsLeft + 4 + 82 + 8 + 27;
constexpr float kTodayX = kPreviousDayX + 27 + 8 + 36;
constexpr float kNextDayX = kTodayX + 36 + 8 + 27;
constexpr float kStatusX = kNextDayX + 27 + 8 + 41;
constexpr float kMenuX = kWidth - 12 - 4 - 36;

// One hidden window for the whole test program, never closed: closing the last OpenGL window
// unloads Mesa, whose start-up allocations would then show as leaks of no known library.
Window* shared_window() {
    static Window* window = [] {
        auto opened = Window::open(
            {.title = "korvane test", .fullscreen = false, .hidden = true, .width = kWidth, .height = kHeight});
        EXPECT_TRUE(opened.has_value()) << opened.error();
        return opened ? opened->release() : nullptr;
    }();
    return window;
}

// A second hidden window at 1.25 pixels a point, as large in points as the shared one; opened
// once, after it, and never closed either. Each window's OpenGL context is made current for the
// frames drawn in it.
struct GlWindow {
    Window* window = nullptr;
    SDL_Window* sdl = nullptr;
    SDL_GLContext gl = nullptr;
    float scale = 1;
};
const GlWindow& scaled_window() {
    static const GlWindow scaled = [] {
        GlWindow opened_at;
        opened_at.scale = 1.25f;
        std::optional<std::string> before;
        if (const char* v = std::getenv("KORVANE_DISPLAY_SCALE")) before = v;
        ::setenv("KORVANE_DISPLAY_SCALE", "1.25", 1);
        auto opened = Window::open({.title = "korvane test scaled",
                                    .fullscreen = false,
                                    .hidden = true,
                                    .width = static_cast<int>(kWidth * opened_at.scale),
                                    .height = static_cast<int>(kHeight * opened_at.scale)});
        if (before)
            ::setenv("KORVANE_DISPLAY_SCALE", before->c_str(), 1);
        else
            ::unsetenv("KORVANE_DISPLAY_SCALE");
        EXPECT_TRUE(opened.has_value()) << opened.error();
        if (!opened) return opened_at;
        opened_at.window = opened->release();
        opened_at.sdl = SDL_GL_GetCurrentWindow();
        opened_at.gl = SDL_GL_GetCurrentContext();
        return opened_at;
    }();
    return scaled;
}

// A board in a hidden window whose clocks the test moves; events go through SDL's queue.
// The observer a test sets for what the settings window's kit reports; each frame hands it to the
// window of the board under test.
kit::WidgetObserver& widget_observer() {
    static kit::WidgetObserver observer;
    return observer;
}
void set_widget_observer(kit::WidgetObserver observer) {
    widget_observer() = std::move(observer);
}
void observe_widgets_of(KorvaneApp& app) {
    app.config_ui().kit.observer = [](const kit::WidgetSeen& w) {
        if (widget_observer()) widget_observer()(w);
    };
}

class AppWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = shared_window();
        ASSERT_NE(window, nullptr);
        // The window outlives the tests: the key presses an earlier test left in the toolkit's queue
        // are taken before this test's input, which would otherwise come frames late.
        ImGui::SetCurrentContext(window->context());
        for (int i = 0; i < 100 && ui::compat::queued_input_events() > 0; ++i)
            window->frame([](ImGuiContext*, const FrameInput&) {});
        ASSERT_EQ(ui::compat::queued_input_events(), 0);
    }

    void start(config::AppConfig config = sample_config(), platform::HttpOptions http = {},
               std::filesystem::path path = "/nonexistent/config.toml", PictureLoader::Options pictures = {}) {
        Clocks clocks{[this] { return read_utc(); }, [this] { return read_steady(); }};
        app =
            std::make_unique<KorvaneApp>(window->context(), std::move(config), std::move(path), clocks, std::move(http),
                                         std::string(config::weather_api_origin), std::move(pictures));
        frame();
    }

    // A credential replaced while the file changes beside the board, before the hot reload has
    // looked at it: `change` runs while the owner service holds the new credential. The frames go
    // on until the credential is in use and the hot reload has looked twice; the file as it is then.
    config::AppConfig rotate_while(const config::AppConfig& config,
                                   const std::function<void(const std::filesystem::path&)>& change) {
        remote::testing::OwnerFake owner;
        const auto path = owner.dir() / "config.toml";
        auto paired = remote::testing::paired_board(config, owner.base_url());
        EXPECT_TRUE(paired.save(path));
        owner.answers("/api/v2/device/sync",
                      {{200, R"({"commands":[{"id":"r1","command":"rotate_credentials"}]})"}, {200, "{}"}});
        fakes::Gate& held = owner.new_gate();
        const std::string new_token(40, 'n');
        owner.answer("/api/v2/device/credentials/rotate", {200, R"({"board_token":")" + new_token + "\"}", &held});

        Clocks clocks{[this] { return utc_now; }, [this] { return steady_now; }};
        app = std::make_unique<KorvaneApp>(window->context(), paired, path, clocks, owner.http);
        for (int i = 0; i < 2000 && !held.wait_for_holders(1, std::chrono::seconds(0)); ++i) {
            frame();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(held.wait_for_holders(1));
        change(path);
        held.release();
        for (int i = 0; i < 2000 && app->config().remote_management.board_token != new_token; ++i) {
            frame();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(app->config().remote_management.board_token, new_token);
        // Two looks of the hot reload, each past its interval, and the frame that takes what the
        // second one read on its worker.
        for (int i = 0; i < 2; ++i) {
            steady_now += ConfigWatcher::kInterval;
            frame();
            app->wait_for_config_load();
        }
        frame();
        EXPECT_EQ(app->config().remote_management.board_token, new_token);
        auto on_disk = config::AppConfig::load_or_default(path);
        EXPECT_TRUE(on_disk);
        EXPECT_EQ(on_disk.value_or(config::AppConfig{}).remote_management.board_token, new_token);
        return on_disk.value_or(config::AppConfig{});
    }

    // A configured board in New York that reaches no outside service.
    static config::AppConfig new_york_config() {
        config::AppConfig config;
        config.onboarding_completed = true;
        config.location.name = "New York";
        config.location.latitude = 40.7128;
        config.location.longitude = -74.0060;
        config.timezone = "America/New_York";
        config.weather.enabled = false;
        config.overrides.enabled = false;
        config.datasets.hayom_yom_enabled = false;
        config.payments.enabled = false;
        return config;
    }

    // The New York board paired with an owner service at `service_url`.
    static config::AppConfig remote_config(const std::string& service_url) {
        return remote::testing::paired_board(new_york_config(), service_url);
    }

    static config::AppConfig sample_config() {
        config::AppConfig config;
        config.onboarding_completed = true;
        config.sample_mode = true;
        return config;
    }

    // A font file refused on the Advanced page, its UI section opened for the next frame.
    kit::WidgetSeen open_a_refused_font_file(ConfigUi& ui) {
        ui.owner_page = OwnerPage::advanced;
        ui.working_config.ui.font.preset = config::FontPreset::custom;
        ui.path_refusal = PathRefusal{"font_file", "Font file refused: /fonts/Frank.ttf is not a font"};
        ui.note_change();
        std::optional<kit::WidgetSeen> section;
        set_widget_observer([&](const kit::WidgetSeen& w) {
            if (w.name == "UI" && w.kind == kit::WidgetKind::section) section = w;
        });
        frame();
        set_widget_observer({});
        EXPECT_TRUE(section);
        if (!section) return {};
        ImGuiWindow* area = testing::page_area("Owner Center");
        EXPECT_NE(area, nullptr);
        if (area == nullptr) return *section;
        area->StateStorage.SetInt(section->id, 1);
        return *section;
    }

    void frame() {
        steady_now += 16ms;
        utc_now += 16ms;
        const auto began = std::chrono::steady_clock::now();
        observe_widgets_of(*app);
        window->frame(*app);
        longest_frame = std::max(longest_frame, std::chrono::steady_clock::now() - began);
    }
    // The longest frame drawn since it was last reset, on the real clock: printed, never asserted.
    std::chrono::steady_clock::duration longest_frame{};
    // The file is written on a worker; the frame after the write takes it.
    void frame_after_save() {
        app->wait_for_config_save();
        frame();
    }

    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        // SDL's own key events carry the key's scancode, which the toolkit keeps the key's state by.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        push(e);
        e.type = SDL_KEYUP;
        push(e);
    }
    // A click: the press in one frame, the release in the next.
    void click(float x, float y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<Sint32>(x);
        e.motion.y = static_cast<Sint32>(y);
        push(e);
        frame();
        e = {};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = static_cast<Sint32>(x);
        e.button.y = static_cast<Sint32>(y);
        push(e);
        frame();
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        push(e);
        frame();
    }
    // MENU opens the full controls; the area takes its new size in the frame after.
    void expand() {
        click(kMenuX, kTop + 18);
        frame();
    }
    // Moves the pointer to the middle of the widget of that name, where the last of three frames
    // draws it; false when none draws it.
    bool point_at(std::string_view name) {
        std::optional<kit::WidgetSeen> seen;
        set_widget_observer([&](const kit::WidgetSeen& w) {
            if (w.name == name) seen = w;
        });
        for (int i = 0; i < 3; ++i) frame();
        set_widget_observer({});
        if (!seen) return false;
        move_pointer((seen->min.x + seen->max.x) / 2, (seen->min.y + seen->max.y) / 2);
        return true;
    }
    void move_pointer(float x, float y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<Sint32>(x);
        e.motion.y = static_cast<Sint32>(y);
        push(e);
        frame();
    }
    std::array<int, 3> pixel_at(float x, float y) {
        window->request_capture();
        frame();
        const auto* picture = window->last_capture();
        EXPECT_NE(picture, nullptr);
        if (picture == nullptr) return {};
        const std::size_t i = (static_cast<std::size_t>(y) * picture->width + static_cast<std::size_t>(x)) * 4;
        return {picture->pixels[i], picture->pixels[i + 1], picture->pixels[i + 2]};
    }

    // Each reading of the board's clocks moves both on by this much, as the frame's work takes time.
    std::chrono::microseconds per_reading{0};
    std::chrono::system_clock::time_point read_utc() {
        utc_now += per_reading;
        steady_now += per_reading;
        return utc_now;
    }
    std::chrono::steady_clock::time_point read_steady() {
        utc_now += per_reading;
        steady_now += per_reading;
        return steady_now;
    }

    Window* window = nullptr;
    std::unique_ptr<KorvaneApp> app;

    // The app's workers may still be writing into a test's folder (the last-known-good copy after
    // a load or a save): its end waits for them, so the folder goes after it.
    void remove_after_the_app(const std::filesystem::path& dir) {
        app.reset();
        std::filesystem::remove_all(dir);
    }
    std::chrono::system_clock::time_point utc_now = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        date::sys_days{date::year{2026} / 2 / 12} + 15h);
    std::chrono::steady_clock::time_point steady_now = std::chrono::steady_clock::time_point{} + 1h;
};

TEST_F(AppWindow, KeysMoveTheTestClockAndItsDataFollowsFromTheNextFrame) {
    start();
    const auto today = *app->data_second();
    key(SDLK_PAGEUP);
    key(SDLK_PAGEUP);  // two presses in one frame are one step
    frame();
    EXPECT_EQ(app->test_clock().day_offset, 1);
    EXPECT_EQ(*app->data_second(), today) << "the frame that saw the key still shows its own moment";
    frame();
    EXPECT_EQ(*app->data_second() - today, 86'400);

    key(SDLK_PAGEDOWN);
    frame();
    key(SDLK_PAGEDOWN);
    frame();
    EXPECT_EQ(app->test_clock().day_offset, -1);
    key(SDLK_HOME);
    frame();
    EXPECT_EQ(app->test_clock().day_offset, 0);
}

// The window waits for the next frame that can show something new: the frame rate while the
// owner is at the board or anything moves, else just after the next displayed second, and never
// longer than a quarter of a second, so that what the workers bring shows soon.
TEST_F(AppWindow, AStillBoardWaitsForTheNextSecondAndInputOrAWindowTakesTheFrameRate) {
    using std::chrono::milliseconds;
    auto config = new_york_config();
    config.ticker_text = "";
    // Lists short enough to stand still in the window.
    config.services.shacharis = {"06:30"};
    config.services.maariv = {"19:45"};
    config.classes.items.resize(2);
    start(config);
    EXPECT_EQ(app->repaint_after(), ui::kMovingRepaint) << "the controls show after the start";
    for (int i = 0; i < 2000 && !ui::fonts_settled(); ++i) {
        frame();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(app->repaint_after(), ui::kMovingRepaint);

    steady_now += KorvaneApp::kControlsVisible;
    const auto second = std::chrono::floor<std::chrono::seconds>(utc_now) + std::chrono::seconds(1);
    utc_now = second + 884ms;  // the frame moves it on by 16 ms
    frame();
    ASSERT_FALSE(app->controls_shown());
    EXPECT_EQ(app->repaint_after(), 101ms) << "just after the next second";
    utc_now = second + 1284ms;
    frame();
    EXPECT_EQ(app->repaint_after(), KorvaneApp::kStillRepaint);

    key(SDLK_a);
    frame();
    EXPECT_EQ(app->repaint_after(), ui::kMovingRepaint) << "input shows the controls";
    steady_now += KorvaneApp::kControlsVisible;
    frame();
    EXPECT_EQ(app->repaint_after(), KorvaneApp::kStillRepaint);
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    steady_now += KorvaneApp::kControlsVisible;
    frame();
    EXPECT_EQ(app->repaint_after(), ui::kMovingRepaint) << "the settings window is open";
    key(SDLK_ESCAPE);
    frame();

    // The wait ends at its deadline, or at once when an event comes first; the event stays queued.
    const auto begun = std::chrono::steady_clock::now();
    if (!window->wait_for_event_until(begun + 30ms)) {
        EXPECT_GE(std::chrono::steady_clock::now() - begun, 30ms);
    }
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    push(e);
    EXPECT_TRUE(window->wait_for_event_until(std::chrono::steady_clock::now() + std::chrono::hours(1)));
    EXPECT_GE(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT), 1);
    frame();
}

// A frame takes time (each reading of the clocks moves them on) and the shell waits as the board
// asked: every displayed second shows in a frame that starts within one frame period of it, and
// none is skipped.
TEST_F(AppWindow, EverySecondShowsWithinAFrameWhileFramesTakeTime) {
    auto config = new_york_config();
    config.ticker_text = "";
    config.services.shacharis = {"06:30"};
    config.services.maariv = {"19:45"};
    config.classes.items.resize(2);
    start(config);
    for (int i = 0; i < 2000 && !ui::fonts_settled(); ++i) {
        frame();
        std::this_thread::sleep_for(5ms);
    }
    steady_now += KorvaneApp::kControlsVisible;
    frame();
    ASSERT_FALSE(app->controls_shown());

    per_reading = 700us;
    int late = 0, shown_seconds = 0;
    std::optional<std::int64_t> shown;
    for (int f = 0; f < 2000 && shown_seconds < 60; ++f) {
        const auto started = steady_now;
        const auto real = utc_now;
        window->frame(*app);
        ASSERT_TRUE(app->data_second());
        const std::int64_t second = *app->data_second();
        if (shown && second != *shown) {
            ++shown_seconds;
            const auto began = std::chrono::system_clock::time_point(std::chrono::seconds(second));
            if (second != *shown + 1 || real - began > kFramePeriod) {
                ++late;
                ADD_FAILURE() << "second " << second << " shown "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(real - began).count()
                              << " ms after it began, after " << *shown;
            }
        }
        shown = second;
        const auto due = next_frame_at(started, app->repaint_at());
        if (due > steady_now) {
            utc_now += due - steady_now;
            steady_now = due;
        }
    }
    EXPECT_GE(shown_seconds, 60);
    EXPECT_EQ(late, 0);
}

// A count for a person to run, not a check: the board on the real window and the real clocks for
// KORVANE_SECONDS_COUNT seconds (600 unless set), waiting between frames as the board's own loop
// does (with KORVANE_WAIT_FROM_FRAME_START=1, as it did before: counted from the frame's start).
// Prints how many displayed seconds showed more than a frame period late.
TEST_F(AppWindow, DISABLED_LateSecondsOnTheRealWindow) {
    auto config = new_york_config();
    config.ticker_text = "";
    config.services.shacharis = {"06:30"};
    config.services.maariv = {"19:45"};
    config.classes.items.resize(2);
    app = std::make_unique<KorvaneApp>(window->context(), config, "/nonexistent/config.toml", Clocks::system());
    const char* seconds_env = std::getenv("KORVANE_SECONDS_COUNT");
    const int seconds = seconds_env != nullptr ? std::atoi(seconds_env) : 600;
    const bool from_frame_start = std::getenv("KORVANE_WAIT_FROM_FRAME_START") != nullptr;
    const auto controls_gone = std::chrono::steady_clock::now() + KorvaneApp::kControlsVisible + 1s;
    int shown_seconds = 0, late = 0;
    std::chrono::milliseconds latest{0};
    std::optional<std::int64_t> shown;
    while (shown_seconds < seconds) {
        const auto started = std::chrono::steady_clock::now();
        const auto real = std::chrono::system_clock::now();
        window->frame(*app);
        const std::int64_t second = app->data_second().value_or(0);
        if (started > controls_gone && shown && second != *shown) {
            ++shown_seconds;
            const auto began = std::chrono::system_clock::time_point(std::chrono::seconds(second));
            const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(real - began);
            latest = std::max(latest, after);
            if (second != *shown + 1 || after > kFramePeriod) {
                ++late;
                std::printf("second %lld shown %lld ms late\n", static_cast<long long>(second),
                            static_cast<long long>(after.count()));
            }
        }
        shown = second;
        const auto due = from_frame_start
                             ? started + std::max<std::chrono::milliseconds>(kFramePeriod, app->repaint_after())
                             : next_frame_at(started, app->repaint_at());
        if (due <= started + kFramePeriod)
            std::this_thread::sleep_until(due);
        else
            window->wait_for_event_until(due);
    }
    std::printf("%d of %d seconds shown more than %lld ms late; the latest %lld ms after its second began\n", late,
                shown_seconds, static_cast<long long>(kFramePeriod.count()), static_cast<long long>(latest.count()));
}

TEST_F(AppWindow, SettingsShortcutsAndEscape) {
    start();
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        bool toggles;
    } cases[] = {{SDLK_F1, KMOD_NONE, true},
                 {SDLK_COMMA, KMOD_LCTRL, true},
                 {SDLK_COMMA, KMOD_LGUI, true},
                 {SDLK_COMMA, KMOD_NONE, false}};
    for (const auto& c : cases) {
        const bool before = app->settings_open();
        key(c.sym, c.mod);
        frame();
        EXPECT_EQ(app->settings_open(), c.toggles ? !before : before) << c.sym << " mod " << c.mod;
    }
    ASSERT_TRUE(app->settings_open());
    EXPECT_FALSE(app->controls_shown()) << "no display controls over an open settings window";
    key(SDLK_ESCAPE);
    frame();
    EXPECT_FALSE(app->settings_open());
    frame();  // the controls are drawn before Escape is handled, so they return in the next frame
    EXPECT_TRUE(app->controls_shown());
    key(SDLK_ESCAPE);  // with the window closed Escape changes nothing
    frame();
    EXPECT_FALSE(app->settings_open());
}

TEST_F(AppWindow, DisplayControlsButtons) {
    start();
    ASSERT_TRUE(app->controls_shown());
    EXPECT_FALSE(app->controls_expanded());
    expand();
    ASSERT_TRUE(app->controls_expanded());

    click(kNextDayX, kRowMiddle);
    click(kNextDayX, kRowMiddle);
    EXPECT_EQ(app->test_clock().day_offset, 2);
    click(kPreviousDayX, kRowMiddle);
    EXPECT_EQ(app->test_clock().day_offset, 1);
    click(kTodayX, kRowMiddle);  // reads RESET now
    EXPECT_EQ(app->test_clock(), TestClock{});

    EXPECT_FALSE(app->status_open());
    click(kStatusX, kRowMiddle);
    EXPECT_TRUE(app->status_open());

    click(kSettingsX, kRowMiddle);
    EXPECT_TRUE(app->settings_open());
    frame();
    EXPECT_FALSE(app->controls_shown());
}

TEST_F(AppWindow, ControlsHideAfterTenSecondsWithoutInputAndReturnCollapsed) {
    start();
    expand();
    ASSERT_TRUE(app->controls_expanded());
    steady_now += 9s;
    frame();
    EXPECT_TRUE(app->controls_shown());
    steady_now += 1s;
    frame();
    EXPECT_FALSE(app->controls_shown());
    EXPECT_FALSE(app->controls_expanded());

    move_pointer(400, 300);  // moving the pointer is not input
    EXPECT_FALSE(app->controls_shown());

    SDL_Event tap{};
    tap.type = SDL_FINGERDOWN;
    push(tap);
    frame();
    EXPECT_TRUE(app->controls_shown());
    EXPECT_FALSE(app->controls_expanded());
}

TEST_F(AppWindow, StatusButtonShowsWhetherTheConfigurationHasProblems) {
    auto config = sample_config();
    config.location.latitude = 91;
    ASSERT_FALSE(config.validation_errors().empty());
    start(config);
    expand();
    // Away from the text, inside the button's fill.
    const float x = kStatusX - 36, y = kRowMiddle + 13;
    EXPECT_EQ(pixel_at(x, y), (std::array<int, 3>{150, 48, 42}));

    config.location.latitude = 40;
    app->rebuild_runtime(window->context(), config);
    EXPECT_EQ(pixel_at(x, y), (std::array<int, 3>{31, 105, 72}));
    EXPECT_TRUE(app->controls_expanded()) << "a rebuild leaves the controls as they are";
}

TEST_F(AppWindow, SettingsShortcutOpensTheOwnerCenterOnTheRunningConfiguration) {
    start(new_york_config());
    EXPECT_FALSE(app->settings_open()) << "a finished guided setup opens nothing at start";
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    EXPECT_FALSE(app->config_ui().show_onboarding);
    EXPECT_EQ(app->config_ui().working_config, app->config());
    ImGuiWindow* center = ImGui::FindWindowByName("Owner Center");
    ASSERT_NE(center, nullptr);
    EXPECT_TRUE(center->Active);
    ImGuiWindow* guided = ImGui::FindWindowByName("Welcome to Korvane");
    EXPECT_TRUE(guided == nullptr || !guided->Active);
}

TEST_F(AppWindow, AFirstRunBoardOpensTheGuidedSetupAtStart) {
    auto config = new_york_config();
    config.onboarding_completed = false;
    start(config);
    EXPECT_TRUE(app->settings_open());
    EXPECT_TRUE(app->config_ui().show_onboarding);
    EXPECT_FALSE(app->controls_shown());
    ImGuiWindow* guided = ImGui::FindWindowByName("Welcome to Korvane");
    ASSERT_NE(guided, nullptr);
    EXPECT_TRUE(guided->Active);
    // The screen less 24 points each way, within 340..900 by 460..740.
    EXPECT_EQ(guided->Size.x, 900);
    EXPECT_EQ(guided->Size.y, 696);
}

// Every Owner Center page and every guided-setup step draws in a real window over the board.
// Writes build/settings-pictures/PAGE.png to look at; checks the window's own fill is there.
TEST_F(AppWindow, EveryOwnerPageAndSetupStepDrawsInItsWindow) {
    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
    std::filesystem::create_directories(dir);
    const auto owner_fill = [](const platform::RgbaImage& picture) {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
            if (picture.pixels[i] == 0x8F && picture.pixels[i + 1] == 0x8C && picture.pixels[i + 2] == 0x7E) ++n;
        return n;
    };
    const auto shoot = [&](const std::string& name) {
        frame();
        window->request_capture();
        frame();
        const platform::RgbaImage* picture = window->last_capture();
        ASSERT_NE(picture, nullptr);
        EXPECT_GT(owner_fill(*picture), 1000u) << name;
        auto png = platform::encode_png(*picture);
        ASSERT_TRUE(png) << png.error();
        std::ofstream(dir / (name + ".png"), std::ios::binary) << *png;
    };

    start(new_york_config());
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    for (const auto& info : owner_pages) {
        app->config_ui().owner_page = info.page;
        shoot("owner-" + std::string(info.tab_label));
        EXPECT_TRUE(app->settings_open()) << info.tab_label;
    }
    {
        // A font file refused on the Advanced page, in its open UI section.
        ConfigUi& ui = app->config_ui();
        const kit::WidgetSeen section = open_a_refused_font_file(ui);
        frame();
        ImGuiWindow* area = testing::page_area("Owner Center");
        ASSERT_NE(area, nullptr);
        area->ScrollTarget.y = section.min.y - area->Pos.y + area->Scroll.y;
        area->ScrollTargetCenterRatio.y = 0;
        shoot("owner-Advanced-refused");
        ui.path_refusal.reset();
        ui.working_config = app->config();
        ui.note_change();
    }

    auto first_run = new_york_config();
    first_run.onboarding_completed = false;
    start(first_run);
    ASSERT_TRUE(app->config_ui().show_onboarding);
    for (std::size_t step = 0; step < onboarding_step_labels.size(); ++step) {
        app->config_ui().onboarding_step = static_cast<std::uint8_t>(step);
        shoot("setup-" + std::string(onboarding_step_labels[step]));
    }

    // The tooltip of SET UP LATER, under the pointer.
    app->config_ui().onboarding_step = 0;
    // The bar settles where the step puts it.
    ASSERT_TRUE(point_at("SET UP LATER"));
    shoot("setup-tooltip");
    move_pointer(-1, -1);
}

// Every widget the settings pages report, with its rectangle, from the frames while alive.
class SeenWidgets {
public:
    SeenWidgets() {
        set_widget_observer([this](const kit::WidgetSeen& w) { seen_.push_back(w); });
    }
    ~SeenWidgets() { set_widget_observer({}); }
    SeenWidgets(const SeenWidgets&) = delete;
    SeenWidgets& operator=(const SeenWidgets&) = delete;
    void clear() { seen_.clear(); }
    std::optional<kit::WidgetSeen> find(std::string_view name) const {
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
            if (it->name == name) return *it;
        return std::nullopt;
    }
    std::optional<kit::WidgetSeen> find_starting(std::string_view prefix) const {
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
            if (it->name.starts_with(prefix)) return *it;
        return std::nullopt;
    }
    std::optional<kit::WidgetSeen> find(std::string_view name, kit::WidgetKind kind) const {
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
            if (it->name == name && it->kind == kind) return *it;
        return std::nullopt;
    }

private:
    std::vector<kit::WidgetSeen> seen_;
};

// On a screen less tall than the Owner Center's usual size the window fits the screen's work
// area, and its bottom bar with SAVE & APPLY is whole on screen. Writes build/settings-pictures/
// owner-WxH.png to look at.
TEST_F(AppWindow, OwnerCenterFitsASmallScreen) {
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    ASSERT_NE(sdl, nullptr);
    struct Restore {
        SDL_Window* sdl;
        ~Restore() { SDL_SetWindowSize(sdl, kWidth, kHeight); }
    } restore{sdl};
    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
    std::filesystem::create_directories(dir);
    for (const auto& [w, h] : {std::pair{1024, 600}, std::pair{800, 480}}) {
        SDL_SetWindowSize(sdl, w, h);
        start(new_york_config());
        frame();
        ASSERT_EQ(ImGui::GetIO().DisplaySize.y, h);
        key(SDLK_F1);
        frame();
        ASSERT_TRUE(app->settings_open());
        SeenWidgets seen;
        frame();
        frame();
        ImGuiWindow* center = ImGui::FindWindowByName("Owner Center");
        ASSERT_NE(center, nullptr);
        EXPECT_GE(center->Pos.x, 0) << w << "x" << h;
        EXPECT_GE(center->Pos.y, 0) << w << "x" << h;
        EXPECT_LE(center->Pos.x + center->Size.x, w) << w << "x" << h;
        EXPECT_LE(center->Pos.y + center->Size.y, h) << w << "x" << h;
        for (const char* button : {"SAVE & APPLY", "CLOSE WITHOUT SAVING", "RESET CHANGES"}) {
            const auto drawn = seen.find(button);
            ASSERT_TRUE(drawn) << button;
            EXPECT_GE(drawn->min.y, center->Pos.y) << button << " at " << w << "x" << h;
            EXPECT_LE(drawn->max.y, center->Pos.y + center->Size.y) << button << " at " << w << "x" << h;
            EXPECT_LE(drawn->max.x, center->Pos.x + center->Size.x) << button << " at " << w << "x" << h;
        }
        window->request_capture();
        frame();
        const platform::RgbaImage* picture = window->last_capture();
        ASSERT_NE(picture, nullptr);
        auto png = platform::encode_png(*picture);
        ASSERT_TRUE(png) << png.error();
        std::ofstream(dir / fmt::format("owner-{}x{}.png", w, h), std::ios::binary) << *png;
        key(SDLK_F1);
        frame();
    }
}

// Tests that move the display's one pointer and take its focus: no other test runs beside them.
class AppWindowAlone : public AppWindow {
protected:
    // The board started with the settings window open on the donations page, whose first check
    // box is found as it is drawn.
    std::optional<kit::WidgetSeen> donations_check_box() {
        start(new_york_config());
        key(SDLK_F1);
        frame();
        if (!app->settings_open()) return std::nullopt;
        app->config_ui().owner_page = OwnerPage::donations;
        SeenWidgets seen;
        frame();
        frame();
        return seen.find("Show donations on the board", kit::WidgetKind::check);
    }
};

// A check box clicked twice is unticked again; once the pointer has moved off it, the next frame
// draws it with the plain fill, not the fill of a box under the pointer (which reads as ticked).
// The window is shown and the pointer moved on the X server, as a pointer that sends no raw
// device events moves it (a warp, a touch panel's emulated pointer): SDL's pointer events follow
// it at once, its polled global pointer state does not.
TEST_F(AppWindowAlone, AClickedCheckBoxLosesItsPointerFillOnceThePointerLeaves) {
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    ASSERT_NE(sdl, nullptr);
    struct Hide {
        SDL_Window* sdl;
        ~Hide() { SDL_HideWindow(sdl); }
    } hide{sdl};
    const auto box = donations_check_box();
    ASSERT_TRUE(box);
    const float side = box->max.y - box->min.y;
    const ImVec2 on_box(box->min.x + side / 2, box->min.y + side / 2);
    SDL_ShowWindow(sdl);
    SDL_RaiseWindow(sdl);  // other window tests share the X server
    // The X server delivers the pointer's motion when it gets to it: frames run until it has.
    const auto frames_until = [&](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            std::this_thread::sleep_for(5ms);
            frame();
        }
    };
    const auto hovered = [&] { return ImGui::GetCurrentContext()->HoveredId == box->id; };
    ASSERT_TRUE(x11_move_pointer(sdl, static_cast<int>(on_box.x), static_cast<int>(on_box.y)));
    frames_until(hovered);
    ASSERT_TRUE(hovered());

    const bool was = app->config_ui().working_config.payments.enabled;
    click(on_box.x, on_box.y);
    ASSERT_NE(app->config_ui().working_config.payments.enabled, was);
    click(on_box.x, on_box.y);
    ASSERT_EQ(app->config_ui().working_config.payments.enabled, was);
    ASSERT_TRUE(x11_move_pointer(sdl, static_cast<int>(box->max.x + 200), static_cast<int>(box->min.y - 40)));
    frames_until([&] { return !hovered(); });
    EXPECT_FALSE(hovered());
    frame();
    // Inside the square, clear of its outline and of the tick.
    const std::array<int, 3> plain{0xD6, 0xD5, 0xC9};
    EXPECT_EQ(pixel_at(box->min.x + 3, box->min.y + 3), plain) << "the box keeps the fill it had under the pointer";
}

// With the window focused the toolkit also polls SDL's global pointer state, in pixels, which a
// warped pointer leaves behind: at every scale the pointer stays where its events put it, in
// points, frame after frame, and a click there ticks the box under it.
TEST_F(AppWindowAlone, AFocusedWindowKeepsThePointerWhereItsEventsPutItAtEveryScale) {
    const GlWindow shared{window, SDL_GL_GetCurrentWindow(), SDL_GL_GetCurrentContext()};
    ASSERT_NE(shared.sdl, nullptr);
    const GlWindow& scaled = scaled_window();
    ASSERT_NE(scaled.window, nullptr);
    for (const GlWindow* on : {&shared, &scaled}) {
        SCOPED_TRACE(::testing::Message() << "at scale " << on->scale);
        // The board goes before its window stops being current; the shared window is current again
        // for the tests after this one.
        struct Restore {
            std::function<void()> restore;
            ~Restore() { restore(); }
        } restore{[&] {
            app.reset();
            SDL_HideWindow(on->sdl);
            window = shared.window;
            SDL_GL_MakeCurrent(shared.sdl, shared.gl);
        }};
        window = on->window;
        SDL_GL_MakeCurrent(on->sdl, on->gl);
        const auto box = donations_check_box();
        ASSERT_TRUE(box);
        const float side = box->max.y - box->min.y;
        const ImVec2 on_box(box->min.x + side / 2, box->min.y + side / 2);
        const ImVec2 in_pixels(std::round(on_box.x * on->scale), std::round(on_box.y * on->scale));

        SDL_ShowWindow(on->sdl);
        SDL_RaiseWindow(on->sdl);
        SDL_SetWindowInputFocus(on->sdl);
        const auto frames_until = [&](auto done) {
            for (int i = 0; i < 2000 && !done(); ++i) {
                std::this_thread::sleep_for(5ms);
                frame();
            }
        };
        frames_until([&] { return SDL_GetKeyboardFocus() == on->sdl; });
        ASSERT_EQ(SDL_GetKeyboardFocus(), on->sdl) << "the window has no keyboard focus";
        const auto hovered = [&] { return ImGui::GetCurrentContext()->HoveredId == box->id; };
        ASSERT_TRUE(x11_move_pointer(on->sdl, static_cast<int>(in_pixels.x), static_cast<int>(in_pixels.y)));
        frames_until(hovered);
        ASSERT_TRUE(hovered());
        for (int i = 0; i < 6; ++i) {
            frame();
            EXPECT_TRUE(hovered()) << "frame " << i << ": the pointer is at " << ImGui::GetIO().MousePos.x << ", "
                                   << ImGui::GetIO().MousePos.y;
        }
        const bool was = app->config_ui().working_config.payments.enabled;
        click(in_pixels.x, in_pixels.y);
        EXPECT_NE(app->config_ui().working_config.payments.enabled, was) << "the click missed the box";
    }
}

// F1, then the keyboard alone: the arrow keys reach the Location tab, a check box on its page and
// the bottom bar's SAVE & APPLY, the space bar presses each, and the change is saved.
TEST_F(AppWindow, TheKeyboardAloneChangesAFieldAndSaves) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-app-keyboard-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "config.toml";
    auto config = new_york_config();
    config.location.israel = false;
    ASSERT_TRUE(config.save(path));
    start(config, {}, path);
    SeenWidgets seen;
    // A key held for one frame, as the toolkit reads the keys once a frame.
    const auto press = [&](SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        // SDL's own key events carry the modifiers held, which the toolkit reads from them.
        e.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
        push(e);
        frame();
        e.type = SDL_KEYUP;
        push(e);
        frame();
    };
    // Presses `code` until the keyboard's focus is on the widget named `name`.
    const auto reach = [&](std::string_view name, kit::WidgetKind kind, SDL_Scancode code) {
        for (int i = 0; i < 80; ++i) {
            const auto target = seen.find(name, kind);
            if (target && target->id != 0 && ImGui::GetCurrentContext()->NavId == target->id) return true;
            press(code);
        }
        return false;
    };
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    // The focus starts on the Home page's first card; Up reaches the tabs above it (a first key
    // may only show where the focus is).
    press(SDL_SCANCODE_UP);
    press(SDL_SCANCODE_UP);
    ASSERT_TRUE(reach("Location", kit::WidgetKind::button, SDL_SCANCODE_RIGHT) ||
                reach("Location", kit::WidgetKind::button, SDL_SCANCODE_LEFT));
    press(SDL_SCANCODE_SPACE);
    ASSERT_EQ(app->config_ui().owner_page, OwnerPage::location);
    ASSERT_TRUE(reach("Use Israel calendar rules", kit::WidgetKind::check, SDL_SCANCODE_DOWN));
    press(SDL_SCANCODE_SPACE);
    EXPECT_TRUE(app->config_ui().working_config.location.israel);
    // Down from the page's last widget lands in the bottom bar, on the button nearest below it.
    ASSERT_TRUE(reach("CLOSE WITHOUT SAVING", kit::WidgetKind::button, SDL_SCANCODE_DOWN));
    ASSERT_TRUE(reach("SAVE & APPLY", kit::WidgetKind::button, SDL_SCANCODE_LEFT));
    press(SDL_SCANCODE_SPACE);
    frame_after_save();
    EXPECT_FALSE(app->settings_open());
    EXPECT_TRUE(app->config().location.israel);
    auto on_disk = config::AppConfig::load_or_default(path);
    ASSERT_TRUE(on_disk);
    EXPECT_TRUE(on_disk->location.israel);
    remove_after_the_app(dir);
}

// Driven by the keyboard alone: each setup step and page puts the focus on its first field (a
// step without one, on its button forward), a kit button with the focus is drawn as the toolkit
// draws a focused widget, and the page keys stay with the window while it is open. Writes
// build/settings-pictures/focused-tab.png to look at.
TEST_F(AppWindow, TheKeyboardAloneSeesWhereItIsAndLeavesTheTestClock) {
    SeenWidgets seen;
    const auto press = [&](SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        // SDL's own key events carry the modifiers held, which the toolkit reads from them.
        e.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
        push(e);
        frame();
        e.type = SDL_KEYUP;
        push(e);
        frame();
    };
    const auto focused = [&](std::string_view name, kit::WidgetKind kind) {
        const auto target = seen.find(name, kind);
        return target && target->id != 0 && ImGui::GetCurrentContext()->NavId == target->id;
    };

    auto first_run = new_york_config();
    first_run.onboarding_completed = false;
    start(first_run);
    frame();
    ASSERT_TRUE(app->settings_open());
    EXPECT_TRUE(focused("BEGIN SETUP", kit::WidgetKind::button)) << "the welcome has no field";
    // After the pointer was used the first key only shows the focus; nothing is below the button.
    press(SDL_SCANCODE_DOWN);
    EXPECT_TRUE(focused("BEGIN SETUP", kit::WidgetKind::button));
    press(SDL_SCANCODE_SPACE);
    ASSERT_EQ(app->config_ui().onboarding_step, 1);
    EXPECT_TRUE(focused("zip_code", kit::WidgetKind::text));
    press(SDL_SCANCODE_DOWN);
    EXPECT_FALSE(focused("zip_code", kit::WidgetKind::text)) << "Down moves on from the first field";
    EXPECT_NE(ImGui::GetCurrentContext()->NavId, 0u);
    for (std::uint8_t step = 2; step <= 4; ++step) {
        app->config_ui().onboarding_step = step;  // as NEXT leaves it
        frame();
        frame();
    }
    EXPECT_TRUE(focused("FINISH & START DISPLAY", kit::WidgetKind::button)) << "the review has no field";

    start(new_york_config());
    key(SDLK_F1);
    frame();
    frame();
    ASSERT_TRUE(app->settings_open());
    const auto first_card = seen.find_starting("Tefillah times\n");
    ASSERT_TRUE(first_card);
    EXPECT_EQ(ImGui::GetCurrentContext()->NavId, first_card->id) << "the Home page's first card has the focus";
    for (const SDL_Scancode code :
         {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_PAGEUP}) {
        press(code);
        EXPECT_EQ(app->test_clock().day_offset, 0) << "the page keys stay with the window";
    }
    // Up from the page reaches the tabs, and along them the Location tab.
    press(SDL_SCANCODE_UP);
    for (int i = 0; i < 10 && !focused("Location", kit::WidgetKind::button); ++i) press(SDL_SCANCODE_RIGHT);
    for (int i = 0; i < 10 && !focused("Location", kit::WidgetKind::button); ++i) press(SDL_SCANCODE_LEFT);
    ASSERT_TRUE(focused("Location", kit::WidgetKind::button));
    const auto tab = *seen.find("Location", kit::WidgetKind::button);
    window->request_capture();
    frame();
    const platform::RgbaImage* picture = window->last_capture();
    ASSERT_NE(picture, nullptr);
    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
    std::filesystem::create_directories(dir);
    auto png = platform::encode_png(*picture);
    ASSERT_TRUE(png) << png.error();
    std::ofstream(dir / "focused-tab.png", std::ios::binary) << *png;
    // The toolkit's focus frame: its navigation colour in a ring just outside the button.
    const ImVec4 nav = ImGui::GetStyle().Colors[ImGuiCol_NavHighlight];
    const auto near = [](int a, float b) { return std::abs(a - static_cast<int>(b * 255)) <= 24; };
    int ring = 0;
    for (int y = static_cast<int>(tab.min.y) - 6; y <= static_cast<int>(tab.max.y) + 6; ++y)
        for (int x = static_cast<int>(tab.min.x) - 6; x <= static_cast<int>(tab.max.x) + 6; ++x) {
            if (x < 0 || y < 0 || x >= static_cast<int>(picture->width) || y >= static_cast<int>(picture->height))
                continue;
            const bool inside = x > tab.min.x && x < tab.max.x - 1 && y > tab.min.y && y < tab.max.y - 1;
            if (inside) continue;
            const std::size_t i = (static_cast<std::size_t>(y) * picture->width + static_cast<std::size_t>(x)) * 4;
            if (near(picture->pixels[i], nav.x) && near(picture->pixels[i + 1], nav.y) &&
                near(picture->pixels[i + 2], nav.z))
                ++ring;
        }
    EXPECT_GT(ring, static_cast<int>(tab.max.x - tab.min.x)) << "the focused tab is drawn with the focus frame";
    press(SDL_SCANCODE_SPACE);
    EXPECT_EQ(app->config_ui().owner_page, OwnerPage::location);
    EXPECT_TRUE(focused("zip_code", kit::WidgetKind::text)) << "a page opens with the focus on its first field";
}

// One scroll area serves every page and every setup step: each opens at its top, after another
// was left scrolled down and when the window opens again.
TEST_F(AppWindow, PagesAndStepsOpenAtTheirTop) {
    const auto area_of = [](std::string_view name) -> ImGuiWindow* {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && std::string_view(w->Name).find(name) != std::string_view::npos) return w;
        return nullptr;
    };
    // The wheel turned over the area, as a hand scrolls it.
    const auto scroll_down = [&](std::string_view name) {
        ImGuiWindow* area = area_of(name);
        EXPECT_NE(area, nullptr) << name;
        if (area == nullptr) return 0.0f;
        move_pointer(area->Pos.x + area->Size.x / 2, area->Pos.y + area->Size.y / 2);
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        // As SDL reports a turn, in whole and precise steps: backends read one or the other.
        e.wheel.y = -10;
        e.wheel.preciseY = -10;
        push(e);
        frame();
        frame();
        return area->Scroll.y;
    };
    const auto top_of = [&](std::string_view name) {
        frame();
        frame();
        ImGuiWindow* area = area_of(name);
        EXPECT_NE(area, nullptr) << name;
        return area == nullptr ? -1.0f : area->Scroll.y;
    };
    start(new_york_config());
    SeenWidgets seen;
    key(SDLK_F1);
    frame();
    frame();
    const auto tab = [&](std::string_view name) {
        const auto drawn = seen.find(name, kit::WidgetKind::button);
        ASSERT_TRUE(drawn) << name;
        click((drawn->min.x + drawn->max.x) / 2, (drawn->min.y + drawn->max.y) / 2);
    };
    tab("Advanced");
    ASSERT_EQ(app->config_ui().owner_page, OwnerPage::advanced);
    ASSERT_GT(scroll_down("##owner_page"), 0);
    tab("Tefillos");
    ASSERT_EQ(app->config_ui().owner_page, OwnerPage::tefillos);
    EXPECT_EQ(top_of("##owner_page"), 0) << "a page opens at its top";
    tab("Advanced");
    EXPECT_EQ(top_of("##owner_page"), 0) << "a page opens at its top again";
    ASSERT_GT(scroll_down("##owner_page"), 0);
    key(SDLK_F1);
    frame();
    ASSERT_FALSE(app->settings_open());
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    EXPECT_EQ(top_of("##owner_page"), 0) << "the window opens at the top of its page";

    auto first_run = new_york_config();
    first_run.onboarding_completed = false;
    start(first_run);
    // The longest steps; at least one of them scrolls in the window.
    std::uint8_t scrolled = 0;
    for (const std::uint8_t step : {3, 1, 2}) {
        app->config_ui().onboarding_step = step;
        frame();
        frame();
        if (scroll_down("##onboarding_step") > 0) {
            scrolled = step;
            break;
        }
    }
    ASSERT_NE(scrolled, 0);
    app->config_ui().onboarding_step = scrolled == 1 ? 2 : 1;
    EXPECT_EQ(top_of("##onboarding_step"), 0) << "a step opens at its top";
}

// A board whose Mincha comes from an automatic rule shows that rule on the guided setup's
// Tefillos step, not only fixed times.
TEST_F(AppWindow, TheTefillosStepShowsTheRulesThatGiveATefillah) {
    auto config = new_york_config();
    config.onboarding_completed = false;
    config.services.mincha.clear();
    config.services.rules.resize(1);
    config.services.rules[0].service = config::ServiceKind::mincha;
    start(config);
    ASSERT_TRUE(app->config_ui().show_onboarding);
    app->config_ui().onboarding_step = 3;
    SeenWidgets seen;
    frame();
    frame();
    EXPECT_TRUE(seen.find("Rule 1")) << "the automatic rules' section is open";
    EXPECT_TRUE(seen.find("service", kit::WidgetKind::choice));
}

// The guided setup's step strip holds its five labels inside its frame, on one row.
TEST_F(AppWindow, GuidedSetupStepStripHoldsItsLabels) {
    auto config = new_york_config();
    config.onboarding_completed = false;
    start(config);
    SeenWidgets seen;
    frame();
    const auto strip = seen.find("step_strip");
    ASSERT_TRUE(strip);
    for (std::size_t s = 0; s < onboarding_step_labels.size(); ++s) {
        const std::string label = std::to_string(s + 1) + "  " + std::string(onboarding_step_labels[s]);
        const auto drawn = seen.find(label);
        ASSERT_TRUE(drawn) << label;
        EXPECT_GE(drawn->min.y, strip->min.y + 5) << label;
        EXPECT_LE(drawn->max.y, strip->max.y - 5) << label;
        EXPECT_GE(drawn->min.x, strip->min.x + 7) << label;
        EXPECT_LE(drawn->max.x, strip->max.x - 7) << label;
        EXPECT_EQ(drawn->min.y, seen.find("1  Welcome")->min.y) << label;
    }
}

// The guided setup's button bar stays where it is from step to step, so a tap on NEXT lands on
// the next step's NEXT, whatever each step holds.
TEST_F(AppWindow, GuidedSetupButtonBarStaysInPlaceFromStepToStep) {
    auto config = new_york_config();
    config.onboarding_completed = false;
    start(config);
    ASSERT_TRUE(app->config_ui().show_onboarding);
    SeenWidgets seen;
    std::optional<float> bar_top;
    for (std::size_t step = 0; step < onboarding_step_labels.size(); ++step) {
        app->config_ui().onboarding_step = static_cast<std::uint8_t>(step);
        frame();
        seen.clear();
        frame();
        frame();
        const auto later = seen.find("SET UP LATER", kit::WidgetKind::button);
        ASSERT_TRUE(later) << onboarding_step_labels[step];
        if (!bar_top) bar_top = later->min.y;
        EXPECT_EQ(later->min.y, *bar_top) << onboarding_step_labels[step];
    }
}

// Hebrew outside the fields is drawn in display order in the real window: the guided setup's review
// grid and an issue that quotes a Hebrew title, the Home page's Location card and Board summary,
// and a multi-line box while it is not being edited. Writes build/settings-pictures/
// setup-review-hebrew.png and owner-home-hebrew.png to look at.
TEST_F(AppWindow, HebrewOutsideTheFieldsIsDrawnInDisplayOrder) {
    const std::string place = "\u05D9\u05E8\u05D5\u05E9\u05DC\u05D9\u05DD";  // Jerusalem
    const auto shown = [](std::string_view logical) {
        return testing::without_blanks(text::remove_invisible_format(text::visual(logical)));
    };
    ASSERT_NE(shown(place), place);
    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
    std::filesystem::create_directories(dir);
    const auto shoot = [&](const std::string& name) {
        window->request_capture();
        frame();
        const platform::RgbaImage* picture = window->last_capture();
        ASSERT_NE(picture, nullptr);
        auto png = platform::encode_png(*picture);
        ASSERT_TRUE(png) << png.error();
        std::ofstream(dir / (name + ".png"), std::ios::binary) << *png;
    };
    // The rows drawn across the window on the line of the widget `name` (a label before any
    // other widget of that name), or inside it, once the page is scrolled to show it.
    SeenWidgets seen;
    const auto rows_at = [&](std::string_view name, const char* window_name,
                             bool whole_row) -> std::vector<std::string> {
        auto drawn = seen.find(name, kit::WidgetKind::other);
        if (!drawn) drawn = seen.find(name);
        EXPECT_TRUE(drawn) << name;
        ImGuiWindow* area = testing::page_area(window_name);
        EXPECT_NE(area, nullptr);
        if (!drawn || area == nullptr) return {};
        if (drawn->min.y < area->Pos.y || drawn->max.y > area->Pos.y + area->Size.y) {
            area->ScrollTarget.y = area->Scroll.y + drawn->min.y - area->Pos.y - 20;
            area->ScrollTargetCenterRatio.y = 0;
            frame();
            seen.clear();
            frame();
            drawn = seen.find(name, drawn->kind);
            EXPECT_TRUE(drawn) << name;
            if (!drawn) return {};
        }
        const ImDrawData* data = ImGui::GetDrawData();
        EXPECT_NE(data, nullptr);
        if (data == nullptr) return {};
        const ImVec2 min = whole_row ? ImVec2(0, drawn->min.y) : drawn->min;
        const ImVec2 max = whole_row ? ImVec2(1e9f, drawn->max.y - 2) : drawn->max;
        return testing::drawn_rows(testing::drawn_letters(*data, window_name), min, max);
    };
    using Rows = std::vector<std::string>;

    auto config = new_york_config();
    config.location.name = place;
    config.onboarding_completed = false;
    config.ticker_text = "\u05E9\u05D1\u05EA \u05E9\u05DC\u05D5\u05DD\nWelcome \u05D1\u05E8\u05D5\u05DB\u05D9\u05DD";
    start(config);
    ASSERT_TRUE(app->config_ui().show_onboarding);
    app->config_ui().onboarding_step = 4;
    frame();
    frame();
    EXPECT_EQ(rows_at("Location", "Welcome to Korvane", true), Rows{"Location" + shown(place)}) << "the review grid";
    shoot("setup-review-hebrew");

    // An issue quoting a Hebrew title: the English sentence reads left to right, the title is reordered.
    const std::string title = "\u05E9\u05D9\u05E2\u05D5\u05E8 \u05EA\u05E0\u05D9\u05D0";
    app->config_ui().working_config.classes.items = {{"25:00", title}};
    app->config_ui().note_change();
    frame();
    frame();
    const std::string issue = "Shiur time \"25:00\" for \"" + title + "\" must use HH:MM (24-hour).";
    EXPECT_EQ(rows_at("\u2022 " + issue, "Welcome to Korvane", false), Rows{shown("\u2022 " + issue)});

    config.onboarding_completed = true;
    start(config);
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    ASSERT_EQ(app->config_ui().owner_page, OwnerPage::home);
    seen.clear();
    frame();
    frame();
    EXPECT_EQ(rows_at("Location & weather\n" + place + "    >", "Owner Center", false),
              (Rows{"Location&weather", shown(place) + ">"}))
        << "the Location & weather card";
    EXPECT_EQ(rows_at("Location", "Owner Center", true), Rows{"Location" + shown(place)}) << "the Board summary";
    shoot("owner-home-hebrew");

    // A multi-line box shows each line in display order until it is being edited.
    app->config_ui().owner_page = OwnerPage::weekly_content;
    frame();
    seen.clear();
    frame();
    frame();
    EXPECT_EQ(rows_at("ticker_text", "Owner Center", false),
              (Rows{shown("\u05E9\u05D1\u05EA \u05E9\u05DC\u05D5\u05DD"),
                    shown("Welcome \u05D1\u05E8\u05D5\u05DB\u05D9\u05DD")}));
}

// The Owner Center lists the working copy's issues above its bottom bar, and the field an issue
// names is outlined in the warning colour on its page. Writes build/settings-pictures/
// owner-issues.png to look at.
TEST_F(AppWindow, OwnerCenterListsTheIssuesAndOutlinesTheirFields) {
    start(new_york_config());
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    ConfigUi& ui = app->config_ui();
    // A time the page's field keeps as stored: a number field holds its value in its bounds.
    ui.working_config.services.shacharis = {"6am"};
    ui.working_config.zmanim.alos_minutes_before_sunrise = 400;
    ui.note_change();
    ui.owner_page = OwnerPage::tefillos;
    SeenWidgets seen;
    frame();
    frame();
    ImGuiWindow* center = ImGui::FindWindowByName("Owner Center");
    ASSERT_NE(center, nullptr);
    for (const char* issue : {"\u2022 Shacharis time \"6am\" must use HH:MM (24-hour).",
                              "\u2022 Alos offset must be between 0 and 300 minutes."}) {
        const auto listed = seen.find(issue);
        ASSERT_TRUE(listed) << issue;
        EXPECT_LT(listed->max.y, center->DC.CursorMaxPos.y - 50) << "above the bottom bar";
    }
    EXPECT_TRUE(seen.find("Fix 2 highlighted configuration issue(s) before saving."));
    const auto outlined = seen.find("flagged: services.shacharis[0]");
    ASSERT_TRUE(outlined) << "its section opens and the field is outlined";

    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
    std::filesystem::create_directories(dir);
    window->request_capture();
    frame();
    const platform::RgbaImage* picture = window->last_capture();
    ASSERT_NE(picture, nullptr);
    auto png = platform::encode_png(*picture);
    ASSERT_TRUE(png) << png.error();
    std::ofstream(dir / "owner-issues.png", std::ios::binary) << *png;
    // The outline runs two points outside the field.
    const std::size_t x = static_cast<std::size_t>(outlined->min.x) - 2;
    const std::size_t y = static_cast<std::size_t>((outlined->min.y + outlined->max.y) / 2);
    const std::size_t i = (y * picture->width + x) * 4;
    EXPECT_EQ((std::array<int, 3>{picture->pixels[i], picture->pixels[i + 1], picture->pixels[i + 2]}),
              (std::array<int, 3>{0xFF, 0x80, 0x80}));
}

// Every letter of every Owner Center page and guided-setup step stands out from the fill under
// it, in the real window.
TEST_F(AppWindow, SettingsTextIsReadableOnItsFills) {
    const auto check = [&](const std::string& name) {
        const char* window_name = app->config_ui().show_onboarding ? "Welcome to Korvane" : "Owner Center";
        testing::each_screenful(
            window_name, [&] { frame(); },
            [&] {
                const ImDrawData* data = ImGui::GetDrawData();
                ASSERT_NE(data, nullptr);
                EXPECT_GT(testing::quads_of(*data, {window_name}).size(), 100u) << name;
                // Tooltips and drop-down lists are windows of their own over the settings window.
                const auto quads = testing::quads_of(*data, {window_name, "##Tooltip", "##Combo"});
                for (const auto& poor : testing::poor_contrast(quads, 4.5))
                    ADD_FAILURE() << name << ": " << testing::describe(poor);
            });
    };
    auto config = new_york_config();
    config.services.rules.resize(1);  // the rule editor's widgets too
    config.remote_management.board_token = "token";
    config.remote_management.board_id = "board";
    // Issues open the closed sections that hold their fields, and list themselves.
    const auto with_issues = [&] {
        ConfigUi& ui = app->config_ui();
        ui.working_config.location.latitude = 91;
        ui.working_config.services.rules.resize(1);
        ui.working_config.services.rules[0].offset_minutes = 800;
        ui.error_text = "Failed to save: disk full";
        ui.note_change();
    };
    start(config);
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    with_issues();
    for (const auto& info : owner_pages) {
        app->config_ui().owner_page = info.page;
        check("owner-" + std::string(info.tab_label));
    }
    config.onboarding_completed = false;
    start(config);
    with_issues();
    for (std::size_t step = 0; step < onboarding_step_labels.size(); ++step) {
        app->config_ui().onboarding_step = static_cast<std::uint8_t>(step);
        check("setup-" + std::string(onboarding_step_labels[step]));
    }

    // The ready card of a setup without issues, and the tooltip of SET UP LATER.
    start(config);
    app->config_ui().onboarding_step = 4;
    frame();
    ASSERT_TRUE(app->config_ui().shown_state.issues.empty());
    check("setup-ready");
    app->config_ui().onboarding_step = 0;
    // The bar settles where the step puts it.
    ASSERT_TRUE(point_at("SET UP LATER"));
    ASSERT_NE(ImGui::FindWindowByName("##Tooltip_00"), nullptr);
    check("setup-tooltip");
    move_pointer(-1, -1);

    // A font file refused on the Advanced page, its section open.
    config.onboarding_completed = true;
    start(config);
    key(SDLK_F1);
    frame();
    open_a_refused_font_file(app->config_ui());
    check("owner-Advanced-refused");
}

// While the settings window is open the board does not take its file's changes; SAVE & APPLY
// writes the working copy and the board runs on it from the frame after the write.
TEST_F(AppWindow, HotReloadWaitsForTheSettingsWindowAndSaveAppliesAtOnce) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-app-settings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "config.toml";
    auto config = new_york_config();
    config.ticker_text = "From the start";
    ASSERT_TRUE(config.save(path));
    start(config, {}, path);

    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    auto changed = config;
    changed.ticker_text = "From the file";
    ASSERT_TRUE(changed.save(path));
    steady_now += 2s;
    frame();
    EXPECT_EQ(app->config().ticker_text, "From the start") << "no reload under the open window";
    key(SDLK_ESCAPE);
    frame();
    frame();
    // The waiting check runs once the window closes; the change is taken when the next check, 750 ms
    // on, finds the file as it was.
    steady_now += 750ms;
    frame();
    // The file is read on a worker; the next frame applies it.
    app->wait_for_config_load();
    frame();
    EXPECT_EQ(app->config().ticker_text, "From the file") << "the waiting check runs once the window closes";

    key(SDLK_F1);
    frame();
    app->config_ui().working_config.ticker_text = "Saved in the window";
    frame();
    ImGuiWindow* center = ImGui::FindWindowByName("Owner Center");
    ASSERT_NE(center, nullptr);
    // SAVE & APPLY is the bottom bar's first button: 10 points in, 7 points above the bar's foot.
    const ImGuiID save_id = ImHashStr("##button", 0, ImHashStr("save", 0, center->ID));
    const float x = center->DC.CursorStartPos.x + 10 + 75;
    const float y = center->DC.CursorMaxPos.y - 7 - 18;
    move_pointer(x, y);
    EXPECT_EQ(ImGui::GetCurrentContext()->HoveredId, save_id);
    click(x, y);
    frame_after_save();
    EXPECT_FALSE(app->settings_open());
    EXPECT_EQ(app->config().ticker_text, "Saved in the window");
    frame();
    EXPECT_THAT(app->data()->ticker_text, ::testing::HasSubstr("Saved in the window"));
    auto saved = config::AppConfig::load_or_default(path);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->ticker_text, "Saved in the window");
    remove_after_the_app(dir);
}

// SAVE & APPLY writes the file on a worker: the frames go on with the running configuration while
// the write takes its time, and the saved document runs once the file holds it. The settings
// window asked for meanwhile opens then, on what was saved. A write that fails opens the window
// again with the owner's copy and the cause, and the board runs on as it was.
TEST_F(AppWindow, SaveAndApplyWritesOnAWorkerWhileTheFramesGoOn) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-app-save-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "config.toml";
    auto config = new_york_config();
    config.ticker_text = "Before";
    ASSERT_TRUE(config.save(path));
    start(config, {}, path);
    const auto on_disk = [&] { return config::AppConfig::load_or_default(path).value_or(config::AppConfig{}); };

    // Each write waits for its own gate; the first three are the test's.
    std::promise<void> gates[3];
    std::shared_future<void> opened[3];
    for (int k = 0; k < 3; ++k) opened[k] = gates[k].get_future().share();
    bool released[3] = {false, false, false};
    const auto release = [&](int k) {
        if (!std::exchange(released[k], true)) gates[k].set_value();
    };
    std::atomic<int> writes{0};
    std::string failure;  // set before the write it fails
    std::mutex failure_mutex;
    app->set_config_saver([&](const config::AppConfig& document, const std::filesystem::path& file) -> Result<void> {
        opened[std::min(writes++, 2)].wait();
        std::lock_guard lock(failure_mutex);
        if (!failure.empty()) return fail(failure);
        return document.save(file);
    });
    struct Gates {
        std::function<void()> open_all;
        ~Gates() { open_all(); }
    } gates_at_exit{[&] {
        // The board, whose saver holds this test's gates, goes before them, with any write it waits for.
        for (int k = 0; k < 3; ++k) release(k);
        app.reset();
    }};
    const auto click_save = [&] {
        ImGuiWindow* center = ImGui::FindWindowByName("Owner Center");
        ASSERT_NE(center, nullptr);
        // SAVE & APPLY is the bottom bar's first button: 10 points in, 7 points above the bar's foot.
        click(center->DC.CursorStartPos.x + 10 + 75, center->DC.CursorMaxPos.y - 7 - 18);
    };
    const auto save_in_window = [&](const std::string& ticker) {
        if (!app->settings_open()) key(SDLK_F1);
        frame();
        ASSERT_TRUE(app->settings_open());
        app->config_ui().working_config.ticker_text = ticker;
        app->config_ui().note_change();
        frame();
        click_save();
    };

    save_in_window("Saved while the board ran");
    EXPECT_FALSE(app->settings_open());
    EXPECT_TRUE(app->saving_config());
    key(SDLK_F1);  // asked for while the save is under way
    for (int i = 0; i < 30; ++i) {
        frame();
        EXPECT_EQ(app->config().ticker_text, "Before");
        EXPECT_THAT(app->data()->ticker_text, ::testing::HasSubstr("Before"));
    }
    EXPECT_EQ(writes.load(), 1);
    EXPECT_TRUE(app->saving_config());
    EXPECT_FALSE(app->settings_open()) << "the window opens once the save is done";
    EXPECT_EQ(on_disk().ticker_text, "Before");
    release(0);
    app->wait_for_config_save();
    frame();
    EXPECT_FALSE(app->saving_config());
    EXPECT_EQ(app->config().ticker_text, "Saved while the board ran");
    EXPECT_EQ(on_disk().ticker_text, "Saved while the board ran");
    ASSERT_TRUE(app->settings_open());
    EXPECT_EQ(app->config_ui().working_config.ticker_text, "Saved while the board ran");
    EXPECT_FALSE(app->config_ui().error_text);

    {
        std::lock_guard lock(failure_mutex);
        failure = "disk full";
    }
    save_in_window("Kept for another try");
    EXPECT_FALSE(app->settings_open());
    release(1);
    app->wait_for_config_save();
    frame();
    frame();
    ASSERT_TRUE(app->settings_open()) << "a failed save opens the window again";
    ASSERT_TRUE(app->config_ui().error_text);
    EXPECT_EQ(*app->config_ui().error_text, "Failed to save: " + path.string() + ": disk full");
    EXPECT_EQ(app->config_ui().working_config.ticker_text, "Kept for another try");
    EXPECT_EQ(app->config().ticker_text, "Saved while the board ran");
    EXPECT_EQ(on_disk().ticker_text, "Saved while the board ran");
    const auto pictures = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
    std::filesystem::create_directories(pictures);
    window->request_capture();
    frame();
    const platform::RgbaImage* picture = window->last_capture();
    ASSERT_NE(picture, nullptr);
    auto png = platform::encode_png(*picture);
    ASSERT_TRUE(png) << png.error();
    std::ofstream(pictures / "owner-save-failed.png", std::ios::binary) << *png;

    {
        std::lock_guard lock(failure_mutex);
        failure.clear();
    }
    release(2);
    click_save();
    app->wait_for_config_save();
    frame();
    EXPECT_FALSE(app->settings_open());
    EXPECT_EQ(app->config().ticker_text, "Kept for another try");
    EXPECT_EQ(on_disk().ticker_text, "Kept for another try");
    remove_after_the_app(dir);
}

// An editor that rewrites the file in place and pauses after its first line, long enough for the
// hot reload to load that line alone: a document of defaults that validates but has not completed
// its setup. The running board stays out of its guided setup, so it loads every later write; the
// last-known-good copy stays the good file until a write has held still for 10 s.
TEST_F(AppWindow, AnEditorPausingMidWriteNeverReplacesTheGoodCopyNorOpensTheSetup) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-app-midwrite-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "config.toml";
    const auto copy = config::last_good_config_path(path);
    auto config = new_york_config();
    config.ticker_text = "Written whole";
    ASSERT_TRUE(config.save(path));
    ASSERT_TRUE(config::load_config(path));  // start-up keeps the file as the good copy
    const std::string good = *read_file(path);
    ASSERT_EQ(*read_file(copy), good);
    start(config, {}, path);
    // A frame, and the read of the file that it may have started on the worker.
    const auto frame_and_read = [&] {
        frame();
        app->wait_for_config_load();
    };

    std::string last_write;
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        config.ticker_text = "Written whole, round " + std::string(static_cast<std::size_t>(round), '+');
        last_write = config::document_to_toml(config, config::TomlLayout::file);
        const std::size_t first_line = last_write.find('\n') + 1;
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, last_write.data(), first_line), static_cast<ssize_t>(first_line));
        for (auto paused = 0ms; paused < 1600ms; paused += 16ms) frame_and_read();
        EXPECT_EQ(app->config().ticker_text, "") << "the first line was loaded on its own";
        EXPECT_FALSE(app->settings_open());
        EXPECT_FALSE(app->config_ui().show_onboarding);
        const std::size_t rest = last_write.size() - first_line;
        ASSERT_EQ(::write(fd, last_write.data() + first_line, rest), static_cast<ssize_t>(rest));
        ::close(fd);
        for (auto after = 0ms; after < 2s; after += 16ms) frame_and_read();
        EXPECT_EQ(app->config().ticker_text, config.ticker_text);
        app->wait_for_config_copy();
        EXPECT_EQ(*read_file(copy), good) << "a file that changed within 10 s became the good copy";
    }
    for (int second = 0; second < 11; ++second) {
        steady_now += 1s;
        frame_and_read();
    }
    app->wait_for_config_copy();
    EXPECT_EQ(*read_file(copy), last_write);
    EXPECT_EQ(app->config().ticker_text, config.ticker_text);
    EXPECT_TRUE(app->config().onboarding_completed);
    EXPECT_FALSE(app->settings_open());
    remove_after_the_app(dir);
}

// Through the Shema countdown the board beeps for the configured number of seconds, once per
// displayed second, and the whole board flashes at the configured rate on the input clock.
TEST_F(AppWindow, ShemaCountdownBeepsAndFlashesAtTheConfiguredRate) {
    auto config = new_york_config();
    config.alerts.sof_zman_ksh_sound_seconds = 3;
    config.alerts.sof_zman_ksh_flash_hz = 1.0f;  // the default is 2 Hz: the times below tell them apart
    start(config);
    ASSERT_TRUE(app->shema_row());
    EXPECT_FALSE(app->data()->sof_zman_ksh_countdown) << "10:00 in New York is past the latest Shema";

    // 100 seconds before the latest Shema of 12 February 2026 (New York is 5 hours behind UTC).
    const auto latest_utc = date::sys_days{date::year{2026} / 2 / 12} + 5h + *app->shema_row();
    std::vector<std::uint64_t> beeps;
    for (int second = 0; second < 5; ++second) {
        utc_now = latest_utc - 100s + std::chrono::seconds(second) - 16ms;
        frame();
        ASSERT_TRUE(app->data()->sof_zman_ksh_countdown);
        EXPECT_EQ(*app->data()->sof_zman_ksh_countdown, 100 - second);
        frame();  // a second frame in the same second does not beep again
        beeps.push_back(app->alarm().beep_count());
    }
    EXPECT_EQ(beeps, (std::vector<std::uint64_t>{1, 2, 3, 3, 3}));

    // A point of the board between the middle and the bottom row, where no panel covers the flash.
    const config::AppConfig& running = app->config();
    const ui::BoardInputs inputs{.branding = running.branding,
                                 .payments = running.payments,
                                 .alerts = running.alerts,
                                 .experimental = running.experimental,
                                 .theme = running.ui.theme,
                                 .language = running.ui.language};
    const ui::BoardLayout layout = ui::plan_board({kWidth, kHeight}, *app->data(), inputs);
    const float gap_y = (layout.middle.max.y + layout.bottom.min.y) / 2;
    ASSERT_GT(layout.bottom.min.y - layout.middle.max.y, 2);
    // Red and white phases alternate each whole second of the input clock at 1 Hz.
    std::set<std::array<int, 3>> red, white;
    for (double t : {0.2, 0.7, 1.2, 1.7, 2.2, 3.2}) {
        ImGui::GetCurrentContext()->Time = t;
        const auto pixel = pixel_at(kWidth / 2.0f, gap_y);
        const double used = ImGui::GetTime();  // the frame's own time, after its step
        (static_cast<long long>(used) % 2 == 0 ? red : white).insert(pixel);
    }
    ASSERT_EQ(red.size(), 1u) << "every red frame looks the same";
    ASSERT_EQ(white.size(), 1u) << "every white frame looks the same";
    const auto r = *red.begin(), w = *white.begin();
    EXPECT_GT(r[0] - r[1], w[0] - w[1]) << "the red phase is the redder one";
    EXPECT_GT(w[1], r[1]) << "the white phase is the lighter one";

    // Once the countdown is over the flash and the beeps stop.
    utc_now = latest_utc + 1s;
    frame();
    EXPECT_FALSE(app->data()->sof_zman_ksh_countdown);
    EXPECT_EQ(app->alarm().beep_count(), 0u);
}

// The board itself reports each change of the donation card to the gateway, once per rotation
// slot, with the event body.
TEST_F(AppWindow, PaymentImpressionsReachTheGatewayOncePerRotationSlot) {
    auto certificate = fakes::make_test_certificate();
    fakes::FakeServer gateway(certificate);
    std::atomic<int> answered = 0;
    gateway.post("/api/payments/impression", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
        ++answered;
    });
    gateway.start();
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-app-impression-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    platform::HttpOptions http;
    http.ca_bundle_path = certificate.write_certificate(dir).string();

    auto config = new_york_config();
    config.payments.enabled = true;
    config.payments.gateway_enabled = true;
    config.payments.track_impressions = true;
    config.payments.gateway_base_url = gateway.base_url();
    config.payments.campaign_id = "winter";
    config.payments.rotation_seconds = 10;
    config.payments.zelle = {true, "donate@shul.test", "https://pay.shul.test/zelle", "", std::nullopt};
    config.payments.cash_app = {true, "$ShulFund", "", "", std::nullopt};
    ImGui::GetCurrentContext()->Time = 0;
    start(config, http);  // slot 0: the first card is reported at once
    // A method takes its turn once its picture is in; the pictures are made by workers, so the
    // clock waits for them rather than the other way round.
    // A Cash App picture decoded before Zelle's is the only card of slot 0 for a while, and is
    // reported then too: a real impression, which the count below expects. It may come as soon as
    // the first frame, the one start() draws.
    bool cash_app_first = false;
    const auto note_the_first_card = [&] {
        if (app->textures().payment_cash_app && !app->textures().payment_zelle) cash_app_first = true;
    };
    note_the_first_card();
    for (int i = 0; i < 2000 && !(app->textures().payment_zelle && app->textures().payment_cash_app); ++i) {
        ImGui::GetCurrentContext()->Time = 0;
        frame();
        note_the_first_card();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(app->textures().payment_zelle && app->textures().payment_cash_app);
    for (double t : {4.0, 10.5, 12.0, 20.5}) {
        ImGui::GetCurrentContext()->Time = t;
        frame();
    }
    const int expected = cash_app_first ? 4 : 3;
    test_support::wait_until([&] { return answered >= expected; });
    std::this_thread::sleep_for(50ms);
    std::multiset<std::string> bodies;
    for (const auto& r : gateway.requests()) bodies.insert(r.body);
    const auto body = [](std::string_view provider) -> std::string {
        return fmt::format(R"({{"board_id":"main","campaign_id":"winter","provider":"{}","source":"board_panel",)"
                           R"("app_version":"0.7.2"}})",
                           provider);
    };
    std::multiset<std::string> want{body("zelle"), body("cash_app"), body("zelle")};
    if (cash_app_first) want.insert(body("cash_app"));
    EXPECT_EQ(bodies, want);
    remove_after_the_app(dir);
}

// The refresh button of System Status rebuilds the providers at once: a day file written a moment
// ago, which the provider would only look for after five seconds, shows in the next frame.
TEST_F(AppWindow, SystemStatusRefreshRebuildsTheProvidersAtOnce) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-app-refresh-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "days");
    auto config = new_york_config();
    config.overrides.enabled = true;
    config.overrides.dir = (dir / "days").string();
    config.ticker_text = "The configured ticker";
    start(config);
    EXPECT_THAT(app->data()->ticker_text, ::testing::HasSubstr("The configured ticker"));
    // The provider's first look at the folder runs on a worker: the file comes after it.
    for (int i = 0; i < 2000 && !day_files_looked_at(*app); ++i) {
        std::this_thread::sleep_for(2ms);
        frame();
    }
    ASSERT_TRUE(day_files_looked_at(*app));
    std::ofstream(dir / "days" / "2026-02-12.toml") << "ticker_text = \"From today's file\"\n";

    expand();
    click(kStatusX, kRowMiddle);
    ASSERT_TRUE(app->status_open());
    for (int i = 0; i < 3; ++i) frame();  // the window fits its height to its rows
    ImGuiWindow* status = ImGui::FindWindowByName("System Status");
    ASSERT_NE(status, nullptr);
    EXPECT_THAT(app->data()->ticker_text, ::testing::Not(::testing::HasSubstr("From today's file")))
        << "the provider has not looked at the folder again yet";

    // The refresh button is the last row, at the window's bottom left.
    const ImGuiStyle& style = ImGui::GetStyle();
    click(status->Pos.x + style.WindowPadding.x + 20, status->Pos.y + status->Size.y - style.WindowPadding.y - 6);
    frame();
    // The new provider reads the day files on its worker; the frames show them once they are in,
    // within the same displayed second.
    for (int i = 0; i < 2000 && app->data()->ticker_text.find("From today's file") == std::string::npos; ++i) {
        std::this_thread::sleep_for(2ms);
        frame();
    }
    EXPECT_THAT(app->data()->ticker_text, ::testing::HasSubstr("From today's file"));
    EXPECT_TRUE(app->status_open()) << "the window stays open";
    remove_after_the_app(dir);
}

}  // namespace
}  // namespace korvane::app

namespace korvane::app {
namespace {

// A frame that throws halfway through its drawing is counted, and the next frames draw normally.
// What the owner service sends is carried out by the frame: a received configuration is saved
// with the board's own identity and applied, and every command ends in its result, reported with
// the next sync; a screenshot goes up from the window's picture, a rotated credential is saved.
TEST_F(AppWindow, RemoteConfigurationAndCommandsAreCarriedOutAndReported) {
    remote::testing::OwnerFake owner;
    const auto path = owner.dir() / "config.toml";
    auto config = remote_config(owner.base_url());
    ASSERT_TRUE(config.save(path));

    auto received = config;
    received.ticker_text = "From the owner";
    received.remote_management.board_id = "somebody-else";
    const std::string new_token(40, 'n');
    const nlohmann::json commands = nlohmann::json::parse(R"([
        {"id":"c1","command":"enter_test_mode"},
        {"id":"c2","command":"restart_app"},
        {"id":"c3","command":"Refresh_data"},
        {"id":"c4","command":"capture_screenshot"},
        {"id":"c4","command":"capture_screenshot"},
        {"id":"c5","command":"rotate_credentials"}])");
    // The first sync brings the configuration and the commands; later ones bring nothing.
    owner.answers("/api/v2/device/sync",
                  {{200, nlohmann::json{{"config", {{"revision", 5}, {"value", config::document_to_json(received)}}},
                                        {"commands", commands}}
                             .dump()},
                   {200, "{}"}});
    owner.answer("/api/v2/device/screenshots", {200, R"({"id":"shot-1"})"});
    owner.answer("/api/v2/device/credentials/rotate", {200, R"({"board_token":")" + new_token + "\"}"});

    Clocks clocks{[this] { return utc_now; }, [this] { return steady_now; }};
    app = std::make_unique<KorvaneApp>(window->context(), config, path, clocks, owner.http);
    auto frames_until = [&](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            frame();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    };
    ASSERT_TRUE(frames_until([&] { return app->config().ticker_text == "From the owner"; }));
    EXPECT_EQ(app->config().remote_management.board_id, "board-1");
    EXPECT_EQ(app->config().remote_management.applied_revision, 5u);
    EXPECT_EQ(app->test_clock().day_offset, 1);
    auto saved = config::AppConfig::load_or_default(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ticker_text, "From the owner");
    EXPECT_EQ(saved->remote_management.applied_revision, 5u);

    // The later results arrive from the workers; the next sync then goes out at once with all.
    auto reported = [&](const char* id) {
        const auto sent = owner.requests();
        return std::any_of(sent.begin(), sent.end(), [&](const auto& r) {
            return r.path == "/api/v2/device/sync" &&
                   r.body.find(fmt::format("\"id\":\"{}\"", id)) != std::string::npos;
        });
    };
    ASSERT_TRUE(frames_until([&] { return reported("c4") && reported("c5") && app->remote().pending_results.empty(); }))
        << app->remote().pending_results.size();
    EXPECT_EQ(app->config().remote_management.board_token, new_token);
    EXPECT_EQ(config::AppConfig::load_or_default(path)->remote_management.board_token, new_token);
    EXPECT_EQ(app->config().ticker_text, "From the owner");

    const auto sent = owner.requests();
    std::vector<remote::CommandResult> results;
    std::string last_auth;
    for (const auto& r : sent) {
        if (r.path == "/api/v2/device/screenshots") {
            auto picture = platform::decode_image(r.body);
            ASSERT_TRUE(picture) << picture.error();
            EXPECT_EQ(picture->width, static_cast<std::uint32_t>(kWidth));
            // The window's picture as it shows, upright, though the frame handed on only its read.
            ASSERT_NE(window->last_capture(), nullptr);
            EXPECT_TRUE(*picture == *window->last_capture());
        }
        if (r.path != "/api/v2/device/sync") continue;
        last_auth = r.header("Authorization");
        const auto body = nlohmann::json::parse(r.body);
        for (const auto& item : body["command_results"])
            results.push_back(
                {item["id"].get<std::string>(), item["success"].get<bool>(), item["result"].get<std::string>()});
    }
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r.path == "/api/v2/device/screenshots"; }),
        1);
    EXPECT_EQ(last_auth, "Bearer " + new_token);
    EXPECT_THAT(
        results,
        ::testing::UnorderedElementsAre(
            remote::CommandResult{"c1", true, "Test mode enabled with a one-day offset"},
            remote::CommandResult{"c2", false, "Remote restart is not supported on this platform build"},
            remote::CommandResult{"c3", false, "Unknown command rejected"},
            remote::CommandResult{"c4", true, "Screenshot uploaded: shot-1"},
            remote::CommandResult{"c5", true, "Replacement credential persisted; previous credentials revoked"}));
}

// After a rotation, a file the board cannot run as it is must not bring back the revoked
// credential: not a broken file, in place of which the last-known-good copy runs (also after a
// restart), nor an editor's save of a file it opened before the rotation. The next sync goes out
// with the new credential, and the editor's file gets it once it holds still.
TEST_F(AppWindow, AFileAfterARotationNeverBringsBackTheRevokedCredential) {
    struct Case {
        const char* what;
        bool broken;  // else a good file with the credential from before the rotation
    };
    for (const Case c : {Case{"a broken file", true}, Case{"an editor's older file", false}}) {
        SCOPED_TRACE(c.what);
        remote::testing::OwnerFake owner;
        const auto path = owner.dir() / "config.toml";
        const auto copy = config::last_good_config_path(path);
        auto paired = remote::testing::paired_board(new_york_config(), owner.base_url());
        paired.ticker_text = "Before the rotation";
        ASSERT_TRUE(paired.save(path));
        ASSERT_TRUE(config::load_config(path));  // as at start-up, which writes the copy
        const std::string before = *read_file(path);
        owner.answers("/api/v2/device/sync",
                      {{200, R"({"commands":[{"id":"r1","command":"rotate_credentials"}]})"}, {200, "{}"}});
        const std::string new_token(40, 'n');
        owner.answer("/api/v2/device/credentials/rotate", {200, R"({"board_token":")" + new_token + "\"}"});
        Clocks clocks{[this] { return utc_now; }, [this] { return steady_now; }};
        app = std::make_unique<KorvaneApp>(window->context(), paired, path, clocks, owner.http);
        const auto frames_until = [&](auto done) {
            for (int i = 0; i < 3000 && !done(); ++i) {
                frame();
                std::this_thread::sleep_for(2ms);
            }
            return done();
        };
        ASSERT_TRUE(frames_until([&] {
            return app->config().remote_management.board_token == new_token && !app->saving_config() &&
                   app->remote().pending_results.empty() && !app->remote().sync_rx;
        }));
        auto kept = config::AppConfig::from_validated_toml(*read_file(copy));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->remote_management.board_token, new_token) << "the rotation's save wrote the copy too";

        if (c.broken) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "ticker_text = \"unterminated\n";
        } else {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                << std::string(before).replace(before.find("Before the rotation"), 19, "Edited at the board");
        }
        for (int i = 0; i < 2; ++i) {
            steady_now += ConfigWatcher::kInterval;
            frame();
            app->wait_for_config_load();
        }
        frame();
        EXPECT_EQ(app->config().ticker_text, c.broken ? "Before the rotation" : "Edited at the board");
        EXPECT_EQ(app->config().remote_management.board_token, new_token);
        EXPECT_EQ(app->config().remote_management.board_id, "board-1");

        // The next poll is signed with the credential the board holds.
        const auto syncs = [&] {
            std::vector<std::string> signed_with;
            for (const auto& r : owner.requests())
                if (r.path == "/api/v2/device/sync") signed_with.push_back(r.header("Authorization"));
            return signed_with;
        };
        const std::size_t sent = syncs().size();
        steady_now += 60s;
        ASSERT_TRUE(frames_until([&] { return syncs().size() > sent && !app->remote().sync_rx; }));
        EXPECT_EQ(syncs().back(), "Bearer " + new_token);

        if (c.broken) {
            // A restart runs the copy, with the new credential.
            auto restarted = config::load_config(path);
            ASSERT_TRUE(restarted);
            EXPECT_TRUE(restarted->used_last_good);
            EXPECT_EQ(restarted->config.remote_management.board_token, new_token);
        } else {
            // Once the editor's file has held still, it carries the board's credential too.
            ASSERT_TRUE(frames_until([&] {
                auto on_disk = config::AppConfig::from_validated_toml(read_file(path).value_or(""));
                return on_disk && on_disk->remote_management.board_token == new_token && !app->saving_config();
            }));
            auto on_disk = config::AppConfig::load_or_default(path);
            ASSERT_TRUE(on_disk);
            EXPECT_EQ(on_disk->ticker_text, "Edited at the board");
        }
        app.reset();
    }
}

// The owner's edit saved meanwhile takes the credential: saving the running configuration with
// it would write over the edit unseen.
TEST_F(AppWindow, ARotatedCredentialKeepsAnEditOfTheFileNotYetLoaded) {
    const auto on_disk = rotate_while(new_york_config(), [](const std::filesystem::path& path) {
        auto edited = *config::AppConfig::load_or_default(path);
        edited.ticker_text = "Edited beside the board";
        ASSERT_TRUE(edited.save(path));
    });
    EXPECT_EQ(app->config().ticker_text, "Edited beside the board");
    EXPECT_EQ(on_disk.ticker_text, "Edited beside the board");
}

// An emptied file is a save under way, as the hot reload takes it, not an edit: the credential
// goes into the running configuration, not into a document of defaults over it.
TEST_F(AppWindow, ARotatedCredentialTakesNoEmptiedFileForAnEdit) {
    auto config = new_york_config();
    config.ticker_text = "Running before the rotation";
    const auto on_disk =
        rotate_while(config, [](const std::filesystem::path& path) { std::ofstream(path, std::ios::trunc).flush(); });
    EXPECT_EQ(app->config().ticker_text, "Running before the rotation");
    EXPECT_EQ(on_disk.ticker_text, "Running before the rotation");
    EXPECT_EQ(on_disk.location.name, "New York");
}

// The owner's save made while a replaced credential is being written waits for that write, then
// goes with the new credential: neither save is lost, and the old credential is never written back.
TEST_F(AppWindow, ASaveMadeWhileACredentialIsWrittenWaitsAndKeepsBoth) {
    remote::testing::OwnerFake owner;
    const auto path = owner.dir() / "config.toml";
    auto paired = remote::testing::paired_board(new_york_config(), owner.base_url());
    ASSERT_TRUE(paired.save(path));
    owner.answers("/api/v2/device/sync",
                  {{200, R"({"commands":[{"id":"r1","command":"rotate_credentials"}]})"}, {200, "{}"}});
    const std::string new_token(40, 'n');
    owner.answer("/api/v2/device/credentials/rotate", {200, R"({"board_token":")" + new_token + "\"}"});
    Clocks clocks{[this] { return utc_now; }, [this] { return steady_now; }};
    app = std::make_unique<KorvaneApp>(window->context(), paired, path, clocks, owner.http);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    bool released = false;
    std::atomic<int> writes{0};
    app->set_config_saver([&writes, gate](const config::AppConfig& document, const std::filesystem::path& file) {
        if (writes++ == 0) gate.wait();  // the credential's write
        return document.save(file);
    });
    struct AtExit {
        std::function<void()> run;
        ~AtExit() { run(); }
    } at_exit{[&] {
        if (!std::exchange(released, true)) release.set_value();
        app.reset();  // with the write it may wait for
    }};
    const auto frames_until = [&](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            frame();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    };
    ASSERT_TRUE(frames_until([&] { return writes.load() == 1; })) << "the credential is being written";

    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    app->config_ui().working_config.ticker_text = "Saved during the rotation";
    app->config_ui().note_change();
    frame();
    ImGuiWindow* center = ImGui::FindWindowByName("Owner Center");
    ASSERT_NE(center, nullptr);
    click(center->DC.CursorStartPos.x + 10 + 75, center->DC.CursorMaxPos.y - 7 - 18);  // SAVE & APPLY
    EXPECT_FALSE(app->settings_open());
    EXPECT_TRUE(app->saving_config());
    EXPECT_EQ(writes.load(), 1) << "the owner's save waits for the credential's";

    released = true;
    release.set_value();
    ASSERT_TRUE(frames_until([&] { return !app->saving_config(); }));
    EXPECT_EQ(writes.load(), 2);
    EXPECT_EQ(app->config().ticker_text, "Saved during the rotation");
    EXPECT_EQ(app->config().remote_management.board_token, new_token);
    auto on_disk = config::AppConfig::load_or_default(path);
    ASSERT_TRUE(on_disk) << on_disk.error();
    EXPECT_EQ(on_disk->ticker_text, "Saved during the rotation");
    EXPECT_EQ(on_disk->remote_management.board_token, new_token);
}

// A received configuration that cannot be saved is not applied; its revision and the save error
// go out with the next sync, and the commands of the same answer still run.
TEST_F(AppWindow, ARemoteConfigurationThatCannotBeSavedIsRefused) {
    remote::testing::OwnerFake owner;
    // A folder where the file should be: every save fails.
    const auto path = owner.dir() / "config.toml";
    std::filesystem::create_directories(path);
    auto config = remote_config(owner.base_url());
    auto received = config;
    received.ticker_text = "Never shown";
    owner.answers("/api/v2/device/sync",
                  {{200, nlohmann::json{{"config", {{"revision", 6}, {"value", config::document_to_json(received)}}},
                                        {"commands",
                                         {{{"id", "x1"}, {"command", "exit_test_mode"}},
                                          {{"id", "x2"}, {"command", "rotate_credentials"}}}}}
                             .dump()},
                   {200, "{}"}});
    owner.answer("/api/v2/device/credentials/rotate", {200, R"({"board_token":")" + std::string(40, 'n') + "\"}"});
    Clocks clocks{[this] { return utc_now; }, [this] { return steady_now; }};
    app = std::make_unique<KorvaneApp>(window->context(), config, path, clocks, owner.http);
    for (int i = 0; i < 2000 && !app->remote().pending_rejection; ++i) {
        frame();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(app->remote().pending_rejection);
    EXPECT_EQ(app->remote().pending_rejection->revision, 6u);
    EXPECT_FALSE(app->remote().pending_rejection->reason.empty());
    EXPECT_EQ(app->config().ticker_text, config.ticker_text);
    // The commands of the same answer ran in that frame.
    EXPECT_EQ(app->remote().pending_results, (std::vector<remote::CommandResult>{{"x1", true, "Test mode disabled"}}));
    // A replacement credential that cannot be saved leaves the old one in use.
    std::optional<remote::CommandResult> rotation;
    for (int i = 0; i < 2000 && !rotation; ++i) {
        frame();
        std::this_thread::sleep_for(2ms);
        for (const auto& r : app->remote().pending_results)
            if (r.id == "x2") rotation = r;
    }
    ASSERT_TRUE(rotation);
    EXPECT_FALSE(rotation->success);
    EXPECT_TRUE(rotation->result.starts_with("failed to persist replacement credential: ")) << rotation->result;
    EXPECT_EQ(app->config().remote_management.board_token, "secret-token");
    // The next sync reported the refusal.
    std::vector<nlohmann::json> syncs;
    for (int i = 0; i < 2000 && syncs.size() < 2; ++i) {
        frame();
        std::this_thread::sleep_for(2ms);
        syncs.clear();
        for (const auto& r : owner.requests())
            if (r.path == "/api/v2/device/sync") syncs.push_back(nlohmann::json::parse(r.body));
    }
    ASSERT_GE(syncs.size(), 2u);
    const auto& second = syncs[1];
    EXPECT_EQ(second["rejected_revision"], 6);
    EXPECT_FALSE(second["rejection_reason"].get<std::string>().empty());
}

// A picture host that holds its answer holds no frame: every frame is drawn and shows its own
// second meanwhile, and the picture comes in, fitted to the window, once the host answers.
TEST_F(AppWindow, AnUnansweredPictureHostLeavesTheFramesFlowingUntilItAnswers) {
    const platform::RgbaImage wide{2000, 400, std::vector<std::uint8_t>(std::size_t{2000} * 400 * 4, 200)};
    const std::string png = platform::encode_png(wide).value();
    fakes::FakeServer server;
    fakes::Gate& held = server.new_gate();
    server.get("/background.png", [&](const httplib::Request&, httplib::Response& res) {
        held.hold();
        res.set_content(png, "image/png");
    });
    server.start();
    auto config = new_york_config();
    config.branding.background_image = server.base_url() + "/background.png";
    PictureLoader::Options pictures;
    pictures.sources.http.total_timeout = 600s;  // the gate, not the download limit, ends the wait
    start(config, {}, "/nonexistent/config.toml", std::move(pictures));
    ASSERT_TRUE(held.wait_for_holders(1));

    const auto frames = window->frames();
    for (int i = 0; i < 200; ++i) {
        frame();
        ASSERT_EQ(app->data_second(), std::chrono::floor<std::chrono::seconds>(utc_now).time_since_epoch().count());
    }
    EXPECT_EQ(window->frames() - frames, 200u);
    EXPECT_FALSE(app->textures().background);

    held.release();
    // The bound only keeps a broken board from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!app->textures().background && std::chrono::steady_clock::now() < deadline) {
        frame();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(app->textures().background);
    const ImVec2 size = app->textures().background->board_texture().size;
    EXPECT_EQ(size.x, kWidth);
    EXPECT_EQ(size.y, 256);
}

TEST(WindowShell, TheXWindowClassIsTheWindowTitle) {
    ASSERT_NE(shared_window(), nullptr);
    SDL_Window* found = nullptr;
    for (Uint32 id = 1; id < 64 && found == nullptr; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id);
            w != nullptr && std::string(SDL_GetWindowTitle(w)) == "korvane test")
            found = w;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(x11_window_class(found), (std::pair<std::string, std::string>{"korvane test", "korvane test"}));
}

// A frame that returns with the toolkit's stacks unbalanced (a window, a colour, an id left
// open) would end in the toolkit's own assertion, which aborts the board: the stacks are mended,
// logged, and the frames go on.
TEST(WindowFrame, AFrameLeftUnbalancedIsMendedAndTheFramesGoOn) {
    Window* window = shared_window();
    ASSERT_NE(window, nullptr);
    const auto failed = window->failed_frames();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(window->frame([](ImGuiContext*, const FrameInput&) {
            ImGui::Begin("left open");
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0, 0, 1));
            ImGui::PushID("left pushed");
        }));
    bool drawn = false;
    EXPECT_TRUE(window->frame([&](ImGuiContext*, const FrameInput&) {
        ImGui::Begin("whole");
        ImGui::TextUnformatted("fine");
        ImGui::End();
        drawn = ImGui::GetCurrentContext()->CurrentWindowStack.Size == 1;
    }));
    EXPECT_TRUE(drawn);
    EXPECT_EQ(window->failed_frames(), failed);
}

TEST(WindowFrame, ExceptionInsideAFrameIsCaughtAndTheNextFrameDraws) {
    Window* window = shared_window();
    ASSERT_NE(window, nullptr);
    const auto frames = window->frames();
    const auto failed = window->failed_frames();
    const auto throwing = [](ImGuiContext*, const FrameInput&) {
        ImGui::Begin("half drawn");
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0, 0, 1));
        throw std::runtime_error("drawing failed");
    };
    EXPECT_TRUE(window->frame(throwing));
    EXPECT_TRUE(window->frame(throwing));
    EXPECT_EQ(window->failed_frames() - failed, 2u);

    bool drawn = false;
    window->request_capture();
    EXPECT_TRUE(window->frame([&](ImGuiContext*, const FrameInput&) {
        ImGui::Begin("whole");
        ImGui::TextUnformatted("fine");
        ImGui::End();
        drawn = true;
    }));
    EXPECT_TRUE(drawn);
    EXPECT_EQ(window->failed_frames() - failed, 2u);
    EXPECT_EQ(window->frames() - frames, 3u);
    ASSERT_NE(window->last_capture(), nullptr);
}

// An exception thrown where the frame is begun or drawn out, outside its drawing, is caught,
// counted and logged as one inside it is, and the next frame draws and is shown.
TEST(WindowFrame, ExceptionOutsideTheDrawingIsCaughtAndTheNextFrameDraws) {
    Window* window = shared_window();
    ASSERT_NE(window, nullptr);
    for (const ImGuiContextHookType where : {ImGuiContextHookType_NewFramePre, ImGuiContextHookType_RenderPre}) {
        SCOPED_TRACE(where);
        const auto failed = window->failed_frames();
        bool throw_once = true;
        ImGuiContextHook hook{};
        hook.Type = where;
        hook.UserData = &throw_once;
        hook.Callback = [](ImGuiContext*, ImGuiContextHook* self) {
            if (std::exchange(*static_cast<bool*>(self->UserData), false))
                throw std::runtime_error("outside the drawing");
        };
        struct Installed {
            ImGuiContext* context;
            ImGuiID id;
            ~Installed() { ImGui::RemoveContextHook(context, id); }
        } const installed{window->context(), ImGui::AddContextHook(window->context(), &hook)};
        EXPECT_TRUE(window->frame([](ImGuiContext*, const FrameInput&) {}));
        EXPECT_EQ(window->failed_frames() - failed, 1u);

        bool drawn = false;
        window->request_capture();
        EXPECT_TRUE(window->frame([&](ImGuiContext*, const FrameInput&) {
            ImGui::Begin("whole");
            ImGui::TextUnformatted("fine");
            ImGui::End();
            drawn = true;
        }));
        EXPECT_TRUE(window->frame([](ImGuiContext*, const FrameInput&) {}));
        EXPECT_TRUE(drawn);
        EXPECT_EQ(window->failed_frames() - failed, 1u);
        EXPECT_NE(window->last_capture(), nullptr);
    }
}

// A window whose screenshots are read through a pixel-pack buffer, as on a graphics card, where a
// later frame takes the read the GPU has done. Opening it makes its context current: a test gives
// the shared window's back with the guard.
struct BufferWindow {
    SDL_Window* before_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext before_context = SDL_GL_GetCurrentContext();
    Window* window = [] {
        static Window* opened = [] {
            auto w = Window::open({.title = "korvane test",
                                   .fullscreen = false,
                                   .hidden = true,
                                   .width = kWidth,
                                   .height = kHeight,
                                   .reads_through_buffer = true});
            EXPECT_TRUE(w.has_value()) << w.error();
            return w ? w->release() : nullptr;
        }();
        return opened;
    }();
    ~BufferWindow() {
        if (before_context != nullptr) SDL_GL_MakeCurrent(before_window, before_context);
    }
};

// A screenshot is a whole frame's pixels: the frame only reads them, and the owner's copy is that
// read itself, not a second one; it is put upright on the worker that encodes it. Read through
// memory or through a buffer, the picture is the one of the frame that asked for it, however many
// frames, each of another colour, come before it is handed on.
TEST(WindowFrame, AScreenshotIsHandedOnAsTheWindowsOwnRead) {
    ASSERT_NE(shared_window(), nullptr);
    for (const bool through_buffer : {false, true}) {
        SCOPED_TRACE(through_buffer ? "through a buffer" : "as the context reads");
        std::optional<BufferWindow> buffer_window;
        if (through_buffer) buffer_window.emplace();
        Window* window = through_buffer ? buffer_window->window : shared_window();
        ASSERT_NE(window, nullptr);
        int shade = 0;  // each frame's background, the picture's colour in its middle
        const auto draw = [&](ImGuiContext*, const FrameInput&) {
            ++shade;
            ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {kWidth, kHeight},
                                                          IM_COL32(shade % 256, 40, 90, 255));
            ImGui::Begin("shot");
            ImGui::TextUnformatted("picture");
            ImGui::End();
        };
        // The picture asked for in one frame is handed on in a later one.
        int asked_shade = 0;
        const auto shoot = [&](std::string value) {
            window->request_capture(std::move(value));
            std::vector<CapturedScreenshot> handed;
            EXPECT_TRUE(window->frame(draw));
            asked_shade = shade;
            for (int i = 0; i < 200 && handed.empty(); ++i) {
                EXPECT_TRUE(window->frame([&](ImGuiContext* context, const FrameInput& input) {
                    handed = input.screenshots;
                    draw(context, input);
                }));
                if (handed.empty()) std::this_thread::sleep_for(2ms);
            }
            return handed;
        };
        const auto middle = [](const platform::RgbaImage& picture) {
            const std::size_t at = (std::size_t{picture.height} / 2 * picture.width + picture.width / 2) * 4;
            return static_cast<int>(picture.pixels.at(at));
        };
        std::vector<CapturedScreenshot> handed = shoot("shot-1");
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].user_value, "shot-1");
        ASSERT_NE(handed[0].image, nullptr);
        EXPECT_EQ(handed[0].image->width, static_cast<std::uint32_t>(kWidth));
        EXPECT_EQ(handed[0].image->pixels.size(), std::size_t{handed[0].image->width} * handed[0].image->height * 4);
        // The read, rows from the bottom, is the window's picture upside down.
        ASSERT_NE(window->last_capture(), nullptr);
        platform::RgbaImage upright = *handed[0].image;
        platform::make_gl_read_upright(upright);
        EXPECT_TRUE(upright == *window->last_capture());
        EXPECT_EQ(middle(upright), asked_shade % 256);

        // The next picture is read into the last one's memory, but never while an upload holds it.
        const std::shared_ptr<const platform::RgbaImage> held = handed[0].image;
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy shows the held picture unchanged
        const platform::RgbaImage before = *held;
        handed = shoot("shot-2");
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_NE(handed[0].image->pixels.data(), held->pixels.data());
        EXPECT_TRUE(*held == before);
        const std::uint8_t* memory = handed[0].image->pixels.data();
        handed.clear();
        handed = shoot("shot-3");
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].image->pixels.data(), memory);
        EXPECT_EQ(handed[0].image->pixels.size(), before.pixels.size());
        upright = *handed[0].image;
        platform::make_gl_read_upright(upright);
        EXPECT_EQ(middle(upright), asked_shade % 256);
    }
}

// The Owner Center of a running New York board, open on `page`, with the widgets it reports.
class OwnerWindow : public AppWindow {
protected:
    void open_on(OwnerPage page, config::AppConfig config = new_york_config(),
                 std::filesystem::path path = "/nonexistent/config.toml") {
        start(std::move(config), {}, std::move(path));
        key(SDLK_F1);
        frame();
        ASSERT_TRUE(app->settings_open());
        app->config_ui().owner_page = page;
        frame();
        // The toolkit keeps a page's scroll position between windows: back to its top.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(w->Name).starts_with("Owner Center/")) ImGui::SetScrollY(w, 0.0f);
        frame();
        frame();
    }
    // The toolkit keeps a section's open state by its title for the life of the program: the
    // section `title` is opened or closed, as its widget `inside` shows or not.
    void set_section(std::string_view title, std::string_view inside, bool open) {
        seen.clear();
        frame();
        if (seen.find(inside).has_value() != open) press(title);
        seen.clear();
        frame();
        ASSERT_EQ(seen.find(inside).has_value(), open) << title;
    }
    // Clicks the widget the kit reported under `name` in the last frame, as the owner would.
    void press(std::string_view name) {
        seen.clear();
        frame();
        const auto widget = seen.find(name);
        ASSERT_TRUE(widget) << name;
        click((widget->min.x + widget->max.x) / 2, (widget->min.y + widget->max.y) / 2);
        frame();
    }
    std::string status() const { return app->config_ui().backup_status.value_or(""); }
    // Frames until the paste read on a worker is taken: the board answers the clipboard
    // requests of the reader only while it draws.
    void frames_until_paste_taken() {
        for (int i = 0; i < 20000 && app->config_ui().paste_rx; ++i) {
            frame();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_FALSE(app->config_ui().paste_rx) << "the paste was never taken";
    }
    // A key the toolkit reads by its scan code: pressed in one frame, released in the next.
    void press_key(SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        // SDL's own key events carry the modifiers held, which the toolkit reads from them.
        e.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
        push(e);
        frame();
        e.type = SDL_KEYUP;
        push(e);
        frame();
    }
    void type_text(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        ASSERT_LT(text.size(), sizeof e.text.text);
        std::copy(text.begin(), text.end(), e.text.text);
        push(e);
        frame();
    }
    void click_widget(const kit::WidgetSeen& w) { click((w.min.x + w.max.x) / 2, (w.min.y + w.max.y) / 2); }
    // SAVE & APPLY, the bottom bar's first button: 10 points in, 7 points above the bar's foot.
    void click_save() {
        ImGuiWindow* center = ImGui::FindWindowByName("Owner Center");
        ASSERT_NE(center, nullptr);
        click(center->DC.CursorStartPos.x + 10 + 75, center->DC.CursorMaxPos.y - 7 - 18);
        if (app->saving_config()) frame_after_save();
    }
    // Writes the window as build/settings-pictures/NAME.png, to look at.
    void shoot(const std::string& name) {
        const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
        std::filesystem::create_directories(dir);
        window->request_capture();
        frame();
        const platform::RgbaImage* picture = window->last_capture();
        ASSERT_NE(picture, nullptr);
        auto png = platform::encode_png(*picture);
        ASSERT_TRUE(png) << png.error();
        std::ofstream(dir / (name + ".png"), std::ios::binary) << *png;
    }
    static std::filesystem::path fresh_dir(const std::string& name) {
        auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }

    SeenWidgets seen;
};

// "Validate & load pasted setup" reads the real clipboard. An empty clipboard (SDL's own, or
// another program's) and a text that sets no key of the document load nothing and say so; a
// backup written by Copy restores whatever its size.
TEST_F(OwnerWindow, ARestoreLoadsOnlyASetupReadFromTheClipboard) {
    hold_the_clipboard_until_exit();
    auto config = new_york_config();
    config.ticker_text = "Before the restore";
    open_on(OwnerPage::advanced, config);
    set_section("Backup & transfer", "Validate & load pasted setup", true);
    ConfigUi& ui = app->config_ui();
    struct Case {
        std::string name;
        std::function<std::unique_ptr<ForeignClipboardOwner>()> put;
        std::string_view status;
    };
    const auto sdl_text = [](std::string text) {
        return [text = std::move(text)] {
            EXPECT_EQ(SDL_SetClipboardText(text.c_str()), 0) << SDL_GetError();
            return std::unique_ptr<ForeignClipboardOwner>();
        };
    };
    const auto foreign = [](std::string text) {
        return [text = std::move(text)] {
            auto owner = std::make_unique<ForeignClipboardOwner>(text);
            EXPECT_TRUE(owner->ok());
            return owner;
        };
    };
    const Case cases[] = {
        {"empty", sdl_text(""), kClipboardUnread},
        {"no known key", sdl_text("x = 1\n"), kNoSettingPasted},
        {"misspelt section", sdl_text("[locaton]\nname = \"Jerusalem\"\n"), kNoSettingPasted},
        {"nothing held by another program", foreign(""), kClipboardUnread},
    };
    for (const Case& c : cases) {
        ui.working_config.ticker_text = "Typed before the paste";
        ui.note_change();
        const config::AppConfig before = ui.working_config;
        const auto owner = c.put();
        press("Validate & load pasted setup");
        frames_until_paste_taken();
        EXPECT_EQ(status(), c.status) << c.name;
        EXPECT_EQ(ui.working_config, before) << c.name;
    }

    // Copy's own backups, with an imported QR picture as large as the sizes above, up to the
    // longest image source a document may hold.
    const std::string data_uri = "data:image/png;base64,";
    for (std::size_t size : {std::size_t{2u << 20}, config::max_image_source_chars - data_uri.size()}) {
        ui.working_config = config;
        ui.working_config.payments.zelle.qr_image_data = data_uri + std::string(size, 'A');
        ui.note_change();
        const config::AppConfig copied = ui.working_config;
        press("Copy complete configuration");
        ui.working_config.ticker_text = "Changed after the copy";
        ui.working_config.payments.zelle.qr_image_data.reset();
        ui.note_change();
        frame();
        longest_frame = {};
        press("Validate & load pasted setup");
        frames_until_paste_taken();
        EXPECT_EQ(status(), "Setup loaded. Review it, then select Save & Apply.") << size;
        EXPECT_EQ(ui.working_config, copied) << size;
        std::cout << "restore of Copy's own " << size << " bytes: longest frame "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(longest_frame).count() << " ms\n";
    }
}

// A backup held by another program (a text editor, xclip), which sends a large text in pieces,
// restores whatever its size up to the file limit; the frames go on while it is read and checked,
// and the paste box shows the beginning of it. A fragment of a backup loads only at the owner's
// second word, which names how many settings it sets.
TEST_F(OwnerWindow, ABackupHeldByAnotherProgramRestoresAndAFragmentNeedsASecondWord) {
    hold_the_clipboard_until_exit();
    auto config = new_york_config();
    config.ticker_text = "Before the restore";
    open_on(OwnerPage::advanced, config);
    set_section("Backup & transfer", "Validate & load pasted setup", true);
    ConfigUi& ui = app->config_ui();
    const auto restore = [&] {
        longest_frame = {};
        press("Validate & load pasted setup");
        // Read and checked on a worker: the frames go on meanwhile.
        frames_until_paste_taken();
    };
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // Up to the longest image source a document may hold (an imported 8 MiB picture).
    const std::string data_uri = "data:image/png;base64,";
    for (std::size_t size : {std::size_t{2u << 20}, config::max_image_source_chars - data_uri.size()}) {
        SCOPED_TRACE(size);
        ui.working_config = config;
        ui.working_config.payments.zelle.qr_image_data = data_uri + std::string(size, 'A');
        ui.note_change();
        const config::AppConfig copied = ui.working_config;
        const std::string backup = configuration_copy_text(ui);
        ui.working_config = config;
        ui.working_config.ticker_text = "Changed after the copy";
        ui.note_change();
        ForeignClipboardOwner editor(backup);
        ASSERT_TRUE(editor.ok());
        restore();
        EXPECT_EQ(status(), "Setup loaded. Review it, then select Save & Apply.");
        EXPECT_EQ(ui.working_config, copied);
        EXPECT_EQ(ui.paste_text, backup);
        EXPECT_LE(ui.paste_shown.size(), kPasteShownBytes + 64);
        std::cout << "restore of " << size << " bytes from another program: longest frame " << ms(longest_frame)
                  << " ms\n";
        // The box with the focus, as after a click into it.
        seen.clear();
        frame();
        const auto box = seen.find("paste_text");
        ASSERT_TRUE(box);
        click_widget(*box);
        longest_frame = {};
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < 30; ++i) frame();
        std::cout << "30 frames with the focus in the paste box: " << ms(std::chrono::steady_clock::now() - began)
                  << " ms, longest " << ms(longest_frame) << " ms\n";
    }

    // One section from an editor's selection.
    ui.working_config = config;
    ui.note_change();
    {
        ForeignClipboardOwner editor("[location]\nname = \"Antwerp\"\n");
        ASSERT_TRUE(editor.ok());
        restore();
    }
    EXPECT_TRUE(status().starts_with("This is not a whole backup: it sets 1 setting,")) << status();
    EXPECT_EQ(ui.working_config, config);
    shoot("restore-fragment");
    press(kLoadFragment);
    EXPECT_EQ(status(), "Setup loaded. Review it, then select Save & Apply.");
    EXPECT_EQ(ui.working_config.location.name, "Antwerp");
    EXPECT_EQ(ui.working_config.timezone, std::nullopt) << "every other setting is the default";
}

// A program slow to answer (a busy editor, a loaded computer) is waited for without holding up
// the frames, and keeps what it holds: the board takes no clipboard it did not copy to.
TEST_F(OwnerWindow, ABackupHeldByAProgramSlowToAnswerRestoresAndStaysOnItsClipboard) {
    hold_the_clipboard_until_exit();
    auto config = new_york_config();
    open_on(OwnerPage::advanced, config);
    set_section("Backup & transfer", "Validate & load pasted setup", true);
    ConfigUi& ui = app->config_ui();
    ui.working_config.ticker_text = "Copied from the editor";
    ui.note_change();
    const config::AppConfig copied = ui.working_config;
    const std::string backup = configuration_copy_text(ui);
    ui.working_config = config;
    ui.note_change();

    ForeignClipboardOwner editor(backup, ForeignClipboardOwner::Pace::slow);
    ASSERT_TRUE(editor.ok());
    press("Validate & load pasted setup");
    EXPECT_EQ(status(), "Reading the pasted setup…");
    editor.answer();
    frames_until_paste_taken();
    EXPECT_EQ(status(), "Setup loaded. Review it, then select Save & Apply.");
    EXPECT_EQ(ui.working_config, copied);
    EXPECT_TRUE(editor.owns_the_clipboard()) << "the board took the editor's clipboard";
}

// The toolkit edits 16-bit characters: a place name with characters beyond U+FFFF (and one of
// the Private Use Area, which could be taken for a stand-in) keeps them byte for byte when the
// owner clicks into it, edits around them and saves.
TEST_F(OwnerWindow, ATextFieldKeepsCharactersBeyondTheBasicPlaneThroughEditingAndSaving) {
    const auto dir = fresh_dir("korvane-owner-emoji");
    const auto path = dir / "config.toml";
    auto config = new_york_config();
    const std::string name = "Shul \U0001F54E\U0001F4D6 of \uF8FF \U0001F54E";
    config.location.name = name;
    ASSERT_TRUE(config.save(path));
    open_on(OwnerPage::location, config, path);
    ConfigUi& ui = app->config_ui();

    seen.clear();
    frame();
    auto field = seen.find("location_name");
    ASSERT_TRUE(field);
    click_widget(*field);
    frame();
    EXPECT_EQ(ui.working_config.location.name, name) << "a click alone changes nothing";
    EXPECT_FALSE(ui.shown_state.dirty);

    press_key(SDL_SCANCODE_END);
    type_text("!");
    press_key(SDL_SCANCODE_HOME);
    type_text("A ");
    press_key(SDL_SCANCODE_END);
    press_key(SDL_SCANCODE_LEFT);
    press_key(SDL_SCANCODE_LEFT);
    press_key(SDL_SCANCODE_BACKSPACE);  // the blank before the last character
    const std::string edited = "A Shul \U0001F54E\U0001F4D6 of \uF8FF\U0001F54E!";
    EXPECT_EQ(ui.working_config.location.name, edited);
    click(field->max.x + 200, field->max.y + 40);  // elsewhere: the field loses its focus
    EXPECT_EQ(ui.working_config.location.name, edited);

    click_save();
    EXPECT_FALSE(app->settings_open());
    auto saved = config::AppConfig::load_or_default(path);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->location.name, edited);
    remove_after_the_app(dir);
}

// Characters beyond U+FFFF typed into a field (an emoji, a flag, a joined family) and pasted into
// it with Ctrl+V from the real clipboard are kept byte for byte, and the field draws each as a
// mark of its own, not as the replacement mark of a broken character.
TEST_F(OwnerWindow, TypedAndPastedCharactersBeyondTheBasicPlaneAreKept) {
    hold_the_clipboard_until_exit();
    auto config = new_york_config();
    config.location.name = "Shul";
    open_on(OwnerPage::location, config);
    ConfigUi& ui = app->config_ui();
    seen.clear();
    frame();
    auto field = seen.find("location_name");
    ASSERT_TRUE(field);
    click_widget(*field);
    frame();
    press_key(SDL_SCANCODE_END);
    const std::string typed = " \U0001F389\U0001F1EE\U0001F1F1";
    type_text(typed);
    const std::string pasted = " \U0001F468\u200D\U0001F469\u200D\U0001F467 tov";
    ASSERT_EQ(SDL_SetClipboardText(pasted.c_str()), 0) << SDL_GetError();
    SDL_SetModState(KMOD_LCTRL);
    press_key(SDL_SCANCODE_V);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(ui.working_config.location.name, "Shul" + typed + pasted);

    frame();
    std::size_t marks = 0, replacements = 0;
    for (const auto& letter : testing::drawn_letters(*ImGui::GetDrawData(), "Owner Center")) {
        if (letter.c == U'\u203B') ++marks;
        if (letter.c == U'\uFFFD') ++replacements;
    }
    EXPECT_EQ(marks, 6u) << "one mark for each character beyond U+FFFF";
    EXPECT_EQ(replacements, 0u);
    shoot("field-beyond-the-basic-plane");
}

// A file edited while the window is open is not written over without a word: SAVE & APPLY says
// so and writes nothing; the owner then reloads the file or keeps the window's copy.
TEST_F(OwnerWindow, SaveSaysWhenTheFileChangedUnderTheWindow) {
    const auto dir = fresh_dir("korvane-owner-file-race");
    const auto path = dir / "config.toml";
    auto config = new_york_config();
    config.ticker_text = "From the start";
    ASSERT_TRUE(config.save(path));
    const auto edit_file = [&](const std::string& ticker) {
        auto edited = config;
        edited.ticker_text = ticker;
        ASSERT_TRUE(edited.save(path));
    };
    // Read without refreshing the copy, which a load would.
    const auto on_disk = [&] {
        auto loaded = config::load_config(path, config::LastGoodCopy::leave);
        return loaded ? loaded->config.ticker_text : std::string();
    };
    open_on(OwnerPage::home, config, path);
    ConfigUi& ui = app->config_ui();

    edit_file("Edited in the file");
    ui.working_config.ticker_text = "Typed in the window";
    ui.note_change();
    click_save();
    EXPECT_TRUE(app->settings_open());
    EXPECT_EQ(on_disk(), "Edited in the file");
    EXPECT_THAT(ui.error_text.value_or(""), ::testing::HasSubstr("The configuration file changed"));
    shoot("owner-file-changed");
    press("RELOAD FROM FILE");
    ui.wait_for_reload();  // read on a worker; the next frame takes it
    frame();
    EXPECT_EQ(ui.working_config.ticker_text, "Edited in the file");
    EXPECT_FALSE(ui.error_text);
    EXPECT_FALSE(ui.shown_state.dirty) << "the window now holds the file as it is";

    edit_file("Edited once more");
    ui.working_config.ticker_text = "Typed again";
    ui.note_change();
    click_save();
    EXPECT_TRUE(app->settings_open());
    EXPECT_EQ(on_disk(), "Edited once more");
    press("KEEP MY COPY");
    frame_after_save();
    EXPECT_FALSE(app->settings_open());
    EXPECT_EQ(on_disk(), "Typed again");
    EXPECT_EQ(app->config().ticker_text, "Typed again");
    // What the owner saved is the good copy at once, not the file as it was before.
    const auto copy = config::last_good_config_path(path);
    app->wait_for_config_copy();
    EXPECT_EQ(read_file(copy).value_or("<no copy>"), read_file(path).value_or("<no file>"));

    // A window that opened on the file as it is saves at once.
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    app->config_ui().working_config.ticker_text = "Saved plainly";
    app->config_ui().note_change();
    frame();
    click_save();
    EXPECT_FALSE(app->settings_open());
    EXPECT_EQ(on_disk(), "Saved plainly");
    app->wait_for_config_copy();
    EXPECT_EQ(read_file(copy).value_or("<no copy>"), read_file(path).value_or("<no file>"));
    remove_after_the_app(dir);
}

// FINISH of the guided setup, which a first-run board always shows, does not write over a file an
// administrator changed meanwhile without a word: it offers the same choice as SAVE & APPLY. Once
// saved, the setup is the good copy, so a broken hand edit after it falls back to the setup.
TEST_F(OwnerWindow, FinishSaysWhenTheFileChangedUnderTheSetupAndItsSaveIsTheGoodCopy) {
    const auto dir = fresh_dir("korvane-setup-file-race");
    const auto path = dir / "config.toml";
    const auto copy = config::last_good_config_path(path);
    auto first_run = new_york_config();
    first_run.onboarding_completed = false;
    first_run.ticker_text = "From the start";
    ASSERT_TRUE(first_run.save(path));
    const auto edit_file = [&](const std::string& ticker) {
        auto edited = first_run;
        edited.ticker_text = ticker;
        ASSERT_TRUE(edited.save(path));
    };
    // Read without refreshing the copy, which a load would.
    const auto on_disk = [&] {
        auto loaded = config::load_config(path, config::LastGoodCopy::leave);
        return loaded ? loaded->config.ticker_text : std::string();
    };
    start(first_run, {}, path);
    ConfigUi& ui = app->config_ui();
    ASSERT_TRUE(ui.show_onboarding);
    const auto finish_with = [&](const std::string& ticker) {
        ui.onboarding_step = 4;
        ui.working_config.ticker_text = ticker;
        ui.note_change();
        frame();
        press("FINISH & START DISPLAY");
        if (app->saving_config()) frame_after_save();
    };

    edit_file("Set by the administrator");
    finish_with("Typed in the setup");
    EXPECT_TRUE(app->settings_open());
    EXPECT_EQ(on_disk(), "Set by the administrator");
    EXPECT_THAT(ui.error_text.value_or(""), ::testing::HasSubstr("The configuration file changed"));
    shoot("setup-file-changed");
    press("RELOAD FROM FILE");
    ui.wait_for_reload();
    frame();
    EXPECT_EQ(ui.working_config.ticker_text, "Set by the administrator");
    EXPECT_FALSE(ui.error_text);

    edit_file("Set once more");
    finish_with("Typed again");
    EXPECT_TRUE(app->settings_open());
    EXPECT_EQ(on_disk(), "Set once more");
    press("KEEP MY COPY");
    frame_after_save();
    EXPECT_FALSE(app->settings_open());
    EXPECT_EQ(on_disk(), "Typed again");
    EXPECT_TRUE(app->config().onboarding_completed);
    app->wait_for_config_copy();
    const std::string saved = read_file(path).value_or("<no file>");
    EXPECT_EQ(read_file(copy).value_or("<no copy>"), saved);

    // One unterminated line added by hand: the board runs the setup, not the template.
    { std::ofstream(path, std::ios::app) << "window_title = \"Shul\n"; }
    for (int look = 0; look < 3; ++look) {
        steady_now += ConfigWatcher::kInterval;
        frame();
        app->wait_for_config_load();
    }
    frame();
    EXPECT_EQ(app->config().ticker_text, "Typed again");
    EXPECT_TRUE(app->config().onboarding_completed);
    EXPECT_FALSE(app->config_ui().show_onboarding);
    EXPECT_EQ(read_file(copy).value_or("<no copy>"), saved);
    remove_after_the_app(dir);
}

// A save that cannot be written says which file and why, in the window and in the log.
TEST_F(OwnerWindow, AFailedSaveNamesTheFileAndTheCause) {
    const auto dir = fresh_dir("korvane-owner-save-fails");
    const auto path = dir / "config.toml";
    std::filesystem::create_directories(path / "inside");  // no rename replaces a folder that holds a file
    std::ostringstream lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    sink->set_pattern("%l %n: %v");
    log::attach("korvane::app", sink);
    open_on(OwnerPage::home, new_york_config(), path);
    ConfigUi& ui = app->config_ui();
    ui.working_config.ticker_text = "Not to be lost";
    ui.note_change();
    click_save();
    frame();
    EXPECT_TRUE(app->settings_open());
    EXPECT_EQ(ui.working_config.ticker_text, "Not to be lost");
    EXPECT_THAT(ui.error_text.value_or(""), ::testing::StartsWith("Failed to save: " + path.string() + ": "));
    EXPECT_THAT(lines.str(),
                ::testing::HasSubstr("warning korvane::app: failed to save the configuration " + path.string() + ": "));
    log::detach(sink);
    remove_after_the_app(dir);
}

// A copy that cannot be written is no silent loss: System Status names the file and the cause.
TEST_F(OwnerWindow, ACopyThatCannotBeWrittenIsShownInSystemStatus) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-app-copy-fails-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "config.toml";
    const auto copy = config::last_good_config_path(path);
    auto config = new_york_config();
    ASSERT_TRUE(config.save(path));
    std::filesystem::create_directories(copy / "inside");  // no rename replaces a folder that holds a file
    open_on(OwnerPage::home, config, path);
    app->config_ui().working_config.ticker_text = "Saved with the copy failing";
    app->config_ui().note_change();
    click_save();
    EXPECT_FALSE(app->settings_open());
    app->wait_for_config_copy();
    ASSERT_TRUE(config::last_good_copy_failure().has_value());

    expand();
    click(kStatusX, kRowMiddle);
    ASSERT_TRUE(app->status_open());
    for (int i = 0; i < 3; ++i) frame();
    std::string drawn;
    for (const auto& letter : testing::drawn_letters(*ImGui::GetDrawData(), "System Status"))
        append_utf8(drawn, letter.c);
    EXPECT_THAT(drawn, ::testing::HasSubstr(testing::without_blanks("Last-known-good copy")));
    EXPECT_THAT(drawn, ::testing::HasSubstr(testing::without_blanks("cannot write the last-known-good copy " +
                                                                    copy.string().substr(0, 20))));
    window->request_capture();
    frame();
    if (const auto* picture = window->last_capture()) {
        const auto pictures = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
        std::filesystem::create_directories(pictures);
        if (auto png = platform::encode_png(*picture)) std::ofstream(pictures / "status-copy-failed.png") << *png;
    }
    // Written again, the row goes.
    std::filesystem::remove_all(copy);
    config::keep_last_good_copy(path, *read_file(path));
    EXPECT_FALSE(config::last_good_copy_failure());
    remove_after_the_app(dir);
}

// A hand edit that the hot reload is still reading when the window opens: SAVE & APPLY says the
// file changed rather than writing over it, and KEEP MY COPY queues its save behind the read, so
// the frames go on while the slow file is read.
TEST_F(OwnerWindow, AnEditNotYetLoadedIsNotWrittenOverAndTheSaveWaitsOffTheFrame) {
    const auto dir = fresh_dir("korvane-owner-unloaded-edit");
    const auto path = dir / "config.toml";
    auto config = new_york_config();
    config.ticker_text = "From the start";
    ASSERT_TRUE(config.save(path));
    const auto on_disk = [&] {
        return config::AppConfig::load_or_default(path).value_or(config::AppConfig{}).ticker_text;
    };
    start(config, {}, path);

    // The read of the changed file waits for the test; a generous bound keeps a fault from hanging.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool released = false;
    const auto release = [&] {
        if (!std::exchange(released, true)) gate.set_value();
    };
    std::atomic<int> reads_done{0};
    app->set_config_loader([opened, &reads_done](const std::filesystem::path& file) {
        opened.wait_for(20s);
        auto loaded = config::load_config(file, config::LastGoodCopy::leave);
        ++reads_done;
        return loaded;
    });
    struct Release {
        std::function<void()> run;
        ~Release() { run(); }
    } release_at_exit{[&] {
        release();
        app.reset();
    }};

    auto edited = config;
    edited.ticker_text = "Edited by hand";
    ASSERT_TRUE(edited.save(path));
    for (int i = 0; i < 2; ++i) {  // two looks, the second starts the read
        steady_now += ConfigWatcher::kInterval;
        frame();
    }
    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    ConfigUi& ui = app->config_ui();
    ui.working_config.ticker_text = "Typed in the window";
    ui.note_change();
    frame();
    click_save();
    EXPECT_TRUE(app->settings_open());
    EXPECT_THAT(ui.error_text.value_or(""), ::testing::HasSubstr("The configuration file changed"));
    EXPECT_EQ(on_disk(), "Edited by hand");

    press("KEEP MY COPY");
    EXPECT_FALSE(app->settings_open());
    EXPECT_TRUE(app->saving_config());
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(reads_done.load(), 0) << "the save held the frame until the read was done";
    EXPECT_EQ(on_disk(), "Edited by hand");
    EXPECT_EQ(app->config().ticker_text, "From the start");

    release();
    for (int i = 0; i < 2000 && app->saving_config(); ++i) {
        frame();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(app->saving_config());
    frame();
    EXPECT_EQ(on_disk(), "Typed in the window");
    EXPECT_EQ(app->config().ticker_text, "Typed in the window");
    // The read of the file the save replaced is not applied after it.
    for (int i = 0; i < 3; ++i) {
        steady_now += ConfigWatcher::kInterval;
        frame();
        app->wait_for_config_load();
    }
    frame();
    EXPECT_EQ(app->config().ticker_text, "Typed in the window");
    remove_after_the_app(dir);
}

// RELOAD FROM FILE reads and parses the file on a worker: the frames go on with the running
// board meanwhile, and the window shows the file, or why it cannot be loaded, once it is read.
TEST_F(OwnerWindow, ReloadFromFileReadsOnAWorkerWhileTheFramesGoOn) {
    const auto dir = fresh_dir("korvane-owner-reload");
    const auto path = dir / "config.toml";
    auto config = new_york_config();
    config.ticker_text = "Running";
    ASSERT_TRUE(config.save(path));
    open_on(OwnerPage::home, config, path);
    ConfigUi& ui = app->config_ui();

    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    struct Gate {
        std::function<void()> open;
        ~Gate() { open(); }
    } gate_at_exit{[&] {
        // The read that waits for this test's gate ends before the board goes.
        if (opened.wait_for(0s) != std::future_status::ready) gate.set_value();
        app.reset();
    }};
    std::atomic<int> reads{0};
    std::atomic<bool> read_in_the_frame{false};
    const auto frame_thread = std::this_thread::get_id();
    ui.read_file = [&](const std::filesystem::path& file) {
        ++reads;
        // Read in the frame, it would wait for the gate that only the frames' thread opens.
        if (std::this_thread::get_id() == frame_thread)
            read_in_the_frame = true;
        else
            opened.wait();
        return configuration_file_bytes(file);
    };

    struct Case {
        std::string file;           // what the file holds when RELOAD FROM FILE is pressed
        std::string working_after;  // the window's ticker once the read is done
        std::string message_after;  // the start of the message then, none when empty
    };
    auto edited = config;
    edited.ticker_text = "Edited in the file";
    const Case cases[] = {
        {config::document_to_toml(edited, config::TomlLayout::compact), "Edited in the file", ""},
        {"ticker_text = = \"not a document\"\n", "Typed in the window", "The configuration file cannot be loaded: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        ui.working_config.ticker_text = "Typed in the window";
        ui.note_change();
        click_save();
        ASSERT_TRUE(ui.file_changed_under_window);
        const std::string changed_message = ui.error_text.value_or("");
        ASSERT_THAT(changed_message, ::testing::HasSubstr("The configuration file changed"));

        gate = std::promise<void>();
        opened = gate.get_future().share();
        const int reads_before = reads.load();
        press("RELOAD FROM FILE");
        for (int i = 0; i < 30; ++i) {
            frame();
            EXPECT_EQ(ui.working_config.ticker_text, "Typed in the window") << "the copy stays until the read is done";
            EXPECT_EQ(ui.error_text.value_or(""), changed_message);
            EXPECT_EQ(app->config().ticker_text, "Running");
        }
        EXPECT_EQ(reads.load(), reads_before + 1) << "read once";
        EXPECT_FALSE(read_in_the_frame) << "read on a worker";
        gate.set_value();
        ui.wait_for_reload();
        frame();
        frame();
        EXPECT_EQ(ui.working_config.ticker_text, c.working_after);
        if (c.message_after.empty()) {
            EXPECT_FALSE(ui.error_text);
            EXPECT_FALSE(ui.shown_state.dirty) << "the window now holds the file as it is";
        } else {
            EXPECT_THAT(ui.error_text.value_or(""), ::testing::StartsWith(c.message_after));
        }
        EXPECT_EQ(app->config().ticker_text, "Running") << "a reload changes the window's copy only";
    }
    remove_after_the_app(dir);
}

// A payment link too long for a QR code says so in the warning colour on the Donations page.
// Writes build/settings-pictures/owner-qr-too-long.png to look at.
TEST_F(OwnerWindow, APaymentLinkTooLongForAQrCodeSaysSo) {
    auto config = new_york_config();
    config.payments.enabled = true;
    config.payments.custom.enabled = true;
    config.payments.custom.account_label = "Building fund";
    config.payments.custom.payment_url = "https://give.example/" + std::string(3000, 'a');
    open_on(OwnerPage::donations, config);
    seen.clear();
    frame();
    const std::string link = config.payments.custom.payment_url;
    EXPECT_FALSE(seen.find("QR will open: " + link)) << "never shown as a link that will open";
    const auto status = seen.find("The link does not fit in a QR code (" + std::to_string(link.size()) +
                                  " bytes): the board cannot show this method. Use a shorter link.");
    ASSERT_TRUE(status);
    // The status line into view for the picture.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).starts_with("Owner Center/"))
            ImGui::SetScrollY(w, w->Scroll.y + status->min.y - 400);
    frame();
    frame();
    shoot("owner-qr-too-long");
}

// Minutes since midnight of the last "H:MM" in a text (12-hour texts in the afternoon read as
// shown, which is enough to compare two times of one afternoon).
int minutes_of_last_time(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 3 > text.size()) return -1;
    std::size_t start = colon;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    return std::stoi(text.substr(start, colon - start)) * 60 + std::stoi(text.substr(colon + 1, 2));
}

// The Advanced page's Zmanim section edits the candle-lighting offset: 40 in place of 18 moves
// the board's Friday line 22 minutes earlier. The field opens for typing at one click.
TEST_F(OwnerWindow, TheCandleLightingRowMovesTheFridayLine) {
    utc_now = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        date::sys_days{date::year{2026} / 2 / 13} + 15h);  // a Friday, 10:00 in New York
    const auto dir = fresh_dir("korvane-owner-candles");
    auto config = new_york_config();
    ASSERT_EQ(config.zmanim.candle_lighting_minutes_before_sunset, 18);
    ASSERT_TRUE(config.save(dir / "config.toml"));
    open_on(OwnerPage::advanced, config, dir / "config.toml");
    ASSERT_TRUE(app->data());
    const std::string before = app->data()->candle_lighting_text;
    ASSERT_GT(minutes_of_last_time(before), 0) << before;

    // The sections above are closed, so the row is on the screen.
    set_section("Backup & transfer", "Validate & load pasted setup", false);
    set_section("Location", "Name:", false);
    set_section("Zmanim", "Candle lighting (min before sunset):", true);
    seen.clear();
    frame();
    const auto row = seen.find("Candle lighting (min before sunset):");
    ASSERT_TRUE(row);
    ASSERT_EQ(row->kind, kit::WidgetKind::number);
    ASSERT_LT(row->max.y, kHeight - 120) << "on the screen, above the bottom bar";
    shoot("owner-candle-lighting-row");
    click_widget(*row);
    type_text("40");
    press_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(app->config_ui().working_config.zmanim.candle_lighting_minutes_before_sunset, 40);

    click_save();
    ASSERT_FALSE(app->settings_open());
    frame();
    const std::string after = app->data()->candle_lighting_text;
    EXPECT_EQ(minutes_of_last_time(before) - minutes_of_last_time(after), 22) << before << " / " << after;
    remove_after_the_app(dir);
}

// A failed ZIP lookup opens the section with the coordinates and the zone, and one click into
// the latitude and typing stores what is typed.
TEST_F(OwnerWindow, AFailedZipLookupOpensTheCoordinatesForTyping) {
    fakes::FakeServer zip_service;
    zip_service.get("/us/:zip", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("{}", "application/json");
    });
    zip_service.start();
    open_on(OwnerPage::location);
    ConfigUi& ui = app->config_ui();
    ui.zip_lookup_base = zip_service.base_url();
    ui.working_config.location.zip_code = "11213";
    ui.note_change();
    set_section("Precise coordinates and timezone", "latitude", false);

    press("Find location###find");
    for (int i = 0; i < 2000 && ui.zip_lookup_pending; ++i) {
        frame();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(ui.zip_lookup_pending);
    EXPECT_THAT(ui.zip_status.value_or(""), ::testing::StartsWith("ZIP lookup failed: "));
    seen.clear();
    frame();
    const auto latitude = seen.find("latitude");
    ASSERT_TRUE(latitude) << "the section opened";
    shoot("owner-zip-failed");
    ASSERT_LT(latitude->max.y, kHeight - 120);
    click_widget(*latitude);
    type_text("31.7767");
    press_key(SDL_SCANCODE_RETURN);
    EXPECT_DOUBLE_EQ(ui.working_config.location.latitude, 31.7767);
}

// A first-run board on a computer set to Israel time: the volunteer names the place in Hebrew and
// ticks the Israel rules, but never types the coordinates, which are still New York's. The review
// shows where the times would be computed and FINISH refuses; with the place's coordinates typed
// it finishes, and the file keeps no zone of its own.
TEST_F(OwnerWindow, TheGuidedSetupChecksThePlaceAgainstTheComputersZone) {
    const testing::ComputerZone israel("Asia/Jerusalem");
    const auto dir = fresh_dir("korvane-setup-zone");
    const auto path = dir / "config.toml";
    auto first_run = new_york_config();
    first_run.timezone.reset();
    first_run.location.name = "Shul";
    first_run.onboarding_completed = false;
    ASSERT_TRUE(first_run.save(path));
    start(first_run, {}, path);
    ConfigUi& ui = app->config_ui();
    ASSERT_TRUE(ui.show_onboarding);
    press("BEGIN SETUP");
    ASSERT_EQ(ui.onboarding_step, 1);
    seen.clear();
    frame();
    const auto name = seen.find("location_name");
    ASSERT_TRUE(name);
    click_widget(*name);
    press_key(SDL_SCANCODE_END);
    for (int i = 0; i < 4; ++i) press_key(SDL_SCANCODE_BACKSPACE);
    type_text("\u05D9\u05E8\u05D5\u05E9\u05DC\u05D9\u05DD");
    press("Use Israel calendar rules");
    ASSERT_TRUE(ui.working_config.location.israel);
    for (int step = 1; step < 4; ++step) press("NEXT");
    ASSERT_EQ(ui.onboarding_step, 4);
    seen.clear();
    frame();
    frame();
    const std::string issue =
        "Location: the coordinates lie 7 hours from this computer's time zone Asia/Jerusalem; enter the place's "
        "coordinates, or its time zone.";
    EXPECT_THAT(ui.shown_state.issues, ::testing::Contains(issue));
    EXPECT_FALSE(seen.find("READY TO START"));
    for (const std::string_view row : {"Coordinates", "Time zone", "Sun today"}) EXPECT_TRUE(seen.find(row)) << row;
    EXPECT_THAT(ui.shown_state.place, ::testing::Contains(std::pair<std::string, std::string>(
                                          "Time zone", "this computer's: Asia/Jerusalem")));
    EXPECT_THAT(ui.shown_state.place,
                ::testing::Contains(std::pair<std::string, std::string>("Coordinates", "40.7128, -74.0060")));
    shoot("setup-review-computer-zone");
    press("FINISH & START DISPLAY");
    EXPECT_TRUE(app->settings_open()) << "FINISH refuses";
    auto on_disk = config::AppConfig::load_or_default(path);
    ASSERT_TRUE(on_disk);
    EXPECT_FALSE(on_disk->onboarding_completed);

    for (int step = 4; step > 1; --step) press("BACK");
    ASSERT_EQ(ui.onboarding_step, 1);
    set_section("Precise coordinates and timezone", "latitude", true);
    for (const auto& [field, value] : {std::pair{"latitude", "31.7683"}, std::pair{"longitude", "35.2137"}}) {
        // The coordinates close the step: scrolled to its foot, all of them are in view.
        ImGuiWindow* step = testing::page_area("Welcome to Korvane");
        ASSERT_NE(step, nullptr);
        ImGui::SetScrollY(step, step->ScrollMax.y);
        frame();
        seen.clear();
        frame();
        const auto widget = seen.find(field);
        ASSERT_TRUE(widget) << field;
        click_widget(*widget);
        press_key(SDL_SCANCODE_END);
        for (int i = 0; i < 12; ++i) press_key(SDL_SCANCODE_BACKSPACE);
        type_text(value);
        press_key(SDL_SCANCODE_RETURN);
    }
    EXPECT_DOUBLE_EQ(ui.working_config.location.longitude, 35.2137);
    for (int step = 1; step < 4; ++step) press("NEXT");
    seen.clear();
    frame();
    frame();
    EXPECT_THAT(ui.shown_state.issues, ::testing::IsEmpty());
    EXPECT_TRUE(seen.find("READY TO START"));
    shoot("setup-review-jerusalem");
    press("FINISH & START DISPLAY");
    if (app->saving_config()) frame_after_save();
    EXPECT_FALSE(app->settings_open());
    on_disk = config::AppConfig::load_or_default(path);
    ASSERT_TRUE(on_disk);
    EXPECT_TRUE(on_disk->onboarding_completed);
    EXPECT_FALSE(on_disk->timezone) << "the computer's zone stays the board's";
    EXPECT_DOUBLE_EQ(on_disk->location.latitude, 31.7683);
    remove_after_the_app(dir);
}

// A failed lookup in the guided setup says where to go on, and its step scrolls the opened
// coordinates into view, the zone's row included.
TEST_F(OwnerWindow, AFailedZipLookupInTheSetupShowsTheCoordinatesWhole) {
    fakes::FakeServer zip_service;
    zip_service.get("/us/:zip", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("{}", "application/json");
    });
    zip_service.start();
    auto first_run = new_york_config();
    first_run.onboarding_completed = false;
    start(first_run);
    ConfigUi& ui = app->config_ui();
    ui.onboarding_step = 1;
    ui.zip_lookup_base = zip_service.base_url();
    ui.working_config.location.zip_code = "11213";
    ui.note_change();
    frame();
    set_section("Precise coordinates and timezone", "latitude", false);
    press("Find location###find");
    for (int i = 0; i < 2000 && ui.zip_lookup_pending; ++i) {
        frame();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(ui.zip_lookup_pending);
    EXPECT_THAT(ui.zip_status.value_or(""), ::testing::EndsWith("Enter the place's coordinates and time zone below."));
    for (int i = 0; i < 3; ++i) frame();
    seen.clear();
    frame();
    shoot("setup-zip-failed");
    ImGuiWindow* step = testing::page_area("Welcome to Korvane");
    ASSERT_NE(step, nullptr);
    for (const std::string_view field : {"latitude", "timezone"}) {
        const auto widget = seen.find(field);
        ASSERT_TRUE(widget) << field;
        EXPECT_GE(widget->min.y, step->Pos.y) << field;
        EXPECT_LE(widget->max.y, step->Pos.y + step->Size.y) << field << " within the step";
    }
}

}  // namespace
}  // namespace korvane::app

namespace korvane::app {
namespace {

// A board on the second generation of the fake owner service, its configuration in the fake's folder.
class RemoteBoard : public AppWindow {
protected:
    void start_remote(config::AppConfig config) {
        config = remote::testing::paired_board(std::move(config), owner.base_url());
        ASSERT_TRUE(config.save(path));
        Clocks clocks{[this] { return utc_now; }, [this] { return steady_now; }};
        app = std::make_unique<KorvaneApp>(window->context(), config, path, clocks, owner.http);
    }
    // The displayed moment stands still, so the providers look at their files again only when
    // they are built anew.
    void frame() {
        steady_now += 16ms;
        window->frame(*app);
    }
    bool frames_until(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            frame();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }
    // Every command result the syncs have carried so far, in the order sent.
    std::vector<remote::CommandResult> reported() const {
        std::vector<remote::CommandResult> results;
        for (const auto& r : owner.requests()) {
            if (r.path != "/api/v2/device/sync") continue;
            const auto body = nlohmann::json::parse(r.body);
            for (const auto& item : body["command_results"])
                results.push_back(
                    {item["id"].get<std::string>(), item["success"].get<bool>(), item["result"].get<std::string>()});
        }
        return results;
    }
    static std::string sync_answer(const nlohmann::json& commands) {
        return nlohmann::json{{"commands", commands}}.dump();
    }

    remote::testing::Crowd crowd;  // outlives the fake's handlers
    remote::testing::OwnerFake owner;
    const std::filesystem::path path = owner.dir() / "config.toml";
};

// A sync that asks for forty screenshots: four uploads at a time, each answered.
TEST_F(RemoteBoard, FortyScreenshotCommandsUploadFourAtATime) {
    nlohmann::json commands = nlohmann::json::array();
    for (int i = 1; i <= 40; ++i)
        commands.push_back({{"id", "s" + std::to_string(i)}, {"command", "capture_screenshot"}});
    owner.answers("/api/v2/device/sync", {{200, sync_answer(commands)}, {200, "{}"}});
    fakes::Gate& gate = owner.new_gate();
    owner.respond("/api/v2/device/screenshots", crowd.responder(gate, "id"));
    start_remote(new_york_config());

    ASSERT_TRUE(frames_until([&] { return crowd.now_inside() == 4; }));
    // Four are held inside the fake: however long the board goes on, no fifth one arrives.
    for (int i = 0; i < 50; ++i) {
        frame();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(crowd.arrival_order().size(), 4u) << "a fifth upload started while four were running";
    gate.release();
    ASSERT_TRUE(frames_until([&] { return reported().size() >= 40; })) << reported().size();

    EXPECT_LE(crowd.peak(), 4);
    std::set<std::string> answered;
    for (const auto& r : reported()) {
        EXPECT_EQ(r, (remote::CommandResult{r.id, true, "Screenshot uploaded: shot-" + r.id}));
        answered.insert(r.id);
    }
    EXPECT_EQ(answered.size(), 40u);
    // The first four turns went to the first four commands.
    auto first = crowd.arrival_order();
    first.resize(4);
    EXPECT_THAT(first, ::testing::UnorderedElementsAre("s1", "s2", "s3", "s4"));
}

// A received document that leaves `onboarding_completed` out does not send a running board back
// into its guided setup, which would stop the polling until someone closes it at the board.
TEST_F(RemoteBoard, AReceivedDocumentWithoutOnboardingKeepsTheBoardRunning) {
    auto config = new_york_config();
    auto received = config::document_to_json(config);
    received.erase("onboarding_completed");
    received["ticker_text"] = "From the owner";
    owner.answers("/api/v2/device/sync",
                  {{200, nlohmann::json{{"config", {{"revision", 3}, {"value", received}}}}.dump()},
                   {200, sync_answer({{{"id", "after"}, {"command", "refresh_data"}}})},
                   {200, "{}"}});
    start_remote(config);
    ASSERT_TRUE(frames_until([&] { return app->config().ticker_text == "From the owner"; }));
    EXPECT_TRUE(app->config().onboarding_completed);
    EXPECT_FALSE(app->settings_open());
    EXPECT_FALSE(app->config_ui().show_onboarding);
    EXPECT_TRUE(config::AppConfig::load_or_default(path)->onboarding_completed);
    // Polling goes on.
    steady_now += 31s;
    ASSERT_TRUE(frames_until([&] { return !reported().empty() || app->remote().pending_results.size() == 1; }));
    EXPECT_FALSE(app->settings_open());
}

// The immediate commands act on the running board: both refresh words rebuild the providers,
// and the test clock moves as each test-mode word says. A received configuration, saved by the
// board itself, is not loaded a second time by the hot reload.
TEST_F(RemoteBoard, ImmediateCommandsActOnTheRunningBoard) {
    const auto days = owner.dir() / "days";
    std::filesystem::create_directories(days);
    auto config = new_york_config();
    config.overrides.enabled = true;
    config.overrides.dir = days.string();
    auto received = config;
    received.ticker_text = "From the owner";
    // Each command waits for the step that looks at it: the syncs that report a result follow at
    // once, and a slow read of the day files would let the next command act before the step sees
    // the last one's outcome.
    fakes::Gate& refresh_gate = owner.new_gate();
    fakes::Gate& reload_gate = owner.new_gate();
    fakes::Gate& enter_gate = owner.new_gate();
    fakes::Gate& exit_gate = owner.new_gate();
    owner.answers(
        "/api/v2/device/sync",
        {{200, nlohmann::json{{"config", {{"revision", 4}, {"value", config::document_to_json(received)}}}}.dump()},
         {200, sync_answer({{{"id", "d1"}, {"command", "refresh_data"}}}), &refresh_gate},
         {200, sync_answer({{{"id", "d2"}, {"command", "reload_display"}}}), &reload_gate},
         {200, sync_answer({{{"id", "t1"}, {"command", "enter_test_mode"}}}), &enter_gate},
         {200, sync_answer({{{"id", "t2"}, {"command", "exit_test_mode"}}}), &exit_gate},
         {200, "{}"}});
    start_remote(config);
    auto ticker = [&] { return app->data() ? app->data()->ticker_text : std::string(); };
    ASSERT_TRUE(frames_until([&] { return ticker().find("From the owner") != std::string::npos; }));
    // The rebuilt providers' first look at the day folder runs on a worker: the file is written
    // once that look is in, as it is meant to come after it.
    ASSERT_TRUE(frames_until([&] { return day_files_looked_at(*app); }));
    const auto day_file = days / "2026-02-12.toml";
    std::ofstream(day_file) << "ticker_text = \"From today's file\"\n";

    // Two looks of the hot reload, which loads a changed file on its second: the file that the
    // board saved is not read again, so the providers, which have read the day folder already,
    // are not rebuilt.
    for (int look = 0; look < 2; ++look) {
        steady_now += 2s;
        for (int i = 0; i < 5; ++i) frame();
    }
    EXPECT_EQ(ticker().find("From today's file"), std::string::npos) << ticker();

    // The next sync, 30 s on, brings refresh_data.
    steady_now += 30s;
    refresh_gate.release();
    ASSERT_TRUE(frames_until([&] { return ticker().find("From today's file") != std::string::npos; })) << ticker();

    // The next sync, which reports the result, brings reload_display; it waits until the file changed.
    std::ofstream(day_file) << "ticker_text = \"Changed again\"\n";
    reload_gate.release();
    ASSERT_TRUE(frames_until([&] { return ticker().find("Changed again") != std::string::npos; })) << ticker();

    // enter_test_mode keeps a test time; exit_test_mode clears it with the offset.
    app->test_clock().time_override = std::chrono::hours(7);
    enter_gate.release();
    ASSERT_TRUE(frames_until([&] { return app->test_clock().day_offset == 1; }));
    EXPECT_EQ(app->test_clock().time_override, std::optional<data::TimeOfDay>(std::chrono::hours(7)));
    exit_gate.release();
    ASSERT_TRUE(frames_until([&] { return app->test_clock().day_offset == 0; }));
    EXPECT_FALSE(app->test_clock().time_override);
    // Back on today, its file shows again, however long the reads on the way took.
    EXPECT_TRUE(frames_until([&] { return ticker().find("Changed again") != std::string::npos; })) << ticker();

    ASSERT_TRUE(frames_until([&] { return reported().size() >= 4; }));
    EXPECT_EQ(reported(), (std::vector<remote::CommandResult>{{"d1", true, "Display data reloaded"},
                                                              {"d2", true, "Display data reloaded"},
                                                              {"t1", true, "Test mode enabled with a one-day offset"},
                                                              {"t2", true, "Test mode disabled"}}));
    EXPECT_EQ(app->config().remote_management.applied_revision, 4u);
}

// enter_test_mode with a test time already set shows tomorrow at that time; exit_test_mode
// brings the real moment back and leaves the Testing entry as the owner typed it.
TEST_F(RemoteBoard, TestModeCommandsMoveTheShownMoment) {
    fakes::Gate& exit_gate = owner.new_gate();
    owner.answers("/api/v2/device/sync",
                  {{200, sync_answer({{{"id", "t1"}, {"command", "enter_test_mode"}}})},
                   {200, sync_answer({{{"id", "t2"}, {"command", "exit_test_mode"}}}), &exit_gate},
                   {200, "{}"}});
    start_remote(new_york_config());
    app->test_clock().time_text = "7:00";
    app->test_clock().time_override = std::chrono::hours(7);
    const auto seconds_of = [](auto instant) {
        return std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
    };
    // The real moment is 10:00 in New York on 12 February; tomorrow at 7:00 there is 12:00 UTC.
    const auto real = seconds_of(utc_now);
    const auto tomorrow_at_seven = seconds_of(date::sys_days{date::year{2026} / 2 / 13} + 12h);

    ASSERT_TRUE(frames_until([&] { return app->test_clock().day_offset == 1; }));
    frame();  // a change of the test clock shows from the next frame
    EXPECT_EQ(app->data_second(), tomorrow_at_seven);

    exit_gate.release();
    ASSERT_TRUE(frames_until([&] { return app->test_clock().day_offset == 0; }));
    frame();
    EXPECT_EQ(app->data_second(), real);
    EXPECT_FALSE(app->test_clock().active());
    EXPECT_EQ(app->test_clock().time_text, "7:00");
}

// A configuration asked for before the owner's SAVE & APPLY is not applied over it: the answer
// arrives once the window has closed, and the next poll, at once, offers the saved document.
TEST_F(RemoteBoard, AnAnswerAskedForBeforeALocalSaveIsNotAppliedOverIt) {
    auto config = new_york_config();
    auto received = config::document_to_json(config);
    received["ticker_text"] = "From the owner";
    fakes::Gate& held = owner.new_gate();
    owner.answers(
        "/api/v2/device/sync",
        {{200, nlohmann::json{{"config", {{"revision", 3}, {"value", received}}}}.dump(), &held}, {200, "{}"}});
    start_remote(config);
    ASSERT_TRUE(frames_until([&] { return held.wait_for_holders(1, std::chrono::seconds(0)); }));

    key(SDLK_F1);
    frame();
    ASSERT_TRUE(app->settings_open());
    app->config_ui().working_config.ticker_text = "Saved at the board";
    app->config_ui().note_change();
    frame();
    ImGuiWindow* center = ImGui::FindWindowByName("Owner Center");
    ASSERT_NE(center, nullptr);
    click(center->DC.CursorStartPos.x + 10 + 75, center->DC.CursorMaxPos.y - 7 - 18);  // SAVE & APPLY
    frame_after_save();
    ASSERT_FALSE(app->settings_open());
    ASSERT_EQ(app->config().ticker_text, "Saved at the board");

    held.release();
    ASSERT_TRUE(frames_until([&] { return owner.requests().size() >= 2 && !app->remote().sync_rx; }))
        << "the next poll asks again at once";
    EXPECT_EQ(app->config().ticker_text, "Saved at the board");
    EXPECT_EQ(config::AppConfig::load_or_default(path)->ticker_text, "Saved at the board");
    const auto second = nlohmann::json::parse(owner.requests()[1].body);
    EXPECT_EQ(second["bootstrap_config"]["ticker_text"], "Saved at the board");
    EXPECT_EQ(second["applied_revision"], 0);
}

}  // namespace
}  // namespace korvane::app
