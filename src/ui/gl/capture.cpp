#include "ui/gl/capture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/gl_read.h"

namespace korvane::ui {

namespace {

// Reads into client memory at `into`, or at that offset into the bound pixel-pack buffer.
void read_into(GLuint framebuffer, int width, int height, void* into) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, into);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

platform::RgbaImage sized(int width, int height, platform::RgbaImage image) {
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    return image;
}

platform::RgbaImage read_pixels(GLuint framebuffer, int width, int height, platform::RgbaImage image) {
    if (width <= 0 || height <= 0) return {};
    image = sized(width, height, std::move(image));
    read_into(framebuffer, width, height, image.pixels.data());
    return image;
}

// Pixel-pack buffers came with OpenGL 2.1, fences and mapped ranges with 3.2 at the latest.
// GL_VERSION answers in every context; OpenGL ES names itself first and is not counted on.
bool has_buffers_and_fences() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > 3 || (major == 3 && minor >= 2);
}

}  // namespace

platform::RgbaImage read_back_buffer(int width, int height, platform::RgbaImage reuse) {
    return read_pixels(0, width, height, std::move(reuse));
}

platform::RgbaImage read_framebuffer(std::uint32_t framebuffer, int width, int height, platform::RgbaImage reuse) {
    return read_pixels(framebuffer, width, height, std::move(reuse));
}

platform::RgbaImage capture_back_buffer(int width, int height, platform::RgbaImage reuse) {
    platform::RgbaImage image = read_back_buffer(width, height, std::move(reuse));
    platform::make_gl_read_upright(image);
    return image;
}

platform::RgbaImage capture_framebuffer(std::uint32_t framebuffer, int width, int height, platform::RgbaImage reuse) {
    platform::RgbaImage image = read_framebuffer(framebuffer, width, height, std::move(reuse));
    platform::make_gl_read_upright(image);
    return image;
}

bool software_renderer() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr) return false;
    const std::string_view name(renderer);
    for (std::string_view known : {"llvmpipe", "softpipe", "swrast"})
        if (name.find(known) != std::string_view::npos) return true;
    return false;
}

std::unique_ptr<PendingRead> PendingRead::for_current_context() {
    if (!software_renderer())
        if (auto through_buffer = make(Way::buffer)) return through_buffer;
    return make(Way::memory);
}

std::unique_ptr<PendingRead> PendingRead::make(Way way) {
    GLuint buffer = 0;
    if (way == Way::buffer) {
        if (!has_buffers_and_fences()) return nullptr;
        glGenBuffers(1, &buffer);
        if (buffer == 0) return nullptr;
    }
    return std::unique_ptr<PendingRead>(new PendingRead(buffer));
}

PendingRead::~PendingRead() {
    if (fence_ != nullptr) glDeleteSync(static_cast<GLsync>(fence_));
    if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
}

bool PendingRead::start(std::uint32_t framebuffer, int width, int height, platform::RgbaImage reuse) {
    if (in_flight_ || width <= 0 || height <= 0) return false;
    image_ = sized(width, height, std::move(reuse));
    in_flight_ = true;
    if (buffer_ == 0) {
        read_into(framebuffer, width, height, image_.pixels.data());
        return true;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    // Sized again only when the window's size changed.
    if (image_.pixels.size() != buffer_bytes_) {
        buffer_bytes_ = image_.pixels.size();
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(buffer_bytes_), nullptr, GL_STREAM_READ);
    }
    read_into(framebuffer, width, height, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return true;
}

bool PendingRead::done() const {
    if (!in_flight_) return false;
    if (fence_ == nullptr) return true;
    // The flush sees that the read is on its way to the GPU even where no frame is shown after it.
    const GLenum state = glClientWaitSync(static_cast<GLsync>(fence_), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    // A failed wait is left to the mapping, which waits for the read by itself.
    return state != GL_TIMEOUT_EXPIRED;
}

platform::RgbaImage PendingRead::take() {
    if (!in_flight_) return {};
    in_flight_ = false;
    platform::RgbaImage image = std::move(image_);
    image_ = {};
    if (buffer_ == 0) return image;
    if (fence_ != nullptr) glDeleteSync(static_cast<GLsync>(fence_));
    fence_ = nullptr;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    const void* mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(image.pixels.size()), GL_MAP_READ_BIT);
    bool whole = false;
    if (mapped != nullptr) {
        std::memcpy(image.pixels.data(), mapped, image.pixels.size());
        // False when the buffer's memory was lost meanwhile (a mode change): its bytes are then undefined.
        whole = glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!whole) {
        buffer_bytes_ = 0;  // its storage is made again with the next read
        return {};
    }
    return image;
}

}  // namespace korvane::ui
