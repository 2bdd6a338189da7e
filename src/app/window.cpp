#include "app/window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/display_scale.h"
#include "app/korvane_app.h"
#include "app/settings/stand_ins.h"
#include "core/file.h"
#include "core/log.h"
#include "platform/gl_read.h"
#include "ui/gl/font_texture.h"
#include "ui/gl/frame_presenter.h"
#include "ui/gl/sub_buffer_copy.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"
#include KORVANE_IMGUI_IMPL_SDL2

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

// A frame that ended without an exception but unbalanced is a fault of the drawing code: said
// for the first frames it happens in and then every power of two, as failed frames are.
struct Unbalanced {
    std::uint64_t frames = 0;
    bool counted = false;  // this frame
};

void log_unbalanced_frame(void* user_data, const char* fmt, ...) {
    auto& unbalanced = *static_cast<Unbalanced*>(user_data);
    if (!std::exchange(unbalanced.counted, true)) ++unbalanced.frames;
    if (unbalanced.frames > 10 && !std::has_single_bit(unbalanced.frames)) return;
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    logger()->error("toolkit assertion forestalled ({} frames so far): {}", unbalanced.frames, text);
}

// Mesa's software rasteriser (llvmpipe) starts a thread per core and wakes and joins them all for
// every frame. The board's frames mostly change a strip, for which that costs more than the
// threads save; a full redraw must still fit in a frame at the screen's size. Only llvmpipe reads
// LP_NUM_THREADS, when its GL starts, so it is set for the window's creation alone: the programs
// the board starts keep the owner's environment, and an owner's own setting stands.
class RasteriserThreads {
public:
    explicit RasteriserThreads(long long screen_pixels) {
        if (std::getenv("LP_NUM_THREADS") != nullptr) return;
        // Up to a 2560x1440 screen two threads draw a whole frame in time; 4K takes four.
        const int threads = screen_pixels > 2560LL * 1440 ? 4 : 2;
        set_ = ::setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1) == 0;
    }
    ~RasteriserThreads() {
        if (set_) ::unsetenv("LP_NUM_THREADS");
    }
    RasteriserThreads(const RasteriserThreads&) = delete;
    RasteriserThreads& operator=(const RasteriserThreads&) = delete;

