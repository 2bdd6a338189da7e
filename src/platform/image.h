#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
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

// A JPEG of several scans (progressive, or one scan a component) is decoded from all its
// coefficients at once; one whose coefficients take more than this is refused before they are
// allocated. A progressive 8192 × 8192 picture with 4:2:0 chroma fits.
inline constexpr std::size_t kMaxJpegCoefficientBytes = std::size_t{192} * 1024 * 1024;

// A progressive JPEG of more scans than this is refused before any scan is decoded: every scan
// goes over the whole picture again, and no encoder writes more than a few dozen.
inline constexpr int kMaxJpegScans = 48;

// The decoding work a JPEG's scans may ask for, counted before they are decoded: each block a scan
// covers costs its band of coefficients and a fixed part for the block itself. A progressive
// 8192 x 8192 picture with 4:2:0 chroma in the usual ten scans asks for about 383 million.
inline constexpr std::uint64_t kMaxJpegScanWork = 512'000'000;

// Asked at each row, and at each of a JPEG's scans, while a picture is decoded; false gives the
// decode up there.
using KeepDecoding = std::function<bool()>;

// How a shrunk picture's pixels come from the source: the average of the pixels each covers
// (photographs), or one of them (QR codes, so module edges stay hard).
enum class ImageScaling { average, nearest };

// The largest size a picture is wanted at; a larger one is shrunk to fit, keeping its proportions.
// An empty size wants the picture as it is.
struct ImageFit {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageScaling scaling = ImageScaling::average;
};

// Bytes of picture pixels alive at once; tests and benchmarks hand one in to see what a decode
// costs. Safe to use from any thread.
class PixelMeter {
public:
    void add(std::size_t bytes);
    void remove(std::size_t bytes);
    std::size_t current() const;
    std::size_t peak() const;

private:
    mutable std::mutex mutex_;
    std::size_t current_ = 0;
    std::size_t peak_ = 0;
};

// The format named by the file's first bytes, whether or not it can be decoded.
std::optional<ImageFormat> guess_image_format(std::string_view bytes);
std::string_view image_format_name(ImageFormat format);

// Decodes a PNG or JPEG file (CMYK ones too) held in memory. Other formats, damaged or truncated data and
// pictures larger than kMaxImageSide on either side give a message starting "failed to decode image: ".
Result<RgbaImage> decode_image(std::string_view bytes);

// The same, shrunk to `fit` as `shrink_to_fit` does, without the whole of a large picture ever
// being in memory: a PNG is shrunk row by row (pass by pass when interlaced) as it is read, a JPEG
// decoded at one of its reduced scales first. The buffers held meanwhile are counted by `meter`.
// A decode that `keep_going` ends fails with a message ending in "given up".
Result<RgbaImage> decode_image_to_fit(std::string_view bytes, ImageFit fit, PixelMeter* meter = nullptr,
                                      const KeepDecoding& keep_going = {});

// The picture shrunk to the largest size within `fit`, its proportions kept; nothing when it
// already fits (or the fit is empty).
std::optional<RgbaImage> shrink_to_fit(const RgbaImage& image, ImageFit fit);

// Encodes the pixels as a PNG file; fails on a pixel buffer that does not match the size.
Result<std::string> encode_png(const RgbaImage& image);

}  // namespace korvane::platform
