#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <imgui.h>

#include "platform/image.h"
#include "ui/gl/capture.h"
#include "ui/gl/frame_damage.h"

namespace korvane::ui {

// Draws ImGui's frames into a framebuffer that keeps its picture from frame to frame: only the
// regions whose drawing changed are cleared and drawn again, through ImGui's OpenGL backend with
// each command's scissor cut to the region. That framebuffer is an off-screen one, of which the
// window gets a copy, or the window's own back buffer where it is never swapped. Needs the
// window's OpenGL context current, from creation to destruction.
class FramePresenter {
public:
    FramePresenter() = default;
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // From now on draws straight into the window's back buffer, for a window that never swaps it
    // but copies parts of it to the screen, so that it keeps its picture: no off-screen copy to
    // keep and none to make. `copy_to_window` then does nothing.
    void draw_into_window() { into_window_ = true; }
    // Draws the frame's changes; true when any pixel may have changed.
    bool draw(ImDrawData& data, const FrameFacts& facts);
    // Copies the framebuffer to the window's back buffer: all of it, or the regions given.
    void copy_to_window();
    void copy_to_window(std::span<const PixelRect> regions);
    // The framebuffer's picture, rows top down, alpha 255, in `reuse`'s memory when it fits.
    platform::RgbaImage capture(platform::RgbaImage reuse = {}) const;
    // The same read alone, as OpenGL gives it (rows from the bottom, the framebuffer's alpha),
    // started only, for a later frame to take (see PendingRead): false while one is in flight. The
    // read goes into `reuse`'s memory when it fits.
    bool start_read(platform::RgbaImage reuse = {});
    // From now on through a pixel-pack buffer wherever the context has them, even where that
    // saves the frame nothing.
    void read_through_buffer() { pending_ = PendingRead::make(PendingRead::Way::buffer); }
    bool read_in_flight() const { return pending_ && pending_->in_flight(); }
    bool read_done() const { return pending_ && pending_->done(); }
    platform::RgbaImage take_read() { return pending_ ? pending_->take() : platform::RgbaImage{}; }
    // The same frame drawn whole, for checks that drawing only the changes gives the same picture:
    // into a framebuffer of its own, or into the window's back buffer, which then gets its kept
    // picture back.
    platform::RgbaImage capture_full_redraw(ImDrawData& data, ImVec4 clear_colour);

    struct Stats {
        std::uint64_t frames = 0;
        std::uint64_t full_frames = 0;
        std::uint64_t idle_frames = 0;  // nothing drawn
        std::uint64_t pixels_drawn = 0;
        std::uint64_t lists_drawn = 0;  // draw lists handed to the backend
        std::uint64_t copies = 0;       // copies to the window, one a region
    };
    const Stats& stats() const { return stats_; }
    const std::vector<PixelRect>& last_regions() const { return regions_; }
    // True when the last frame was not drawn whole: only its changes, or nothing.
    bool last_frame_partial() const { return !direct_ && !damage_.last_was_full(); }
    bool draws_into_window() const { return into_window_; }

private:
    struct Target {
        std::uint32_t framebuffer = 0, colour = 0;
        int width = 0, height = 0;
        bool make(int w, int h);
        void release();
    };
    void draw_regions(ImDrawData& data, const std::vector<PixelRect>& regions, ImVec4 clear_colour, bool whole);
    void render_merged(const ImDrawData& data);

    FrameDamage damage_;
    Target target_, check_;
    std::vector<PixelRect> regions_;
    ImDrawList merged_{nullptr};  // the frame's lists, or the parts of them that draw, as one
    Stats stats_;
    bool direct_ = false;
    bool into_window_ = false;
    std::pair<int, int> direct_size_{0, 0};  // the window's back buffer, when drawn into
    std::unique_ptr<PendingRead> pending_;   // made with the first read
};

}  // namespace korvane::ui
