/*
 * Draws ImGui frames while repainting only what changed. damage_ compares each frame with the one
 * before and gives the changed rectangles, draw repaints those in an off-screen framebuffer that
 * still holds the rest of the picture, and copy_to_window then copies it to the window. If that
 * framebuffer cannot be made, direct_ is set and frames are drawn whole into the window's own. A
 * second target, check_, serves full redraws for comparison and leaves the first untouched. The
 * OpenGL context must be current throughout, the destructor included.
 */
#include "ui/frame_presenter.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>

#include <cmath>
#include <utility>

#include "ui/capture.h"

namespace korvane::ui {

namespace {

// Rounded: points of a fractional display scale times the scale are whole pixels again.
std::pair<int, int> framebuffer_size(const ImDrawData& data) {
    return {static_cast<int>(std::lround(data.DisplaySize.x * data.FramebufferScale.x)),
            static_cast<int>(std::lround(data.DisplaySize.y * data.FramebufferScale.y))};
}

}  // namespace

// Releases the old objects first and records the size only on success. After a failure the names
// and the size are all zero, so copying and capturing can tell that there is no target. The new
// storage has undefined contents until it is drawn whole.
bool FramePresenter::Target::make(int w, int h) {
    release();
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        release();
        return false;
    }
    width = w;
    height = h;
    return true;
}

// Zeroing the names makes a second call harmless, as when the destructor runs after a failed make.
void FramePresenter::Target::release() {
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (colour != 0) glDeleteRenderbuffers(1, &colour);
    framebuffer = colour = 0;
    width = height = 0;
}

FramePresenter::~FramePresenter() {
    target_.release();
    check_.release();
}

// Draws into whichever framebuffer is bound. With `whole` set the regions are ignored and may be
// empty; otherwise pixels outside them keep what they had. The draw lists in `data` are changed
// during the call and restored before it returns.
void FramePresenter::draw_regions(ImDrawData& data, const std::vector<PixelRect>& regions, ImVec4 clear_colour,
                                  bool whole) {
    const auto [width, height] = framebuffer_size(data);
    glViewport(0, 0, width, height);
    glClearColor(clear_colour.x, clear_colour.y, clear_colour.z, 1.0f);
    if (whole) {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    for (const PixelRect& r : regions) {
        // Regions count rows from the top, OpenGL from the bottom. At height 100, rows 10 to 30
        // become y = 100 - 30 = 70 with a height of 20.
        glScissor(r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);

    // Every command that can touch a region, once per region, its scissor cut to the region; the
    // regions are disjoint, so the order of the copies does not matter.
    kept_commands_.resize(static_cast<std::size_t>(data.CmdListsCount));
    lists_.clear();
    std::vector<std::size_t> swapped;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        ImDrawList* list = data.CmdLists[n];
        ImVector<ImDrawCmd>& cut = kept_commands_[static_cast<std::size_t>(n)];
        // Emptying an ImVector this way keeps its memory, so the buffers are reused from frame to
        // frame.
        cut.resize(0);
        bool draws = false;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Callbacks keep their place among the commands but do not set `draws`: a list with
            // nothing else inside the regions is left out together with its callbacks.
            if (cmd.UserCallback != nullptr) {
                cut.push_back(cmd);
                continue;
            }
            const PixelRect scissor = backend_scissor(cmd.ClipRect, data, width, height);
            if (scissor.empty() || cmd.ElemCount == 0) continue;
            for (const PixelRect& r : regions) {
                const PixelRect part = intersect(scissor, r);
                if (part.empty()) continue;
                ImDrawCmd copy = cmd;
                // The backend turns clip rectangles into whole pixels by truncation, so the
                // rectangle is chosen to come out as exactly `part`. Otherwise a command could
                // paint outside the area cleared above.
                copy.ClipRect = clip_rect_for(part, data);
                cut.push_back(copy);
                draws = true;
            }
        }
        if (!draws) continue;
        // The list now holds the cut commands and kept_commands_ the original ones, until the swap
        // at the end.
        list->CmdBuffer.swap(cut);
        lists_.push_back(list);
        swapped.push_back(static_cast<std::size_t>(n));
    }
    if (!lists_.empty()) {
        ImDrawData part = data;
        part.CmdLists = lists_.data();
        part.CmdListsCount = static_cast<int>(lists_.size());
        ImGui_ImplOpenGL3_RenderDrawData(&part);
    }
    // Puts the original commands back. Without this, a later use of the same draw data, such as
    // capture_full_redraw, would see only the cut commands.
    for (std::size_t n : swapped) data.CmdLists[n]->CmdBuffer.swap(kept_commands_[n]);
}