private:
    bool set_ = false;
};

}  // namespace

Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
    // The board stays on screen when another window takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A real screen only: SDL would otherwise fall back to drawing off-screen, and a kiosk that
    // starts before its display would run unseen for ever instead of ending for its supervisor.
    // SDL_VIDEODRIVER in the environment still names another driver. Set but empty, it would
    // take this list's place and let SDL fall back to a driver that draws on no screen: it counts
    // as unset.
    if (const char* named = std::getenv("SDL_VIDEODRIVER"); named != nullptr && *named == '\0')
        ::unsetenv("SDL_VIDEODRIVER");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    // Window managers and kiosk rules match the X window class; SDL takes it only from the
    // environment, when its video starts.
    ::setenv("SDL_VIDEO_X11_WMCLASS", options.title.c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return fail(std::string("cannot start SDL: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    std::unique_ptr<Window> w(new Window());
    std::optional<RasteriserThreads> rasteriser_threads;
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
    {
        SDL_DisplayMode desktop;
        const long long pixels = SDL_GetDesktopDisplayMode(0, &desktop) == 0
                                     ? static_cast<long long>(desktop.w) * desktop.h
                                     : static_cast<long long>(width) * height;
        rasteriser_threads.emplace(pixels);
    }
    w->window_ = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
    if (w->window_ == nullptr) return fail(std::string("cannot open the window: ") + SDL_GetError());
    w->gl_ = SDL_GL_CreateContext(w->window_);
    if (w->gl_ == nullptr) return fail(std::string("cannot create the OpenGL context: ") + SDL_GetError());
    rasteriser_threads.reset();
    SDL_GL_MakeCurrent(w->window_, w->gl_);
    SDL_GL_SetSwapInterval(1);
    w->display_scale_ = display_scale_for(w->window_);
    if (w->display_scale_ != 1) logger()->info("display scale {}", w->display_scale_);

    w->context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(w->context_);
    ImGui::GetIO().IniFilename = nullptr;
    // Number fields open for typing at a click or a tap, and still drag.
    ImGui::GetIO().ConfigDragClickToInputText = true;
    ImGui::GetIO().LogFilename = nullptr;
    ui::toolkit().fonts.build_in_background(options.fonts_in_background);
    if (!ImGui_ImplSDL2_InitForOpenGL(w->window_, w->gl_)) return fail(std::string("cannot start the toolkit on SDL"));
    if (!ImGui_ImplOpenGL3_Init("#version 150")) return fail(std::string("cannot start the toolkit on OpenGL"));
    // Made now rather than in the first frame, so the board's own font texture replaces the
    // backend's from the start.
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    w->presenter_ = std::make_unique<ui::FramePresenter>();
    w->sub_buffer_copy_ = ui::SubBufferCopy::for_current_context();
    // Its back buffer keeps the picture, so the changes are drawn there and nothing is copied twice.
    if (w->sub_buffer_copy_) w->presenter_->draw_into_window();
    if (options.reads_through_buffer) w->presenter_->read_through_buffer();
    return w;
}

Window::~Window() {
    if (gl_ != nullptr) SDL_GL_MakeCurrent(window_, gl_);
    presenter_.reset();
    ui::delete_font_texture(font_texture_);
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

const platform::RgbaImage* Window::last_capture() {
    collect_read(true);
    if (!capture_) return nullptr;
    if (!upright_) {
        upright_ = *capture_;
        platform::make_gl_read_upright(*upright_);
    }
    return &*upright_;
}

platform::RgbaImage Window::reusable_capture() {
    // A whole frame is megabytes: the last picture's memory takes the next once no upload holds it.
    if (capture_ && capture_.use_count() == 1) return std::move(*capture_);
    return {};
}

void Window::keep_capture(platform::RgbaImage read, std::vector<std::string> values) {
    // The screenshots share the one picture read; the uploads' workers put it upright.
    capture_ = std::make_shared<platform::RgbaImage>(std::move(read));
    upright_.reset();
    for (auto& value : values) delivered_.push_back({std::move(value), capture_});
}

void Window::collect_read(bool wait) {
    if (!presenter_->read_in_flight() || (!wait && !presenter_->read_done())) return;
    keep_capture(presenter_->take_read(), std::exchange(reading_values_, {}));
}

bool Window::capture_pending() const {
    return capture_requested_ || presenter_->read_in_flight() || !delivered_.empty();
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

namespace {

// Milliseconds since `mark`, which moves on to now.
double lap(std::chrono::steady_clock::time_point& mark) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
}

}  // namespace

bool Window::frame(const Update& update) {
    ImGui::SetCurrentContext(context_);
    auto mark = std::chrono::steady_clock::now();
    times_ = {};
    // A picture an earlier frame began to read goes with this frame's input once it is there.
    collect_read(false);
    times_.capture = lap(mark);
    FrameInput input;
    input.screenshots = std::exchange(delivered_, {});
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // The toolkit's keyboard input keeps 16-bit characters: text typed with characters beyond
        // goes to the field being edited another way.
        if (event.type == SDL_TEXTINPUT && kit::needs_typing_into_field(event.text.text))
            input.wide_text += event.text.text;
        else
            ImGui_ImplSDL2_ProcessEvent(&event);
        note_event(input, event);
        note_pointer(event);
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(window_))
            input.quit = true;
        // Shown, exposed, resized: the window's picture may be gone, so it gets a copy again.
        if (event.type == SDL_WINDOWEVENT) present_needed_ = true;
    }

    times_.events = lap(mark);
    // Whatever throws, in the frame's drawing or around it, is counted and logged; the first ones
    // and then every power of two reach the log. The board goes on with the next frame.
    const auto guarded = [this](const auto& step) {
        std::string failure;
        try {
            step();
            return true;
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        ++failed_frames_;
        if (failed_frames_ <= 10 || std::has_single_bit(failed_frames_))
            logger()->error("frame failed ({} so far): {}", failed_frames_, failure);
        return false;
    };
    bool fonts_rebuilt = false;
    const bool begun = guarded([&] {
        // Fonts change only between frames.
        fonts_rebuilt = ui::prepare_frame();
        if (fonts_rebuilt) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            if (!ui::upload_alpha_font_texture(*ImGui::GetIO().Fonts, font_texture_))
                ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        times_.fonts = lap(mark);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // The position that the pointer events carried is the pointer's. The backend polls SDL's
        // global pointer state, which on X11 moves only with raw device events: a pointer moved
        // without them (a warp, some touch panels' emulated pointer) would stay where the last click
        // put it, and the clicked widget would keep its fill under the pointer. Without keyboard or
        // pointer focus (a kiosk without a window manager) the backend reports no pointer at all.
        ui::compat::take_backend_pointer(backend_pointer_);
        ImGuiIO& frame_io = ImGui::GetIO();
        if (pointer_) frame_io.MousePos = *pointer_;
        lay_out_in_points(frame_io, display_scale_);
        ImGui::NewFrame();
    });
    ++frames_;
    if (!begun) {
        // The captures delivered with this frame's input go with the next one.
        delivered_ = std::move(input.screenshots);
        return !input.quit;
    }
    if (!guarded([&] { update(context_, input); })) ImGui::ErrorCheckEndFrameRecover(log_recovery);
    // The prebuilt toolkit's assertions end the process: one at the frame's end, for a window,
    // a colour or an id that a drawing path left open, is forestalled by mending the stacks
    // first. (Its other assertions guard state that is already wrong; they stay fatal.)
    static Unbalanced unbalanced;
    unbalanced.counted = false;
    ImGui::ErrorCheckEndFrameRecover(log_unbalanced_frame, &unbalanced);
    times_.update = lap(mark);
    guarded([&] {
        ImGui::Render();
        times_.render = lap(mark);
        present(fonts_rebuilt);
    });
    return !input.quit;
}

void Window::present(bool fonts_rebuilt) {
    // Only what changed is drawn into the framebuffer that keeps the picture; a frame that
    // changed nothing leaves the window as it is.
    const ImGuiStyle& style = ImGui::GetStyle();
    last_clear_ = style.Colors[ImGuiCol_WindowBg];
    const ui::FrameFacts facts{.clear_colour = last_clear_,
                               .style_colours = style.Colors,
                               .fonts_rebuilt = fonts_rebuilt,
                               .now = std::chrono::steady_clock::now()};
    auto mark = std::chrono::steady_clock::now();
    const bool drew = presenter_->draw(*ImGui::GetDrawData(), facts);
    times_.draw = lap(mark);
    // The frame only starts the read; a request made while one is in flight waits for it, so
    // that the frame never waits for the GPU nor starts a second read.
    if (capture_requested_ && !presenter_->read_in_flight()) {
        if (presenter_->start_read(reusable_capture()))
            reading_values_ = std::exchange(capture_values_, {});
        else
            keep_capture({}, std::exchange(capture_values_, {}));  // nothing drawn to read
        capture_requested_ = false;
    }
    times_.capture += lap(mark);
    if (!drew && !present_needed_) return;
    if (sub_buffer_copy_) {
        // The back buffer is never swapped: it keeps the picture, takes only the changes, and
        // they go to the screen from it.
        const ImDrawData& data = *ImGui::GetDrawData();
        const auto [width, height] = ui::framebuffer_size(data);
        const ui::PixelRect whole{0, 0, width, height};
        const std::span<const ui::PixelRect> regions = present_needed_ || !presenter_->last_frame_partial()
                                                           ? std::span(&whole, 1)
                                                           : std::span(presenter_->last_regions());
        presenter_->copy_to_window(regions);
        sub_buffer_copy_->copy(regions, height);
    } else {
        presenter_->copy_to_window();
        SDL_GL_SwapWindow(window_);
    }
    present_needed_ = false;
    times_.copy = lap(mark);
}

bool Window::wait_for_event_until(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        // Peeks: the event stays queued for the frame.
        if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(left, 1000))) == 1) return true;
    }
}

