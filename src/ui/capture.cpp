/*
 * Reads rendered pixels back from OpenGL into an RGBA image in client memory. Both public
 * functions go through read_pixels, which reads the rectangle, turns the rows top down and makes
 * every pixel opaque; they differ only in the framebuffer and the colour buffer they read.
 */
#include "ui/capture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

namespace korvane::ui {

namespace {

platform::RgbaImage read_pixels(GLuint framebuffer, GLenum buffer, int width, int height) {
    platform::RgbaImage image;
    if (width <= 0 || height <= 0) return image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(buffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // OpenGL's rows start at the bottom.
    const std::size_t stride = std::size_t{image.width} * 4;
    // The early return above guarantees a height of at least 1, so height - 1 cannot wrap. With 5
    // rows, 0 and 4 are swapped, then 1 and 3, and row 2 stays.
    for (std::size_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image.pixels.begin() + top * stride, image.pixels.begin() + (top + 1) * stride,
                         image.pixels.begin() + bottom * stride);
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}

}  // namespace

platform::RgbaImage capture_back_buffer(int width, int height) {
    return read_pixels(0, GL_BACK, width, height);
}

platform::RgbaImage capture_framebuffer(std::uint32_t framebuffer, int width, int height) {
    return read_pixels(framebuffer, GL_COLOR_ATTACHMENT0, width, height);
}

}  // namespace korvane::ui
