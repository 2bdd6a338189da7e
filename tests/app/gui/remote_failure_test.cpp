// The Remote page says when remote management is failing: the board left alone for years shows
// its owner why it no longer takes changes, not a green "has credentials" alone.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/korvane_app.h"
#include "app/settings/kit.h"
#include "app/window.h"
#include "config/document_forms.h"
#include "platform/image.h"
#include "remote/net/owner_fake.h"

using namespace std::chrono_literals;

namespace korvane::app {
namespace {

// Never closed, as in the other window tests: closing the last OpenGL window unloads Mesa.
Window* shared_window() {
    static Window* window = [] {
        auto opened =
            Window::open({.title = "korvane test", .fullscreen = false, .hidden = true, .width = 1280, .height = 720});
        EXPECT_TRUE(opened.has_value()) << opened.error();
        return opened ? opened->release() : nullptr;
    }();
    return window;
}

class RemoteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        window = shared_window();
        ASSERT_NE(window, nullptr);
    }

    void start(platform::HttpOptions http) {
        config::AppConfig config = remote::testing::paired_board({}, owner.base_url());
        config.onboarding_completed = true;
        config.timezone = "America/New_York";
        config.weather.enabled = false;
        const auto path = owner.dir() / "config.toml";
        ASSERT_TRUE(config.save(path));
        Clocks clocks{[this] { return utc_now; }, [this] { return steady_now; }};
        app = std::make_unique<KorvaneApp>(window->context(), config, path, clocks, std::move(http));
    }
    void frame() {
        steady_now += 16ms;
        utc_now += 16ms;
        app->config_ui().kit.observer = [this](const kit::WidgetSeen& w) { seen.push_back(w.name); };
        window->frame(*app);
    }
    static void key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        // SDL's own key events carry the key's scancode, which the toolkit keeps the key's state by.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
    }
    // Frames with the settings window closed until a poll has begun and its answer is taken.
    void until_a_poll_ends() {
        const std::size_t polls_before = polls;
        for (int i = 0; i < 3000; ++i) {
            frame();
            if (app->remote().sync_rx) polling = true;
            if (polling && !app->remote().sync_rx) {
                polling = false;
                ++polls;
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_EQ(polls, polls_before + 1) << "no poll ended";
    }
    // Opens the Owner Center on the Remote page and gives the page's texts, with a picture of it.
    std::vector<std::string> remote_page(const std::string& picture_name) {
        key(SDLK_F1);
        frame();
        EXPECT_TRUE(app->settings_open());
        app->config_ui().owner_page = OwnerPage::remote;
        frame();
        frame();
        seen.clear();
        window->request_capture();
        frame();
        std::vector<std::string> texts = seen;
        if (const auto* picture = window->last_capture()) {
            const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "settings-pictures";
            std::filesystem::create_directories(dir);
            auto png = platform::encode_png(*picture);
            if (png) std::ofstream(dir / (picture_name + ".png"), std::ios::binary) << *png;
        }
        key(SDLK_F1);
        frame();
        EXPECT_FALSE(app->settings_open());
        return texts;
    }
    static std::optional<std::string> failure_note(const std::vector<std::string>& texts) {
        for (const auto& t : texts)
            if (t.starts_with("Remote management is failing")) return t;
        return std::nullopt;
    }

    remote::testing::OwnerFake owner;
    Window* window = nullptr;
    std::unique_ptr<KorvaneApp> app;
    std::vector<std::string> seen;
    std::size_t polls = 0;
    bool polling = false;
    // 10:00 in New York.
    std::chrono::system_clock::time_point utc_now = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        date::sys_days{date::year{2026} / 2 / 12} + 15h);
    std::chrono::steady_clock::time_point steady_now = std::chrono::steady_clock::time_point{} + 1h;
};

