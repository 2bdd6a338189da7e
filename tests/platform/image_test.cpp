#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <array>
#include <string>

#include "platform/image.h"

namespace korvane::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

RgbaImage checker(std::uint32_t w, std::uint32_t h) {
    RgbaImage img{w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto v = static_cast<std::uint8_t>((x * 40 + y * 90) & 0xFF);
            img.pixels.insert(img.pixels.end(), {v, static_cast<std::uint8_t>(255 - v), 17,
                                                 static_cast<std::uint8_t>(x == 0 ? 0 : 128 + y)});
        }
    return img;
}

std::string solid_jpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::string rgb;
    for (int i = 0; i < w * h; ++i) rgb += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(handle, reinterpret_cast<const unsigned char*>(rgb.data()), w, 0, h, TJPF_RGB, &out, &size,
                         TJSAMP_444, 95, 0);
    std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

std::uint32_t crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A real PNG whose header claims another size, with the header's checksum made to match.
std::string png_claiming(std::uint32_t w, std::uint32_t h) {
    std::string png = *encode_png(checker(1, 1));
    put_be32(png, 16, w);  // IHDR data starts after the 8-byte signature, length and type
    put_be32(png, 20, h);
    put_be32(png, 29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

std::string jpeg_claiming(std::uint16_t w, std::uint16_t h) {
    std::string jpeg = solid_jpeg(8, 8, 1, 2, 3);
    std::size_t sof = jpeg.find("\xFF\xC0");
    jpeg[sof + 5] = static_cast<char>(h >> 8);
    jpeg[sof + 6] = static_cast<char>(h);
    jpeg[sof + 7] = static_cast<char>(w >> 8);
    jpeg[sof + 8] = static_cast<char>(w);
    return jpeg;
}

TEST(ImageFormatGuess, ReadsTheSignatureTable) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::optional<ImageFormat> format;
    } cases[] = {
        {"\x89PNG\r\n\x1A\n...."s, ImageFormat::png},
        {"\xFF\xD8\xFF\xE0"s, ImageFormat::jpeg},
        {"GIF87a..", ImageFormat::gif},
        {"GIF89a..", ImageFormat::gif},
        {"BM\x36\0\0\0"s, ImageFormat::bmp},
        {"RIFF\x10\0\0\0WEBPVP8 "s, ImageFormat::webp},
        {"RIFF\x10\0\0\0WAVEfmt "s, std::nullopt},
        {"II*\0\x08\0"s, ImageFormat::tiff},
        {"MM\0*\0\0"s, ImageFormat::tiff},
        {"\0\0\1\0\1\0"s, ImageFormat::ico},
        {"<html>", std::nullopt},
        {"\x89PN"s, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(guess_image_format(c.bytes), c.format) << c.bytes;
}

TEST(PngCodec, RoundTripsPixelsAndAlpha) {
    RgbaImage img = checker(3, 2);
    auto png = encode_png(img);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(guess_image_format(*png), ImageFormat::png);
    auto back = decode_image(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, img);
}

TEST(JpegDecode, GivesOpaqueRgba) {
    auto img = decode_image(solid_jpeg(5, 3, 200, 40, 90));
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->width, 5u);
    EXPECT_EQ(img->height, 3u);
    ASSERT_EQ(img->pixels.size(), 5u * 3 * 4);
    for (std::size_t i = 0; i < img->pixels.size(); i += 4) {
        EXPECT_NEAR(img->pixels[i], 200, 3);
        EXPECT_NEAR(img->pixels[i + 1], 40, 3);
        EXPECT_NEAR(img->pixels[i + 2], 90, 3);
        EXPECT_EQ(img->pixels[i + 3], 255);
    }
}

TEST(ImageDecode, RefusesBadInputWithAClearMessage) {
    std::string png = *encode_png(checker(16, 16));
    std::string jpeg = solid_jpeg(16, 16, 9, 9, 9);
    struct Case {
        const char* name;
        std::string bytes;
        std::string cause;
    } cases[] = {
        {"garbage", "this is not a picture", "not a known image format"},
        {"empty", "", "not a known image format"},
        {"gif", "GIF89a\x01\0\x01\0\0\0\0;", "GIF images are not supported"},
        {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WebP images are not supported"},
        {"png_cut_in_half", png.substr(0, png.size() / 2), "PNG: "},
        {"png_signature_only", png.substr(0, 8), "PNG: "},
        {"jpeg_cut_in_header", jpeg.substr(0, 40), "JPEG: "},
        {"jpeg_cut_in_scan", jpeg.substr(0, jpeg.size() - 40), "JPEG: "},
        {"png_too_wide", png_claiming(kMaxImageSide + 1, 1), "8193 x 1 pixels is larger than the limit of 8192 x 8192"},
        {"png_too_tall", png_claiming(2, 100000), "2 x 100000 pixels is larger than the limit"},
        {"jpeg_too_large", jpeg_claiming(9000, 9000), "9000 x 9000 pixels is larger than the limit"},
    };
    for (const auto& c : cases) {
        auto r = decode_image(c.bytes);
        ASSERT_FALSE(r) << c.name;
        EXPECT_THAT(r.error(), StartsWith("failed to decode image: ")) << c.name;
        EXPECT_THAT(r.error(), HasSubstr(c.cause)) << c.name;
    }
}

TEST(ImageDecode, AcceptsTheLargestAllowedSide) {
    RgbaImage wide{kMaxImageSide, 1, std::vector<std::uint8_t>(kMaxImageSide * 4, 7)};
    auto back = decode_image(*encode_png(wide));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, kMaxImageSide);
}

TEST(PngEncode, RefusesABufferOfTheWrongSize) {
    RgbaImage img = checker(2, 2);
    img.pixels.pop_back();
    auto r = encode_png(img);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("failed to encode PNG: "));
    EXPECT_FALSE(encode_png(RgbaImage{}));
}

}  // namespace
}  // namespace korvane::platform
