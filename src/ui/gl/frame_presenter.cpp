#include "ui/gl/frame_presenter.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ui/gl/capture.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::ui {

namespace {

template <typename T>
void append(ImVector<T>& to, const ImVector<T>& from) {
    if (from.Size == 0) return;
    const int at = to.Size;
    to.resize(at + from.Size);
    std::memcpy(to.Data + at, from.Data, static_cast<std::size_t>(from.Size) * sizeof(T));
}

}  // namespace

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

void FramePresenter::Target::release() {
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (colour != 0) glDeleteRenderbuffers(1, &colour);
    framebuffer = colour = 0;
    width = height = 0;
}

FramePresenter::~FramePresenter() {
    pending_.reset();
    target_.release();
    check_.release();
}

void FramePresenter::draw_regions(ImDrawData& data, const std::vector<PixelRect>& regions, ImVec4 clear_colour,
                                  bool whole) {
    const auto [width, height] = framebuffer_size(data);
    glViewport(0, 0, width, height);
    glClearColor(clear_colour.x, clear_colour.y, clear_colour.z, 1.0f);
    if (whole) {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        glEnable(GL_SCISSOR_TEST);
        for (const PixelRect& r : regions) {
            glScissor(r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
    }

    // The frame goes to the backend as one list: it uploads each list into the same buffer, and
    // a software renderer finishes drawing one list before it takes the next one's upload. Without
    // offsets of the vertices in the commands, each list is a call of its own.
    const bool one_list = (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) != 0;
    merged_.VtxBuffer.resize(0);
    merged_.IdxBuffer.resize(0);
    merged_.CmdBuffer.resize(0);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        const auto vtx_base = static_cast<unsigned>(merged_.VtxBuffer.Size);
        const auto idx_base = static_cast<unsigned>(merged_.IdxBuffer.Size);
        const int first_cmd = merged_.CmdBuffer.Size;
        bool draws = false;
        auto add = [&](ImDrawCmd cmd) {
            cmd.VtxOffset += vtx_base;
            cmd.IdxOffset += idx_base;
            merged_.CmdBuffer.push_back(cmd);
        };
        // In part, every command that can touch a region, once per region, its scissor cut to the
        // region; the regions are disjoint, so the order of the copies does not matter.
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                add(cmd);
                continue;
            }
            if (cmd.ElemCount == 0) continue;
            if (whole) {
                add(cmd);
                draws = true;
                continue;
            }
            const PixelRect scissor = backend_scissor(cmd.ClipRect, data, width, height);
            if (scissor.empty()) continue;
            for (const PixelRect& r : regions) {
                const PixelRect part = intersect(scissor, r);
                if (part.empty()) continue;
                ImDrawCmd copy = cmd;
                copy.ClipRect = clip_rect_for(part, data);
                add(copy);
                draws = true;
            }
        }
        if (!draws) {
            merged_.CmdBuffer.resize(first_cmd);
            continue;
        }
        append(merged_.VtxBuffer, list.VtxBuffer);
        append(merged_.IdxBuffer, list.IdxBuffer);
        if (!one_list) render_merged(data);
    }
    render_merged(data);
}

void FramePresenter::render_merged(const ImDrawData& data) {
    if (merged_.CmdBuffer.Size == 0) return;
    ImDrawData one = data;
    ImDrawList* list = &merged_;
    ui::compat::set_only_draw_list(one, list);
    one.TotalVtxCount = merged_.VtxBuffer.Size;
    one.TotalIdxCount = merged_.IdxBuffer.Size;
    // Its viewport and scissor boxes then cover the framebuffer's pixels, not one fewer.
    one.FramebufferScale = backend_scale(data);
    ImGui_ImplOpenGL3_RenderDrawData(&one);
    ++stats_.lists_drawn;
    merged_.VtxBuffer.resize(0);
    merged_.IdxBuffer.resize(0);
    merged_.CmdBuffer.resize(0);
}

