#include <gtest/gtest.h>

#include "platform/image.h"
#include "remote/jobs.h"

namespace korvane::remote {
namespace {

TEST(ScreenshotPng, SizesOutsideTheLimitsAreRefused) {
    const char* range = "screenshot dimensions are outside the supported range";
    EXPECT_EQ(encode_screenshot_png({0, 10, {}}), fail(range));
    EXPECT_EQ(encode_screenshot_png({10, 0, {}}), fail(range));
    EXPECT_EQ(encode_screenshot_png({1, 8193, {}}), fail(range));
    EXPECT_EQ(encode_screenshot_png({8193, 1, {}}), fail(range));
    EXPECT_EQ(encode_screenshot_png({2, 2, std::vector<std::uint8_t>(15)}), fail("screenshot pixel data is invalid"));
    // The largest picture passes the size checks (its missing pixels are what stop it).
    EXPECT_EQ(encode_screenshot_png({8192, 8192, {}}), fail("screenshot pixel data is invalid"));
}

TEST(ScreenshotPng, PixelsGoOutInStraightAlpha) {
    const CapturedImage premultiplied{4, 1, {64, 32, 255, 128, 9, 8, 7, 0, 1, 2, 3, 255, 200, 200, 200, 100}};
    auto png = encode_screenshot_png(premultiplied);
    ASSERT_TRUE(png) << png.error();
    auto back = platform::decode_image(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, 4u);
    // 64 at alpha 128 becomes 128; colour bytes of a transparent pixel stay; values cap at 255.
    EXPECT_EQ(back->pixels,
              (std::vector<std::uint8_t>{128, 64, 255, 128, 9, 8, 7, 0, 1, 2, 3, 255, 255, 255, 255, 100}));
}

// The window's read comes as OpenGL gives it, rows from the bottom with the framebuffer's alpha:
// the encoding puts it upright and opaque, off the frame.
TEST(ScreenshotPng, AWindowReadGoesOutUprightAndOpaque) {
    const CapturedImage read{1, 2, {1, 2, 3, 0, 4, 5, 6, 7}};
    auto png = encode_window_read_png(read);
    ASSERT_TRUE(png) << png.error();
    auto back = platform::decode_image(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->pixels, (std::vector<std::uint8_t>{4, 5, 6, 255, 1, 2, 3, 255}));
    EXPECT_EQ(encode_window_read_png({2, 2, std::vector<std::uint8_t>(15)}), fail("screenshot pixel data is invalid"));
}

TEST(ScreenshotPng, UploadLimitIsEightMebibytes) {
    EXPECT_TRUE(within_upload_limit(std::string(8388608, 'x')));
    // NOLINTNEXTLINE(bugprone-string-constructor): one byte past the 8 MB limit is what this checks
    EXPECT_EQ(within_upload_limit(std::string(8388609, 'x')), fail("encoded screenshot exceeds the 8 MB upload limit"));
}

}  // namespace
}  // namespace korvane::remote
