#include <gtest/gtest.h>

#include <filesystem>

#include "config/fields.h"
#include "core/file.h"
#include "gl_window.h"
#include "platform/image.h"
#include "ui/test_hls.h"
#include "ui/theme.h"
#include "ui/video/inline_video.h"
#include "ui/video_fakes.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::GlWindow;
using testing::HlsFolder;
using testing::TestHlsStream;

void write_picture(const platform::RgbaImage& picture, const std::string& name) {
    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "video-pictures";
    std::filesystem::create_directories(dir);
    auto png = platform::encode_png(picture);
    ASSERT_TRUE(png.has_value()) << png.error();
    ASSERT_TRUE(replace_file(dir / name, *png, 0644).has_value());
}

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
    auto [tx, rx] = bounded_channel<InlineVideoMsg>(2);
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

// A frame that the real ffmpeg decoded from a served test stream, in both looks. Writes
// build/video-pictures/live-THEME.png.
TEST(InlineVideoPicture, ARealDecodedFrameInThePanel) {
    TestHlsStream stream;
    ASSERT_EQ(stream.error(), "");
    GlWindow window(640, 600);
    ASSERT_TRUE(window.ok()) << window.error();
    install_fonts(window.context(), {});
    config::ExperimentalConfig e;
    const std::string address = stream.playlist_url();
    for (auto theme : {config::ThemePreset::heritage, config::ThemePreset::classic_dark}) {
        SCOPED_TRACE(config::enum_name(theme));
        NativeInlineVideoState state;
        const WebEmbedRequest request{.title = "LIVE STREAM", .address = address, .autoplay = true, .english = true};
        install_style(window.context(), theme);
        auto draw = [&] {
            return window.frame([&](Rect area) { web_embed_panel(area, palette(theme), 0.8f, state, request, e); });
        };
        ASSERT_TRUE(eventually(
            [&] {
                draw();
                return state.texture.has_value();
            },
            120s))
            << state.last_error.value_or("");
        const auto picture = draw();
        write_picture(picture, std::string("live-") + std::string(config::enum_name(theme)) + ".png");
        // The 16:9 picture fills the body's width, with black bands above and below it.
        auto pixel = [&](std::size_t x, std::size_t y) {
            const std::size_t i = (y * picture.width + x) * 4;
            return Rgba{picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2], 255};
        };
        EXPECT_EQ(pixel(320, 100), (Rgba{0, 0, 0, 255}));
        EXPECT_NE(pixel(320, 320), (Rgba{0, 0, 0, 255}));
    }
}

// The size of the run of pixels around (x, y), along one row or one column, that pass `inside`.
template <class Inside>
std::size_t run_through(const platform::RgbaImage& picture, std::size_t x, std::size_t y, bool along_row,
                        Inside inside) {
    auto at = [&](std::size_t i) {
        const std::size_t px = along_row ? i : x, py = along_row ? y : i;
        const std::size_t o = (py * picture.width + px) * 4;
        return inside(Rgba{picture.pixels[o], picture.pixels[o + 1], picture.pixels[o + 2], 255});
    };
    const std::size_t from = along_row ? x : y, limit = along_row ? picture.width : picture.height;
    if (!at(from)) return 0;
    std::size_t low = from, high = from;
    while (low > 0 && at(low - 1)) --low;
    while (high + 1 < limit && at(high + 1)) ++high;
    return high - low + 1;
}

// Streams of other shapes than 16:9, each fitted into the panel's body with its shape kept: 4:3
// fills the body's width, a portrait stream its height. Writes build/video-pictures/shape-NAME.png.
TEST(InlineVideoPicture, EachStreamsShapeIsFittedIntoThePanel) {
    struct Case {
        const char* name;
        const char* size;
        std::size_t width, height;  // drawn in a 440 x 334 body
    };
    const Case cases[] = {{"four-by-three", "640x480", 440, 330}, {"portrait", "720x1280", 188, 334}};
    GlWindow window(468, 395);
    ASSERT_TRUE(window.ok()) << window.error();
    install_fonts(window.context(), {});
    install_style(window.context(), config::ThemePreset::heritage);
    config::ExperimentalConfig e;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HlsFolder stream;
        ASSERT_EQ(testing::make_hls_segments(stream.dir(), std::string("color=c=0x3070c0:rate=12:size=") + c.size, 4, 1,
                                             "seg"),
                  "");
        stream.set_playlist([playlist = testing::hls_playlist({"seg0.ts", "seg1.ts", "seg2.ts", "seg3.ts"}, 1, 0,
                                                              true)] { return playlist; });
        NativeInlineVideoState state;
        const std::string address = stream.playlist_url();
        const WebEmbedRequest request{.title = "LIVE STREAM", .address = address, .autoplay = true, .english = true};
        auto draw = [&] {
            return window.frame([&](Rect area) {
                web_embed_panel(area, palette(config::ThemePreset::heritage), 1, state, request, e);
            });
        };
        ASSERT_TRUE(eventually(
            [&] {
                draw();
                return state.texture.has_value();
            },
            120s))
            << state.last_error.value_or("");
        const auto picture = draw();
        write_picture(picture, std::string("shape-") + c.name + ".png");

        // The body is the black the picture is drawn on, the picture the blue in its middle.
        const std::size_t cx = picture.width / 2, cy = (picture.height + 34) / 2;
        auto blue = [](Rgba p) { return p.b > 150 && p.r < 100; };
        auto body = [&](Rgba p) { return blue(p) || (p.r < 16 && p.g < 16 && p.b < 16); };
        EXPECT_EQ(run_through(picture, cx, cy, true, body), 440u);
        EXPECT_EQ(run_through(picture, cx, cy, false, body), 334u);
        EXPECT_NEAR(static_cast<double>(run_through(picture, cx, cy, true, blue)), c.width, 2.0);
        EXPECT_NEAR(static_cast<double>(run_through(picture, cx, cy, false, blue)), c.height, 2.0);
    }
}

// The panel with no picture: the explanation, the two buttons in the panel's font, the status and
// the red error line, in English and Hebrew. Writes build/video-pictures/buttons-LANGUAGE.png.
TEST(InlineVideoPicture, ButtonsAndLinesWithoutAPicture) {
    GlWindow window(640, 400);
    ASSERT_TRUE(window.ok()) << window.error();
    install_fonts(window.context(), {});
    install_style(window.context(), config::ThemePreset::heritage);
    config::ExperimentalConfig e;
    for (const bool english : {true, false}) {
        NativeInlineVideoState state;
        // An address of no known kind: the worker's error comes back and a retry is scheduled.
        const WebEmbedRequest request{.title = english ? "LIVE STREAM" : "שידור חי",
                                      .address = "https://example.test/page",
                                      .autoplay = true,
                                      .english = english};
        auto draw = [&] {
            return window.frame([&](Rect area) {
                web_embed_panel(area, palette(config::ThemePreset::heritage), 1.2f, state, request, e);
            });
        };
        ASSERT_TRUE(eventually([&] {
            draw();
            return state.retry_at.has_value();
        }));
        write_picture(draw(), english ? "buttons-english.png" : "buttons-hebrew.png");
        // A resolver's long error: its end, where it says why, is what shows.
        state.last_error = "yt-dlp error: \u2026" + std::string(3000, 'x') + " ERROR: [youtube] abc: Video unavailable";
        write_picture(draw(), english ? "long-error-english.png" : "long-error-hebrew.png");
    }
}

}  // namespace
}  // namespace korvane::ui
