#include "platform/image.h"

#include <png.h>
#include <turbojpeg.h>

#include <array>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace korvane::platform {

namespace {

struct Signature {
    ImageFormat format;
    std::size_t offset;
    std::string_view bytes;
};

using namespace std::string_view_literals;

// WebP is "RIFF", four bytes of length, then "WEBP"; its two entries must both match.
constexpr std::array<Signature, 9> kSignatures{{
    {ImageFormat::png, 0, "\x89PNG\r\n\x1A\n"sv},
    {ImageFormat::jpeg, 0, "\xFF\xD8\xFF"sv},
    {ImageFormat::gif, 0, "GIF87a"sv},
    {ImageFormat::gif, 0, "GIF89a"sv},
    {ImageFormat::webp, 8, "WEBP"sv},
    {ImageFormat::tiff, 0, "II*\0"sv},
    {ImageFormat::tiff, 0, "MM\0*"sv},
    {ImageFormat::ico, 0, "\0\0\1\0"sv},
    {ImageFormat::bmp, 0, "BM"sv},
}};

constexpr std::array<std::string_view, 7> kFormatNames{"PNG", "JPEG", "GIF", "BMP", "WebP", "TIFF", "ICO"};

bool matches(std::string_view bytes, const Signature& s) {
    if (bytes.size() < s.offset + s.bytes.size()) return false;
    if (s.format == ImageFormat::webp && !bytes.starts_with("RIFF")) return false;
    return bytes.substr(s.offset, s.bytes.size()) == s.bytes;
}

std::unexpected<std::string> decode_failure(std::string_view cause) {
    return fail(fmt::format("failed to decode image: {}", cause));
}

Result<void> check_size(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return decode_failure("the picture has no pixels");
    if (width > kMaxImageSide || height > kMaxImageSide)
        return decode_failure(fmt::format("{} x {} pixels is larger than the limit of {} x {}", width, height,
                                          kMaxImageSide, kMaxImageSide));
    return {};
}

Result<RgbaImage> decode_png(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string cause = image.message;
        png_image_free(&image);
        return decode_failure(fmt::format("PNG: {}", cause));
    }
    if (auto ok = check_size(image.width, image.height); !ok) {
        png_image_free(&image);
        return std::unexpected(ok.error());
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out{image.width, image.height, {}};
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        std::string cause = image.message;
        png_image_free(&image);
        return decode_failure(fmt::format("PNG: {}", cause));
    }
    png_image_free(&image);
    return out;
}

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

Result<RgbaImage> decode_jpeg(std::string_view bytes) {
    std::unique_ptr<void, TjDeleter> handle(tjInitDecompress());
    if (!handle) return decode_failure(fmt::format("JPEG: {}", tjGetErrorStr2(nullptr)));
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return decode_failure(fmt::format("JPEG: {}", tjGetErrorStr2(handle.get())));
    // The library reports a header that ends before the frame marker as a picture of no pixels.
    if (width <= 0 || height <= 0) return decode_failure("JPEG: the header holds no picture size (cut short?)");
    if (auto ok = check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)); !ok)
        return std::unexpected(ok.error());
    RgbaImage out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    // Warnings count as failures too: a file cut short decodes "successfully" into a grey half.
    if (tjDecompress2(handle.get(), data, size, out.pixels.data(), width, 0, height, TJPF_RGBA, TJFLAG_ACCURATEDCT) !=
        0)
        return decode_failure(fmt::format("JPEG: {}", tjGetErrorStr2(handle.get())));
    return out;
}

}  // namespace

std::optional<ImageFormat> guess_image_format(std::string_view bytes) {
    for (const auto& s : kSignatures)
        if (matches(bytes, s)) return s.format;
    return std::nullopt;
}

std::string_view image_format_name(ImageFormat format) {
    return kFormatNames[static_cast<std::size_t>(format)];
}

Result<RgbaImage> decode_image(std::string_view bytes) {
    auto format = guess_image_format(bytes);
    if (!format) return decode_failure("not a known image format");
    switch (*format) {
        case ImageFormat::png: return decode_png(bytes);
        case ImageFormat::jpeg: return decode_jpeg(bytes);
        default: return decode_failure(fmt::format("{} images are not supported", image_format_name(*format)));
    }
}

Result<std::string> encode_png(const RgbaImage& image) {
    if (auto ok = check_size(image.width, image.height); !ok)
        return fail("failed to encode PNG: the picture has no pixels or is too large");
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4)
        return fail("failed to encode PNG: the pixel buffer does not match the picture's size");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return fail(fmt::format("failed to encode PNG: {}", png.message));
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return fail(fmt::format("failed to encode PNG: {}", png.message));
    out.resize(size);
    return out;
}

}  // namespace korvane::platform