// Returns whether anything was drawn. False means an empty size or an unchanged frame, and the
// picture drawn before still stands.
bool FramePresenter::draw(ImDrawData& data, const FrameFacts& facts) {
    const auto [width, height] = framebuffer_size(data);
    ++stats_.frames;
    if (width <= 0 || height <= 0) return false;
    FrameFacts checked = facts;
    if (!direct_ && (target_.width != width || target_.height != height)) {
        // Without an off-screen framebuffer every frame is drawn whole into the window's.
        direct_ = !target_.make(width, height);
        // A new target holds no earlier picture to build on, so the first frame in it must cover
        // everything.
        checked.force_full = true;
    }
    if (direct_) {
        ++stats_.full_frames;
        stats_.pixels_drawn += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        regions_.assign(1, {0, 0, width, height});
        direct_size_ = {width, height};
        draw_regions(data, regions_, facts.clear_colour, true);
        return true;
    }
    // The comparison is always with the frame passed here last, so the regions it gives have to be
    // painted in this call; a skipped one would stay out of date until it changed again or a full
    // redraw came.
    regions_ = damage_.compare(data, checked);
    if (regions_.empty()) {
        ++stats_.idle_frames;
        return false;
    }
    if (damage_.last_was_full()) ++stats_.full_frames;
    for (const PixelRect& r : regions_) stats_.pixels_drawn += static_cast<std::uint64_t>(r.area());

    glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
    draw_regions(data, regions_, facts.clear_colour, damage_.last_was_full());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void FramePresenter::copy_to_window() const {
    const PixelRect whole{0, 0, target_.width, target_.height};
    copy_to_window(std::span(&whole, 1));
}

void FramePresenter::copy_to_window(std::span<const PixelRect> regions) const {
    if (target_.framebuffer == 0) return;
    // A scissor left enabled would also clip the blit.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const int h = target_.height;
    // Source and destination are the same rectangle, with its rows flipped to OpenGL's order, so
    // pixels are copied one to one without scaling.
    for (const PixelRect& r : regions)
        glBlitFramebuffer(r.x0, h - r.y1, r.x1, h - r.y0, r.x0, h - r.y1, r.x1, h - r.y0, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// When drawing directly, the picture exists only in the back buffer, so it must be captured before
// the swap, which leaves that buffer undefined.
platform::RgbaImage FramePresenter::capture(platform::RgbaImage reuse) const {
    if (direct_) return capture_back_buffer(direct_size_.first, direct_size_.second, std::move(reuse));
    if (target_.framebuffer == 0) return {};
    return capture_framebuffer(target_.framebuffer, target_.width, target_.height, std::move(reuse));
}

// Draws the frame from scratch without touching target_, damage_ or the statistics, so the result
// can be set against what the partial redraws built up. The target is kept and made again only
// when the size changes.
platform::RgbaImage FramePresenter::capture_full_redraw(ImDrawData& data, ImVec4 clear_colour) {
    const auto [width, height] = framebuffer_size(data);
    if (width <= 0 || height <= 0) return {};
    if ((check_.width != width || check_.height != height) && !check_.make(width, height)) return {};
    glBindFramebuffer(GL_FRAMEBUFFER, check_.framebuffer);
    draw_regions(data, {}, clear_colour, true);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return capture_framebuffer(check_.framebuffer, width, height);
}

}  // namespace korvane::ui
