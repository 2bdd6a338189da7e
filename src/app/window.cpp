#include "app/window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "app/display_scale.h"
#include "app/korvane_app.h"
#include "core/file.h"
#include "core/log.h"
#include "ui/capture.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app {

namespace {

auto logger() {
    return log::get("korvane::app");
}

// ImGui's account of what it closed after a failed frame.
void log_recovery(void*, const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    logger()->debug("frame state recovered: {}", text);
}

}  // namespace

Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
    // The board stays on screen when another window takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return fail(std::string("cannot start SDL: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    std::unique_ptr<Window> w(new Window());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, width = options.width, height = options.height;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Made at the screen's size from the start: an X server without a window manager (a
        // bare kiosk) never resizes the window to full screen, and the board would fill a corner.
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            x = 0;
            y = 0;
            width = mode.w;
            height = mode.h;
        }
    }
    w->window_ = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
    if (w->window_ == nullptr) return fail(std::string("cannot open the window: ") + SDL_GetError());
    w->gl_ = SDL_GL_CreateContext(w->window_);
    if (w->gl_ == nullptr) return fail(std::string("cannot create the OpenGL context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(w->window_, w->gl_);
    SDL_GL_SetSwapInterval(1);
    w->display_scale_ = display_scale_for(w->window_);
    if (w->display_scale_ != 1) logger()->info("display scale {}", w->display_scale_);

    w->context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(w->context_);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    if (!ImGui_ImplSDL2_InitForOpenGL(w->window_, w->gl_)) return fail(std::string("cannot start the toolkit on SDL"));
    if (!ImGui_ImplOpenGL3_Init("#version 150")) return fail(std::string("cannot start the toolkit on OpenGL"));
    return w;
}

Window::~Window() {
    if (context_ != nullptr) {
        ImGui::SetCurrentContext(context_);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ui::forget_toolkit(context_);
        ImGui::DestroyContext(context_);
    }
    if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void Window::note_pointer(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            pointer_ = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            pointer_ = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) pointer_.reset();
            break;
        default: break;
    }
}

void Window::request_capture(std::string user_value) {
    capture_requested_ = true;
    capture_values_.push_back(std::move(user_value));
}

bool Window::frame(KorvaneApp& app) {
    return frame([this, &app](ImGuiContext* context, const FrameInput& input) {
        app.update(context, input);
        // Taken after this frame's board is drawn, delivered with the next frame's input.
        for (auto& value : app.take_capture_requests()) request_capture(std::move(value));
    });
}

bool Window::frame(const Update& update) {
    ImGui::SetCurrentContext(context_);
    FrameInput input;
    input.screenshots = std::exchange(delivered_, {});
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        note_event(input, event);
        note_pointer(event);
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(window_))
            input.quit = true;
    }

    // Fonts change only between frames.
    if (ui::prepare_frame()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Without keyboard or pointer focus (a kiosk without a window manager) the backend reports no
    // pointer; the position that the pointer events carried stands in.
    ImGuiIO& frame_io = ImGui::GetIO();
    if (pointer_ && !ImGui::IsMousePosValid(&frame_io.MousePos)) frame_io.MousePos = *pointer_;
    lay_out_in_points(frame_io, display_scale_);
    ImGui::NewFrame();
    try {
        update(context_, input);
    } catch (const std::exception& e) {
        ++failed_frames_;
        // Every failure is counted; the log gets the first ones and then every power of two.
        if (failed_frames_ <= 10 || std::has_single_bit(failed_frames_))
            logger()->error("frame failed ({} so far): {}", failed_frames_, e.what());
        ImGui::ErrorCheckEndFrameRecover(log_recovery);
    } catch (...) {
        ++failed_frames_;
        if (failed_frames_ <= 10 || std::has_single_bit(failed_frames_))
            logger()->error("frame failed ({} so far): unknown exception", failed_frames_);
        ImGui::ErrorCheckEndFrameRecover(log_recovery);
    }
    ImGui::Render();

    const ImGuiIO& io = ImGui::GetIO();
    // Rounded: points of a fractional display scale times the scale are whole pixels again.
    const int width = static_cast<int>(std::lround(io.DisplaySize.x * io.DisplayFramebufferScale.x));
    const int height = static_cast<int>(std::lround(io.DisplaySize.y * io.DisplayFramebufferScale.y));
    glViewport(0, 0, width, height);
    const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(clear.x, clear.y, clear.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (capture_requested_) {
        capture_ = ui::capture_back_buffer(width, height);
        capture_requested_ = false;
        if (!capture_values_.empty()) {
            auto shared = std::make_shared<const platform::RgbaImage>(*capture_);
            for (auto& value : capture_values_) delivered_.push_back({std::move(value), shared});
            capture_values_.clear();
        }
    }
    SDL_GL_SwapWindow(window_);
    ++frames_;
    return !input.quit;
}

Result<void> run(config::AppConfig config, std::filesystem::path config_path) {
    auto window = Window::open({.title = config.window_title, .fullscreen = config.fullscreen});
    if (!window) return std::unexpected(std::move(window.error()));
    logger()->debug("window opened");
    KorvaneApp app((*window)->context(), std::move(config), std::move(config_path));
    logger()->debug("application state built");

    // For window tests only: the picture of an early frame as a PNG file, late enough for the
    // fonts and the window's full-screen size to be in.
    constexpr std::uint64_t kCaptureFrame = 30;
    const char* capture_env = std::getenv("KORVANE_TEST_CAPTURE");
    const std::filesystem::path capture_path = capture_env != nullptr ? capture_env : "";

    constexpr auto kFramePeriod = std::chrono::milliseconds(16);
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        if (!capture_path.empty() && (*window)->frames() + 1 == kCaptureFrame) (*window)->request_capture();
        const bool go_on = (*window)->frame(app);
        if ((*window)->frames() == 1) logger()->info("first frame drawn");
        if (!capture_path.empty() && (*window)->frames() == kCaptureFrame) {
            if (const auto* picture = (*window)->last_capture()) {
                auto png = platform::encode_png(*picture);
                auto written =
                    png ? replace_file(capture_path, *png, 0644) : Result<void>(std::unexpected(png.error()));
                if (written)
                    logger()->info("test capture written to {}", capture_path.string());
                else
                    logger()->warn("test capture {} failed: {}", capture_path.string(), written.error());
            }
        }
        if (!go_on) break;
        std::this_thread::sleep_until(started + kFramePeriod);
    }
    return {};
}

}  // namespace korvane::app
