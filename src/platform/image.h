#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::platform {

enum class ImageFormat { png, jpeg, gif, bmp, webp, tiff, ico };

// Pixels as 8-bit red, green, blue and alpha, straight (not premultiplied) alpha, rows top down.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
    bool operator==(const RgbaImage&) const = default;
};

// A picture wider or taller than this is refused before its pixels are allocated, so that a
// small file cannot expand into gigabytes.
inline constexpr std::uint32_t kMaxImageSide = 8192;

// The format named by the file's first bytes, whether or not it can be decoded.
std::optional<ImageFormat> guess_image_format(std::string_view bytes);
std::string_view image_format_name(ImageFormat format);

// Decodes a PNG or JPEG file held in memory. Other formats, damaged or truncated data and
// pictures larger than kMaxImageSide on either side give a message starting "failed to decode image: ".
Result<RgbaImage> decode_image(std::string_view bytes);

// Encodes the pixels as a PNG file; fails on a pixel buffer that does not match the size.
Result<std::string> encode_png(const RgbaImage& image);

}  // namespace korvane::platform
