#include "platform/gl_read.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvane::platform {

void make_gl_read_upright(RgbaImage& image) {
    if (image.width == 0 || image.height == 0) return;
    // Whole rows are moved, and the alpha set a word at a time: byte loops over a full screen
    // cost milliseconds.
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
    for (std::size_t i = 0; i + 4 <= image.pixels.size(); i += 4) {
        std::uint32_t pixel;
        std::memcpy(&pixel, image.pixels.data() + i, 4);
        pixel |= 0xff000000u;
        std::memcpy(image.pixels.data() + i, &pixel, 4);
    }
}

}  // namespace korvane::platform
