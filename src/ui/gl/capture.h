#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/image.h"

namespace korvane::ui {

// The window's picture as drawn: the back buffer of the current OpenGL context, read after the
// frame is rendered and before it is swapped. Rows come top down and alpha is 255. The pixels
// go into `reuse`'s memory when it is large enough: a whole screen is megabytes.
platform::RgbaImage capture_back_buffer(int width, int height, platform::RgbaImage reuse = {});

// The same from an off-screen framebuffer's first colour attachment.
platform::RgbaImage capture_framebuffer(std::uint32_t framebuffer, int width, int height,
                                        platform::RgbaImage reuse = {});

// The reads alone, as OpenGL gives them (rows from the bottom, the framebuffer's alpha), for a
// frame that hands its picture on: platform::make_gl_read_upright finishes them elsewhere.
platform::RgbaImage read_back_buffer(int width, int height, platform::RgbaImage reuse = {});
platform::RgbaImage read_framebuffer(std::uint32_t framebuffer, int width, int height, platform::RgbaImage reuse = {});

// Whether the current context draws on the CPU (Mesa's llvmpipe, softpipe or swrast).
bool software_renderer();

// A read of a framebuffer that the frame only starts, for a later frame to take, so that no frame
// waits for the GPU: OpenGL copies the pixels into a buffer of its own (a pixel-pack buffer) while
// the frames go on, and the read is taken once a fence says the copy is done. Where that cannot
// save the frame anything the pixels are read at the start into memory, as read_back_buffer does.
// One read at a time; the buffer is kept for the next and goes with this object, which needs its
// context current from creation to destruction.
class PendingRead {
public:
    enum class Way { buffer, memory };
    // Through a buffer on a graphics card. A software renderer fills a buffer on the CPU at once,
    // as it would memory, and the buffer would only add a copy; a context without pixel-pack
    // buffers or fences has none.
    static std::unique_ptr<PendingRead> for_current_context();
    // The way asked for; none through a buffer where the context has no buffers or fences.
    static std::unique_ptr<PendingRead> make(Way way);
    ~PendingRead();
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;

    Way way() const { return buffer_ != 0 ? Way::buffer : Way::memory; }
    // Starts reading the back buffer (framebuffer 0) or a framebuffer's first colour attachment,
    // to go into `reuse`'s memory when it fits; false while a read is in flight, and for an empty
    // size.
    bool start(std::uint32_t framebuffer, int width, int height, platform::RgbaImage reuse = {});
    bool in_flight() const { return in_flight_; }
    // True once the read in flight is done; never waits.
    bool done() const;
    // The read in flight, as read_back_buffer gives it, at the size it was started with (the
    // framebuffer may have another by now). Waits for it when not done; empty when none is in
    // flight or the buffer cannot be mapped.
    platform::RgbaImage take();

private:
    explicit PendingRead(std::uint32_t buffer) : buffer_(buffer) {}

    std::uint32_t buffer_ = 0;  // none: read into memory
    std::size_t buffer_bytes_ = 0;
    void* fence_ = nullptr;  // GLsync
    platform::RgbaImage image_;
    bool in_flight_ = false;
};

}  // namespace korvane::ui