// A service whose certificate the board does not trust is refused, and the page says so, with
// the cause and the board's own time of the check. Writes build/settings-pictures/
// remote-failing.png to look at.
TEST_F(RemoteFailure, ARefusedCertificateIsShownOnTheRemotePage) {
    start({});  // the system's trust store: the fake's own authority is not in it
    until_a_poll_ends();
    const auto texts = remote_page("remote-failing");
    const auto note = failure_note(texts);
    ASSERT_TRUE(note) << "the page says nothing of the failing poll";
    EXPECT_NE(note->find("February 12, 2026 at 10:00:"), std::string::npos) << *note;
    EXPECT_NE(note->find("remote sync failed: SSL peer certificate"), std::string::npos) << *note;
    EXPECT_NE(note->find("self-signed certificate"), std::string::npos) << *note;
}

// The note stays while polls fail and goes with the first one that succeeds.
TEST_F(RemoteFailure, TheNoteStaysUntilAPollSucceeds) {
    owner.answers("/api/v2/device/sync", {{503, ""}, {503, ""}, {200, "{}"}});
    start(owner.http);
    for (const bool failing : {true, true, false}) {
        SCOPED_TRACE(polls);
        until_a_poll_ends();
        const auto note = failure_note(remote_page("remote-after-poll-" + std::to_string(polls)));
        if (failing) {
            ASSERT_TRUE(note) << "the page says nothing of the failing poll";
            EXPECT_NE(note->find("remote sync failed: HTTP status 503"), std::string::npos) << *note;
        } else {
            EXPECT_FALSE(note) << *note;
        }
        // The next poll is due.
        steady_now += 31s;
    }
}

// A refused configuration stays on the page after the next good poll, until a configuration is
// applied.
TEST_F(RemoteFailure, ARefusedConfigurationStaysUntilOneIsApplied) {
    auto refusal_of = [](const std::vector<std::string>& texts) -> std::optional<std::string> {
        for (const auto& t : texts)
            if (t.starts_with("The last configuration from the service was refused")) return t;
        return std::nullopt;
    };
    start(owner.http);
    auto good = config::document_to_json(app->config());
    good["ticker_text"] = "From the owner";
    owner.answers("/api/v2/device/sync", {{200, R"({"config":{"revision":5,"value":{"ui":{"language":"klingon"}}}})"},
                                          {200, "{}"},
                                          {200, nlohmann::json{{"config", {{"revision", 6}, {"value", good}}}}.dump()},
                                          {200, "{}"}});
    until_a_poll_ends();
    steady_now += 31s;
    until_a_poll_ends();
    const auto texts = remote_page("remote-refused");
    EXPECT_FALSE(failure_note(texts)) << *failure_note(texts);
    const auto note = refusal_of(texts);
    ASSERT_TRUE(note) << "the refusal went with the good poll";
    EXPECT_NE(note->find("February 12, 2026 at 10:00:"), std::string::npos) << *note;
    EXPECT_NE(note->find("remote configuration is invalid"), std::string::npos) << *note;

    steady_now += 31s;
    until_a_poll_ends();
    for (int i = 0; i < 3000 && app->config().ticker_text != "From the owner"; ++i) {
        frame();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(app->config().ticker_text, "From the owner");
    const auto after = refusal_of(remote_page("remote-applied"));
    EXPECT_FALSE(after) << *after;
}

// An answer full of reload commands rebuilds the board once: each reload answers at once, and
// the one rebuild after them serves them all.
TEST_F(RemoteFailure, ManyReloadsInOneAnswerRebuildTheBoardOnce) {
    nlohmann::json commands = nlohmann::json::array();
    for (int i = 0; i < 3000; ++i)
        commands.push_back({{"id", "r" + std::to_string(i)}, {"command", i % 2 ? "reload_display" : "refresh_data"}});
    owner.answers("/api/v2/device/sync", {{200, nlohmann::json{{"commands", commands}}.dump()}, {200, "{}"}});
    start(owner.http);
    const auto builds = app->runtime_builds();
    until_a_poll_ends();
    EXPECT_EQ(app->runtime_builds(), builds + 1);
    // The answer's first commands, up to the cap; the others wait for a later answer.
    ASSERT_EQ(app->remote().pending_results.size(), remote::kMaxCommandsPerAnswer);
    EXPECT_EQ(app->remote().pending_results.front().id, "r0");
    EXPECT_EQ(app->remote().pending_results.front().result, "Display data reloaded");
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(app->runtime_builds(), builds + 1);
}

}  // namespace
}  // namespace korvane::app