platform::RgbaImage Window::full_redraw_picture() {
    ImGui::SetCurrentContext(context_);
    return presenter_->capture_full_redraw(*ImGui::GetDrawData(), last_clear_);
}

bool Window::last_frame_was_partial() const {
    return presenter_->last_frame_partial();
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
    bool captured = false;

    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        // Fonts are baked on a worker: the picture waits for the faces the board asked for, but
        // not for ever.
        const std::uint64_t next = (*window)->frames() + 1;
        const bool capture_now = !capture_path.empty() && !captured && next >= kCaptureFrame &&
                                 (ui::fonts_settled() || next >= 10 * kCaptureFrame);
        if (capture_now) (*window)->request_capture();
        const bool go_on = (*window)->frame(app);
        if ((*window)->frames() == 1) logger()->info("first frame drawn");
        if (capture_now) {
            captured = true;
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
        // The frame rate while anything moves; a still board waits for its next change or input.
        const bool capture_pending = (!capture_path.empty() && !captured) || (*window)->capture_pending();
        const auto due = capture_pending ? started + kFramePeriod : next_frame_at(started, app.repaint_at());
        if (due <= started + kFramePeriod)
            std::this_thread::sleep_until(due);
        else
            (*window)->wait_for_event_until(due);
    }
    return {};
}

}  // namespace korvane::app
