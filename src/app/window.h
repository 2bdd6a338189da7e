#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/frame_input.h"
#include "config/app_config.h"
#include "core/result.h"
#include "platform/image.h"

struct SDL_Window;

namespace korvane::ui {
class FramePresenter;
class SubBufferCopy;
}  // namespace korvane::ui

namespace korvane::app {

class KorvaneApp;

struct WindowOptions {
    std::string title = "Korvane";
    bool fullscreen = true;  // the desktop's full-screen mode
    bool hidden = false;     // tests only
    int width = 1280;
    int height = 720;
    // Font rebuilds run on a worker while the frames go on (off only where a test counts frames).
    bool fonts_in_background = true;
    // Screenshots are read through a pixel-pack buffer also on a software renderer, where that
    // only adds a copy (tests of the frames after a read that the GPU finishes later).
    bool reads_through_buffer = false;
};

// The native shell: one SDL2 window with an OpenGL 3 context and the ImGui context drawn into it.
class Window {
public:
    static Result<std::unique_ptr<Window>> open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    ImGuiContext* context() const { return context_; }

    // One frame: the waiting events, the app's update (an exception is logged and counted, the
    // frame is closed and the board goes on), drawing and the swap. False once the window was
    // asked to close.
    bool frame(KorvaneApp& app);
    // The same with any per-frame drawing in place of the board's.
    using Update = std::function<void(ImGuiContext*, const FrameInput&)>;
    bool frame(const Update& update);

    // Waits until `deadline`, or until an event arrives first (true then): a board on which
    // nothing moves waits for its next frame, and input still gets one at once.
    bool wait_for_event_until(std::chrono::steady_clock::time_point deadline);

    // The picture of the last frame asked to keep it, read from the framebuffer the window is
    // copied from; waits for the read when the GPU is still at it. Its screenshots get the read as
    // it came; this one is put upright when first asked for.
    const platform::RgbaImage* last_capture();
    // Asks the next frame to keep its picture. While a read is in flight, the first frame after it
    // keeps its own.
    void request_capture() { capture_requested_ = true; }
    // The same, delivered in a later frame's input screenshots with `user_value`: the frame only
    // starts the read, and the first frame to begin after the GPU has done it gets it.
    void request_capture(std::string user_value);
    // A picture asked for is still to be read or handed on: the next frame is due at once.
    bool capture_pending() const;

    // For checks of the drawing: the last frame drawn whole, and whether it was drawn only in part.
    platform::RgbaImage full_redraw_picture();
    bool last_frame_was_partial() const;

    std::uint64_t frames() const { return frames_; }
    std::uint64_t failed_frames() const { return failed_frames_; }

    // Where the last frame's time went, in milliseconds, so a slow frame can be told apart.
    struct FrameTimes {
        double events = 0, fonts = 0, update = 0, render = 0, draw = 0, capture = 0, copy = 0;
    };
    const FrameTimes& last_frame_times() const { return times_; }

private:
    Window() = default;
    void note_pointer(const union SDL_Event& event);
    void present(bool fonts_rebuilt);
    // Takes the read in flight once it is done, or at once with `wait`.
    void collect_read(bool wait);
    void keep_capture(platform::RgbaImage read, std::vector<std::string> values);
    platform::RgbaImage reusable_capture();

    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    ImGuiContext* context_ = nullptr;
    std::uint64_t frames_ = 0;
    std::uint64_t failed_frames_ = 0;
    bool capture_requested_ = false;
    std::shared_ptr<platform::RgbaImage> capture_;  // shared, read only, with the screenshots it became
    std::optional<platform::RgbaImage> upright_;    // capture_ as a picture, once asked for
    std::vector<std::string> capture_values_;       // requests of this frame that want the picture delivered
    std::vector<std::string> reading_values_;       // those whose picture the read in flight is
    std::vector<CapturedScreenshot> delivered_;     // handed to the next frame's input
    std::optional<ImVec2> pointer_;                 // where the last pointer event was, in window points
    ImVec2 backend_pointer_{-FLT_MAX, -FLT_MAX};    // where the toolkit's backend last put the pointer
    float display_scale_ = 1;                       // pixels per point of a window that reports pixels
    std::unique_ptr<ui::FramePresenter> presenter_;
    std::unique_ptr<ui::SubBufferCopy> sub_buffer_copy_;  // none: the whole frame is copied and swapped
    std::uint32_t font_texture_ = 0;
    ImVec4 last_clear_{0, 0, 0, 1};
    bool present_needed_ = true;
    FrameTimes times_;
};

// The frame rate while anything moves.
inline constexpr std::chrono::milliseconds kFramePeriod{16};

// When the frame after one that started at `started` begins: when the board asked for it
// (`KorvaneApp::repaint_at`), and never sooner than a frame period after the last one began.
inline std::chrono::steady_clock::time_point next_frame_at(std::chrono::steady_clock::time_point started,
                                                           std::chrono::steady_clock::time_point repaint_at) {
    return std::max(started + kFramePeriod, repaint_at);
}

// Opens the board's window for the configuration and runs the frame loop until the window
// closes, a frame every 16 ms. Fails only when the window or its GPU context cannot be made.
Result<void> run(config::AppConfig config, std::filesystem::path config_path);

}  // namespace korvane::app
