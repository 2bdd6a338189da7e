#include "ui/gl/capture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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
    // OpenGL's rows start at the bottom. Whole rows are moved, and the alpha set a word at a time:
    // a screenshot is read in a frame, and byte loops over a full screen cost it milliseconds.
    const std::size_t stride = std::size_t{image.width} * 4;
    std::vector<std::uint8_t> row(stride);
    for (std::size_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* upper = image.pixels.data() + top * stride;
        std::uint8_t* lower = image.pixels.data() + bottom * stride;
        std::memcpy(row.data(), upper, stride);
        std::memcpy(upper, lower, stride);
        std::memcpy(lower, row.data(), stride);
    }
    // Bytes R, G, B, A in memory: the alpha is the top byte of a little-endian word.
    static_assert(std::endian::native == std::endian::little);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        std::uint32_t pixel;
        std::memcpy(&pixel, image.pixels.data() + i, 4);
        pixel |= 0xff000000u;
        std::memcpy(image.pixels.data() + i, &pixel, 4);
    }
    return image;
}

}  // namespace

platform::RgbaImage capture_back_buffer(int width, int height, platform::RgbaImage reuse) {
    return read_pixels(0, GL_BACK, width, height, std::move(reuse));
}

platform::RgbaImage capture_framebuffer(std::uint32_t framebuffer, int width, int height, platform::RgbaImage reuse) {
    return read_pixels(framebuffer, GL_COLOR_ATTACHMENT0, width, height, std::move(reuse));
}

}  // namespace korvane::ui
