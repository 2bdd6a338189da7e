#include "ui/gl/capture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <utility>

#include "platform/gl_read.h"

namespace korvane::ui {

namespace {

platform::RgbaImage read_pixels(GLuint framebuffer, GLenum buffer, int width, int height, platform::RgbaImage image) {
    if (width <= 0 || height <= 0) return {};
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(buffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image;
}

}  // namespace

platform::RgbaImage read_back_buffer(int width, int height, platform::RgbaImage reuse) {
    return read_pixels(0, GL_BACK, width, height, std::move(reuse));
}

platform::RgbaImage read_framebuffer(std::uint32_t framebuffer, int width, int height, platform::RgbaImage reuse) {
    return read_pixels(framebuffer, GL_COLOR_ATTACHMENT0, width, height, std::move(reuse));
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

}  // namespace korvane::ui
