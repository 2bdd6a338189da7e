#pragma once

#include <memory>
#include <span>

#include "ui/gl/frame_damage.h"

namespace korvane::ui {

// Copies rectangles of the window's back buffer to the screen without a swap, so a frame that
// changed a line of text sends only that line. Made only where it saves work: a GLX context on a
// software renderer with GLX_MESA_copy_sub_buffer. (A graphics card copies the whole frame for
// next to nothing, and its swaps keep to the display's refresh.) The back buffer then is never
// swapped, so it keeps its pixels from frame to frame.
class SubBufferCopy {
public:
    // Nothing when the current context cannot do it.
    static std::unique_ptr<SubBufferCopy> for_current_context();
    ~SubBufferCopy();
    SubBufferCopy(const SubBufferCopy&) = delete;
    SubBufferCopy& operator=(const SubBufferCopy&) = delete;

    // `regions` are top-down in a framebuffer `height` pixels high.
    void copy(std::span<const PixelRect> regions, int height) const;

private:
    struct Glx;
    explicit SubBufferCopy(std::unique_ptr<Glx> glx);
    std::unique_ptr<Glx> glx_;
};

}  // namespace korvane::ui
