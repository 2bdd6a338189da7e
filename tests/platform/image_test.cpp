#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <array>
#include <string>

#include "platform/image.h"
#include "support/image_encode.h"
#include "support/libjpeg_encode.h"

namespace korvane::platform {
namespace {

using test_support::claiming;
using test_support::deflated;
using test_support::PngChunk;
using test_support::rgba_png;
using ::testing::EndsWith;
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
    return test_support::solid_jpeg(w, h, r, g, b, 95);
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

// A picture with detail everywhere, so that a pixel put in the wrong place shows.
RgbaImage noise(std::uint32_t w, std::uint32_t h) {
    RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    std::uint32_t state = 12345;
    for (auto& byte : img.pixels) {
        state = state * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return img;
}

std::string jpeg_of(const RgbaImage& image, int subsampling, int flags) {
    return test_support::turbo_jpeg(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                                    TJPF_RGBA, subsampling, 90, flags);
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
        {"gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 14), "GIF images are not supported"},
        {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WebP images are not supported"},
        {"png_cut_in_half", png.substr(0, png.size() / 2), "PNG: "},
        {"png_signature_only", png.substr(0, 8), "PNG: "},
        {"jpeg_cut_in_header", jpeg.substr(0, 40), "JPEG: "},
        {"jpeg_cut_in_scan", jpeg.substr(0, jpeg.size() - 40), "JPEG: "},
        {"png_too_wide", png_claiming(kMaxImageSide + 1, 1), "8193 x 1 pixels is larger than the limit of 8192 x 8192"},
        {"png_too_tall", png_claiming(2, 100000), "2 x 100000 pixels is larger than the limit"},
        {"jpeg_too_large", claiming(solid_jpeg(8, 8, 1, 2, 3), 9000, 9000),
         "9000 x 9000 pixels is larger than the limit"},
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

TEST(PngDecode, InterlacedPicturesGiveTheSamePixelsAsSequentialOnes) {
    // Sizes where some of the seven passes are empty, and fits that keep, average or pick.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = {{1, 1}, {2, 3}, {5, 1}, {37, 23}, {300, 170}};
    const std::vector<ImageFit> fits = {
        {}, {16, 16, ImageScaling::average}, {16, 16, ImageScaling::nearest}, {7, 300, ImageScaling::average}};
    for (const auto& [w, h] : sizes) {
        const RgbaImage image = noise(w, h);
        const std::string sequential = rgba_png(image, false), interlaced = rgba_png(image, true);
        for (const auto& fit : fits) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " in " + std::to_string(fit.width) + "x" +
                         std::to_string(fit.height));
            auto expected = decode_image_to_fit(sequential, fit);
            ASSERT_TRUE(expected) << expected.error();
            const auto whole = shrink_to_fit(image, fit);
            EXPECT_EQ(*expected, whole ? *whole : image);
            EXPECT_EQ(decode_image_to_fit(interlaced, fit), expected);
        }
    }
    // A picture cut short in its passes is a decoding failure.
    const std::string interlaced = rgba_png(noise(300, 170), true);
    auto cut = decode_image_to_fit(interlaced.substr(0, interlaced.size() / 2), {16, 16});
    ASSERT_FALSE(cut);
    EXPECT_THAT(cut.error(), StartsWith("failed to decode image: PNG: "));
}

TEST(PngDecode, TextAndColourProfileChunksAreSkippedUnread) {
    const RgbaImage image = noise(9, 4);
    // Text that inflates to 8 MB a chunk, and a profile that claims as much, are never inflated:
    // the picture comes out as it would without them.
    const std::string inflating = deflated(std::string(7'900'000, 'a'));
    std::string profile(132, '\0');
    profile[0] = 0x00, profile[1] = 0x7A, profile[2] = 0x12, profile[3] = 0x00;
    profile.replace(36, 4, "acsp");
    const std::vector<PngChunk> chunks = {
        {"zTXt", std::string("Comment\0\0", 9) + inflating},
        {"iTXt", std::string("XML:com.adobe.xmp\0\1\0\0\0", 22) + inflating},
        {"tEXt", std::string("Title\0", 6) + std::string(100'000, 'x')},
        {"iCCP", std::string("icc\0\0", 5) + deflated(profile + std::string(8'000'000 - 132, '\0'))},
        {"prVt", std::string(70'000, 'p')},
    };
    auto back = decode_image(rgba_png(image, false, chunks));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, image);
}

TEST(JpegDecode, PicturesOfSeveralScansAreHeldToTheCoefficientLimit) {
    // Every coefficient of a progressive picture is kept until its last scan: 6 bytes a pixel
    // with full chroma, 3 with quartered chroma.
    const RgbaImage image = noise(64, 48);
    struct Case {
        const char* name;
        std::string jpeg;
        std::string cause;  // "": decoded
    } cases[] = {
        {"progressive", jpeg_of(image, TJSAMP_444, TJFLAG_PROGRESSIVE), ""},
        {"progressive 4:4:4 of 8192 x 8192", claiming(jpeg_of(image, TJSAMP_444, TJFLAG_PROGRESSIVE), 8192, 8192),
         "JPEG: a picture of several scans at 8192 x 8192 pixels needs 384 MiB to decode, more than the limit of "
         "192 MiB"},
        {"progressive 4:4:4 of 6000 x 6000", claiming(jpeg_of(image, TJSAMP_444, TJFLAG_PROGRESSIVE), 6000, 6000),
         "needs 206 MiB"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_image(c.jpeg);
        if (c.cause.empty()) {
            ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
            EXPECT_EQ(decoded->width, 64u) << c.name;
        } else {
            ASSERT_FALSE(decoded) << c.name;
            EXPECT_THAT(decoded.error(), HasSubstr(c.cause)) << c.name;
        }
    }
}

TEST(JpegDecode, LargerThanWantedIsDecodedAtAReducedScale) {
    // 1000 x 800 for 250 x 200 is decoded at a quarter of its size, for QR codes (nearest) too.
    const RgbaImage image = noise(1000, 800);
    const std::string jpeg = jpeg_of(image, TJSAMP_420, 0);
    PixelMeter meter;
    for (auto scaling : {ImageScaling::average, ImageScaling::nearest}) {
        auto fitted = decode_image_to_fit(jpeg, {250, 250, scaling}, &meter);
        ASSERT_TRUE(fitted) << fitted.error();
        EXPECT_EQ(fitted->width, 250u);
        EXPECT_EQ(fitted->height, 200u);
    }
    EXPECT_EQ(meter.peak(), std::size_t{250} * 200 * 4) << "never the whole picture";
    EXPECT_EQ(meter.current(), 0u);
}

TEST(ImageDecode, StopsAtTheRowOrScanWhereItIsToldTo) {
    // Each decode is told to stop at the fourth time it asks; it asks no more after that.
    const RgbaImage image = noise(64, 48);
    struct Case {
        const char* name;
        std::string bytes;
        ImageFit fit;
    } cases[] = {
        {"png", rgba_png(image, false), {}},
        {"png shrunk", rgba_png(image, false), {16, 16}},
        {"interlaced png", rgba_png(image, true), {16, 16}},
        {"baseline jpeg", jpeg_of(image, TJSAMP_420, 0), {}},
        {"progressive jpeg shrunk", jpeg_of(image, TJSAMP_444, TJFLAG_PROGRESSIVE), {20, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        PixelMeter meter;
        auto stopped = decode_image_to_fit(c.bytes, c.fit, &meter, [&] { return ++asked < 4; });
        ASSERT_FALSE(stopped);
        EXPECT_THAT(stopped.error(), StartsWith("failed to decode image: "));
        EXPECT_THAT(stopped.error(), EndsWith(": given up"));
        EXPECT_EQ(asked, 4);
        EXPECT_EQ(meter.current(), 0u);
        EXPECT_TRUE(decode_image_to_fit(c.bytes, c.fit, nullptr, [] { return true; }));
    }
}

TEST(PngDecode, CompressedDataPastTheLastRowIsNotInflated) {
    // Rows of one grey followed by data that would inflate to a GiB: the picture is its rows.
    for (std::uint32_t side : {1u, 16u, 300u}) {
        SCOPED_TRACE(side);
        auto decoded = decode_image(test_support::png_with_excess_pixel_data(side, 90, 1024));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->width, side);
        std::vector<std::uint8_t> grey;
        for (std::uint32_t i = 0; i < side * side; ++i) grey.insert(grey.end(), {90, 90, 90, 255});
        EXPECT_EQ(decoded->pixels, grey);
    }
}

TEST(JpegDecode, ScansAreCountedAndWeighedBeforeAnyIsDecoded) {
    // A picture's scans are held to the limits by their headers: the work of a few full scans
    // over a large picture is known before a block of it is decoded, and its data (that of a small
    // picture) is never reached.
    struct Case {
        const char* name;
        std::string jpeg;
        std::string cause;  // "": decoded
    } cases[] = {
        {"baseline of the largest size", claiming(solid_jpeg(8, 8, 1, 2, 3), 8192, 8192),
         "JPEG: Corrupt JPEG data: premature end"},
        {"progressive 4:2:0 of the largest size",
         claiming(jpeg_of(noise(64, 48), TJSAMP_420, TJFLAG_PROGRESSIVE), 8192, 8192),
         "JPEG: Corrupt JPEG data: premature end"},
        {"full scans over the largest grey picture", claiming(test_support::grey_jpeg_full_scans(64, 12), 8192, 8192),
         "JPEG: the picture's scans would take longer to decode than the limit allows"},
        {"the same scans over a smaller picture", test_support::grey_jpeg_full_scans(1024, 12), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_image_to_fit(c.jpeg, {64, 64});
        if (c.cause.empty()) {
            EXPECT_TRUE(decoded) << decoded.error();
        } else {
            ASSERT_FALSE(decoded);
            EXPECT_THAT(decoded.error(), HasSubstr(c.cause));
        }
    }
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