bool FramePresenter::draw(ImDrawData& data, const FrameFacts& facts) {
    const auto [width, height] = framebuffer_size(data);
    ++stats_.frames;
    if (width <= 0 || height <= 0) return false;
    FrameFacts checked = facts;
    std::uint32_t framebuffer = 0;  // the window's
    if (into_window_) {
        // A back buffer of a new size holds nothing of the last picture.
        if (direct_size_ != std::pair{width, height}) checked.force_full = true;
        direct_size_ = {width, height};
    } else {
        if (!direct_ && (target_.width != width || target_.height != height)) {
            // Without an off-screen framebuffer every frame is drawn whole into the window's.
            direct_ = !target_.make(width, height);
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
        framebuffer = target_.framebuffer;
    }
    regions_ = damage_.compare(data, checked);
    if (regions_.empty()) {
        ++stats_.idle_frames;
        return false;
    }
    if (damage_.last_was_full()) ++stats_.full_frames;
    for (const PixelRect& r : regions_) stats_.pixels_drawn += static_cast<std::uint64_t>(r.area());

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    draw_regions(data, regions_, facts.clear_colour, damage_.last_was_full());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void FramePresenter::copy_to_window() {
    const PixelRect whole{0, 0, target_.width, target_.height};
    copy_to_window(std::span(&whole, 1));
}

void FramePresenter::copy_to_window(std::span<const PixelRect> regions) {
    if (into_window_ || target_.framebuffer == 0 || regions.empty()) return;
    // Each region on its own: the box around regions far apart (panels scrolling at both ends of
    // the board) is most of the window, ten times the pixels drawn in such a frame. The regions are
    // few (the damage tracker merges them) and every copy reads the same finished framebuffer.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const int h = target_.height;
    for (const PixelRect& r : regions) {
        if (r.empty()) continue;
        glBlitFramebuffer(r.x0, h - r.y1, r.x1, h - r.y0, r.x0, h - r.y1, r.x1, h - r.y0, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        ++stats_.copies;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

platform::RgbaImage FramePresenter::capture(platform::RgbaImage reuse) const {
    if (direct_ || into_window_) return capture_back_buffer(direct_size_.first, direct_size_.second, std::move(reuse));
    if (target_.framebuffer == 0) return {};
    return capture_framebuffer(target_.framebuffer, target_.width, target_.height, std::move(reuse));
}

bool FramePresenter::start_read(platform::RgbaImage reuse) {
    if (!pending_) pending_ = PendingRead::for_current_context();
    if (direct_ || into_window_) return pending_->start(0, direct_size_.first, direct_size_.second, std::move(reuse));
    if (target_.framebuffer == 0) return false;
    return pending_->start(target_.framebuffer, target_.width, target_.height, std::move(reuse));
}

platform::RgbaImage FramePresenter::capture_full_redraw(ImDrawData& data, ImVec4 clear_colour) {
    const auto [width, height] = framebuffer_size(data);
    if (width <= 0 || height <= 0) return {};
    if ((check_.width != width || check_.height != height) && !check_.make(width, height)) return {};
    if (into_window_) {
        // Drawn whole where the frames are drawn: an off-screen framebuffer rounds the blending of
        // an edge pixel apart from the window's by a bit. The window's picture is kept aside in the
        // off-screen one meanwhile and copied back, both copies exact.
        auto copy = [&](std::uint32_t from, std::uint32_t to) {
            glDisable(GL_SCISSOR_TEST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        };
        copy(0, check_.framebuffer);
        draw_regions(data, {}, clear_colour, true);
        platform::RgbaImage whole = capture_back_buffer(width, height);
        copy(check_.framebuffer, 0);
        return whole;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, check_.framebuffer);
    draw_regions(data, {}, clear_colour, true);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return capture_framebuffer(check_.framebuffer, width, height);
}

}  // namespace korvane::ui
