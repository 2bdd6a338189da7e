#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

namespace korvane::ui {

// A rectangle of framebuffer pixels, top row first; x1 and y1 are one past the last.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool operator==(const PixelRect&) const = default;
};

PixelRect intersect(const PixelRect& a, const PixelRect& b);

// The framebuffer's size for `data`: its points times the display scale, rounded. At a
// fractional scale the product is a hair off a whole number; every part that turns the frame
// into pixels takes this one size.
struct PixelSize {
    int width = 0, height = 0;
};
PixelSize framebuffer_size(const ImDrawData& data);
// The framebuffer scale to hand the OpenGL backend, which truncates points times the scale: the
// frame's own, moved by the least that makes its truncation give framebuffer_size's pixels.
ImVec2 backend_scale(const ImDrawData& data);

// The pixels that the OpenGL backend lets a draw command touch: its clip rectangle as the
// backend turns it into a scissor box at backend_scale (truncating, as it does), top row first.
PixelRect backend_scissor(const ImVec4& clip_rect, const ImDrawData& data, int fb_width, int fb_height);
// A clip rectangle that the backend turns into exactly the scissor box `r`.
ImVec4 clip_rect_for(const PixelRect& r, const ImDrawData& data);

// Tells the damage tracker that a texture's pixels changed, or that a new texture took its name,
// so that whatever draws it is drawn again. User-interface thread only.
void note_texture_written(ImTextureID texture);

// What is known of a frame beside its draw commands.
struct FrameFacts {
    ImVec4 clear_colour{0, 0, 0, 1};
    std::span<const ImVec4> style_colours;  // a theme change redraws everything
    bool fonts_rebuilt = false;
    bool force_full = false;
    std::chrono::steady_clock::time_point now{};
};

// Finds the parts of a frame whose drawing differs from the last frame's. The framebuffer is cut
// into tiles; each tile keeps a hash of everything drawn over it, in order: the triangles'
// vertices, their texture and its contents, the scissor box. A tile whose hash changed is drawn
// again, and only such tiles, so the picture is the one a full redraw gives.
class FrameDamage {
public:
    static constexpr int kTile = 32;
    static constexpr std::chrono::seconds kFullRedrawPeriod{60};
    static constexpr std::size_t kMaxRegions = 24;

    // The regions to draw again for `data` (disjoint, within the framebuffer, at most
    // kMaxRegions); the caller draws them all. Everything after a resize, a font rebuild, a theme
    // change, a draw callback, a minute after the last full frame, and when asked.
    const std::vector<PixelRect>& compare(const ImDrawData& data, const FrameFacts& facts);
    bool last_was_full() const { return full_; }
    // Triangles whose tiles the last comparison worked out afresh: those of the draw commands
    // whose vertices, indices, texture or scissor differ from the same command's last frame.
    std::uint64_t last_triangles_hashed() const { return triangles_hashed_; }

private:
    void hash_tiles(const ImDrawData& data, const ImVec4& clear_colour, bool& has_callbacks);
    void regions_from_dirty_tiles();

    int fb_width_ = 0, fb_height_ = 0, columns_ = 0, rows_ = 0;
    std::vector<std::uint64_t> tiles_, previous_;
    std::vector<std::uint64_t> vertex_hashes_;
    // What each draw command of the last frame, in order, added to the tiles it touches: a
    // command drawn again unchanged adds the same without its triangles being walked.
    struct CommandTiles {
        std::uint64_t key = 0;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> tiles;  // tile index, the command's hash there
    };
    std::vector<CommandTiles> commands_;
    std::vector<std::uint64_t> scratch_;  // one command's hash per tile while it is walked
    std::vector<std::uint32_t> touched_;
    std::uint64_t triangles_hashed_ = 0;
    std::vector<ImVec4> style_colours_;
    std::optional<std::chrono::steady_clock::time_point> last_full_;
    std::vector<PixelRect> regions_;
    bool full_ = false;
};

}  // namespace korvane::ui
