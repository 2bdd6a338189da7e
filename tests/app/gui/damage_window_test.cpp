#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/korvane_app.h"
#include "app/window.h"
#include "platform/image.h"

using namespace std::chrono_literals;

namespace korvane::app {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Never closed, as in the other window tests: closing the last OpenGL window unloads Mesa.
Window* shared_window() {
    static Window* window = [] {
        auto opened = Window::open(
            {.title = "korvane test", .fullscreen = false, .hidden = true, .width = kWidth, .height = kHeight});
        EXPECT_TRUE(opened.has_value()) << opened.error();
        return opened ? opened->release() : nullptr;
    }();
    return window;
}

// The window's X connection and X window, when it is an X window.
std::optional<SDL_SysWMinfo> x11_info(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    return info;
}

void x_sync(SDL_Window* window) {
    if (const auto info = x11_info(window)) XSync(info->info.x11.display, False);
}

// The window's pixels as the X server holds them, once every request of the board's connection
// has been carried out; alpha 255.
std::optional<platform::RgbaImage> screen_picture(SDL_Window* window) {
    const auto info = x11_info(window);
    if (!info) return std::nullopt;
    Display* display = info->info.x11.display;
    XSync(display, False);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    XImage* image = XGetImage(display, info->info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    platform::RgbaImage picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    picture.pixels.reserve(picture.width * picture.height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                                                         static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                                                         static_cast<std::uint8_t>(p & image->blue_mask), 255});
        }
    XDestroyImage(image);
    return picture;
}

void key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.type = SDL_KEYUP;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The board drawn frame by frame as the window draws it, only its changes, and the same frame
// drawn whole: the two pictures must be the same in every frame. The first frame that differs
// is written to build/damage-pictures/ to look at.
TEST(DamageTracking, EveryFrameIsTheFullRedrawsPicture) {
    Window* window = shared_window();
    ASSERT_NE(window, nullptr);
    auto utc_now = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        date::sys_days{date::year{2026} / 2 / 12} + 15h);
    auto steady_now = std::chrono::steady_clock::time_point{} + 1h;
    Clocks clocks{[&] { return utc_now; }, [&] { return steady_now; }};
    config::AppConfig config;
    config.onboarding_completed = true;
    config.sample_mode = true;
    config.ticker_text = "הודעה: שיעור מיוחד הערב בשעה 20:00 • a-b −15 x_y • Weather: Sunny, 5°C";
    KorvaneApp app(window->context(), config, "/nonexistent/config.toml", clocks);

    int compared = 0, partial = 0, mismatches = 0;
    auto frames = [&](int count, std::chrono::milliseconds step, const char* stage) {
        for (int i = 0; i < count; ++i) {
            utc_now += step;
            steady_now += step;
            window->request_capture();
            window->frame(app);
            const platform::RgbaImage* drawn = window->last_capture();
            ASSERT_NE(drawn, nullptr);
            const platform::RgbaImage whole = window->full_redraw_picture();
            ASSERT_EQ(whole.width, drawn->width);
            ASSERT_EQ(whole.height, drawn->height);
            ++compared;
            if (window->last_frame_was_partial()) ++partial;
            if (whole.pixels == drawn->pixels) continue;
            if (++mismatches > 1) continue;
            const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "damage-pictures";
            std::filesystem::create_directories(dir);
            for (auto [name, picture] : {std::pair{"tracked", drawn}, std::pair{"whole", &whole}})
                if (auto png = platform::encode_png(*picture))
                    std::ofstream(dir / fmt::format("{}-{}-{}.png", stage, i, name), std::ios::binary) << *png;
            ADD_FAILURE() << "frame " << i << " of " << stage << " differs from its full redraw";
        }
    };

    frames(40, 16ms, "start");   // fonts baked, the ticker moving, the panels scrolling
    frames(4, 1000ms, "clock");  // the clock ticking a second a frame
    frames(20, 16ms, "steady");
    config.ui.theme = config::ThemePreset::paper_light;
    app.rebuild_runtime(window->context(), config);
    frames(10, 16ms, "theme");
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    ASSERT_NE(sdl, nullptr);
    SDL_SetWindowSize(sdl, 1000, 640);
    frames(10, 16ms, "resized");
    key(SDLK_F1);
    frames(10, 16ms, "settings open");
    ASSERT_TRUE(app.settings_open());
    key(SDLK_ESCAPE);
    frames(10, 16ms, "settings closed");
    ASSERT_FALSE(app.settings_open());
    SDL_SetWindowSize(sdl, kWidth, kHeight);
    frames(4, 16ms, "restored");

    // What reaches the screen is the framebuffer's picture. The server maps the window before the
    // frames run, so its exposure is among their events however busy the machine.
    SDL_ShowWindow(sdl);
    x_sync(sdl);
    frames(6, 16ms, "shown");
    const auto on_screen = screen_picture(sdl);
    ASSERT_TRUE(on_screen.has_value()) << "the window's pixels cannot be read from the X server";
    EXPECT_TRUE(on_screen->pixels == window->last_capture()->pixels) << "the screen differs from the framebuffer";
    SDL_HideWindow(sdl);

    EXPECT_EQ(mismatches, 0) << "of " << compared << " frames";
    EXPECT_GT(partial, compared / 2) << "most frames draw only what changed";
}

}  // namespace
}  // namespace korvane::app
