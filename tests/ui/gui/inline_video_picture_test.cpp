#include <gtest/gtest.h>

#include "gl_window.h"
#include "ui/theme.h"
#include "ui/video/inline_video.h"

namespace korvane::ui {
namespace {

using testing::GlWindow;

TEST(InlineVideoPicture, PanelShowsTheNewestFrameLetterboxed) {
    GlWindow window(640, 400);
    ASSERT_TRUE(window.ok()) << window.error();
    install_fonts(window.context(), {});
    NativeInlineVideoState state;
    config::ExperimentalConfig e;
    const WebEmbedRequest request{.title = "LIVE STREAM", .address = "https://a.test/x.m3u8", .english = true};
    Rect body;
    auto draw = [&] {
        return window.frame([&](Rect area) {
            web_embed_panel(area, palette(config::ThemePreset::classic_dark), 0.6f, state, request, e);
            body = area;
        });
    };
    draw();  // the panel takes the stream's key; nothing plays with autoplay off
    EXPECT_FALSE(state.texture);

    // A wide frame as the worker would send it: left half blue, right half green.
    const std::size_t w = 64, h = 16;
    InlineVideoFrame frame{std::vector<std::uint8_t>(w * h * 4, 255), w, h};
    for (std::size_t i = 0; i < w * h; ++i) {
        const bool left = i % w < w / 2;
        frame.rgba[i * 4 + 0] = 0;
        frame.rgba[i * 4 + 1] = left ? 0 : 255;
        frame.rgba[i * 4 + 2] = left ? 255 : 0;
    }
    auto [tx, rx] = stream_channel<InlineVideoMsg>(2);
    state.frames_rx = std::move(rx);
    state.playing = true;
    (void)tx.try_send(std::move(frame));
    const auto picture = draw();
    ASSERT_TRUE(state.texture);

    auto pixel = [&](float x, float y) {
        const std::size_t i = (static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x)) * 4;
        return Rgba{picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2], 255};
    };
    const float cy = 200;
    EXPECT_EQ(pixel(160, cy), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(480, cy), (Rgba{0, 255, 0, 255}));
    // Black bands above and below the 4:1 picture, inside the panel's body.
    EXPECT_EQ(pixel(320, 100), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(320, 320), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace korvane::ui
