#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "app/korvane_app.h"
#include "app/window.h"
#include "platform/image.h"

using namespace std::chrono_literals;

namespace korvane::app {
namespace {

// A window size in pixels and the display scale it is drawn at: whole, and the fractional
// scales of common screens, whose points times the scale are not whole pixels.
struct Screen {
    int width = 0, height = 0;
    const char* scale = nullptr;  // KORVANE_DISPLAY_SCALE; none: whatever the environment says
};

std::ostream& operator<<(std::ostream& out, const Screen& s) {
    return out << s.width << "x" << s.height << "@" << (s.scale != nullptr ? s.scale : "-");
}

// Never closed, as in the other window tests: closing the last OpenGL window unloads Mesa. One
// for each screen, opened when its case runs; the scale is read when a window opens.
Window* shared_window(const Screen& screen) {
    static std::map<std::string, Window*> windows;
    auto& window = windows[fmt::format("{}x{}@{}", screen.width, screen.height, screen.scale ? screen.scale : "")];
    if (window != nullptr) return window;
    std::optional<std::string> before;
    if (const char* v = std::getenv("KORVANE_DISPLAY_SCALE")) before = v;
    if (screen.scale != nullptr) ::setenv("KORVANE_DISPLAY_SCALE", screen.scale, 1);
    auto opened = Window::open(
        {.title = "korvane test", .fullscreen = false, .hidden = true, .width = screen.width, .height = screen.height});
    if (before)
        ::setenv("KORVANE_DISPLAY_SCALE", before->c_str(), 1);
    else
        ::unsetenv("KORVANE_DISPLAY_SCALE");
    EXPECT_TRUE(opened.has_value()) << opened.error();
    window = opened ? opened->release() : nullptr;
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
    // SDL's own key events carry the key's scancode, which the toolkit keeps the key's state by.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.type = SDL_KEYUP;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class DamageTracking : public testing::TestWithParam<Screen> {};

// The board drawn frame by frame as the window draws it, only its changes, and the same frame
// drawn whole: the two pictures must be the same in every frame, and the screen must show it.
// The first frame that differs is written to build/damage-pictures/ to look at, and the last
// frame of each screen as well.
TEST_P(DamageTracking, EveryFrameIsTheFullRedrawsPicture) {
    const Screen screen = GetParam();
    const int kWidth = screen.width, kHeight = screen.height;
    const std::string name = fmt::format("{}x{}-{}", kWidth, kHeight, screen.scale ? screen.scale : "env");
    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "damage-pictures";
    Window* window = shared_window(screen);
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
            std::filesystem::create_directories(dir);
            for (auto [kind, picture] : {std::pair{"tracked", drawn}, std::pair{"whole", &whole}})
                if (auto png = platform::encode_png(*picture))
                    std::ofstream(dir / fmt::format("{}-{}-{}-{}.png", name, stage, i, kind), std::ios::binary) << *png;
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
    // The other window tests share the X server and may cover this window for a while, so the
    // frames go on until the screen shows the framebuffer's picture, for at most 20 s.
    SDL_ShowWindow(sdl);
    x_sync(sdl);
    frames(6, 16ms, "shown");
    std::optional<platform::RgbaImage> on_screen;
    const platform::RgbaImage* last = nullptr;
    for (const auto give_up = std::chrono::steady_clock::now() + 60s;;) {
        on_screen = screen_picture(sdl);
        ASSERT_TRUE(on_screen.has_value()) << "the window's pixels cannot be read from the X server";
        last = window->last_capture();
        ASSERT_EQ(on_screen->width, last->width);
        ASSERT_EQ(on_screen->height, last->height);
        if (on_screen->pixels == last->pixels || std::chrono::steady_clock::now() > give_up) break;
        std::this_thread::sleep_for(50ms);
        frames(1, 16ms, "shown");
    }
    EXPECT_TRUE(on_screen->pixels == last->pixels) << "the screen differs from the framebuffer";
    SDL_HideWindow(sdl);
    std::filesystem::create_directories(dir);
    for (auto [kind, picture] :
         {std::pair{"framebuffer", last}, std::pair{"screen", static_cast<const platform::RgbaImage*>(&*on_screen)}})
        if (auto png = platform::encode_png(*picture))
            std::ofstream(dir / fmt::format("{}-{}.png", name, kind), std::ios::binary) << *png;

    EXPECT_EQ(mismatches, 0) << "of " << compared << " frames";
    EXPECT_GT(partial, compared / 2) << "most frames draw only what changed";
}

// 1.3020833 is Xft.dpi 125.
INSTANTIATE_TEST_SUITE_P(Screens, DamageTracking,
                         testing::Values(Screen{1280, 720}, Screen{1366, 768, "1.3"}, Screen{1600, 900, "1.25"},
                                         Screen{1600, 900, "1.3020833"}, Screen{1920, 1080, "1.2"}));

}  // namespace
}  // namespace korvane::app
