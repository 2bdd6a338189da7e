#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "platform/image.h"
#include "ui/headless.h"
#include "ui/test_hls.h"
#include "ui/theme.h"
#include "ui/video/inline_video.h"
#include "ui/video_fakes.h"

// The live-stream panel with the real ffmpeg, decoding a stream that the test makes and serves.
namespace korvane::ui {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::HlsFolder;
using testing::LiveHlsStream;
using testing::ManualVideoClock;
using testing::RecordingTextures;
using testing::TestHlsStream;

struct LivePanel {
    HeadlessContext ui;
    ManualVideoClock clock;
    std::shared_ptr<RecordingTextures> textures = std::make_shared<RecordingTextures>();
    NativeInlineVideoState state;
    config::ExperimentalConfig e;
    std::string address;

    explicit LivePanel(std::string url) : address(std::move(url)) {
        state.textures = textures;
        state.now = clock.now();
    }
    void draw() {
        const WebEmbedRequest request{.title = "LIVE STREAM", .address = address, .autoplay = true, .english = true};
        ui.frame(
            [&](Rect area) { web_embed_panel(area, palette(config::ThemePreset::heritage), 1, state, request, e); });
        native_inline_video_end_board_frame(state);
    }
    bool draw_until(const std::function<bool()>& done) {
        return eventually(
            [&] {
                draw();
                return done();
            },
            120s);
    }
};

// The pictures the panel shows while it is drawn as the board draws it, every 33 ms, for `span`:
// in how many of the span's half-seconds the picture changed.
int half_seconds_with_a_new_picture(LivePanel& panel, std::chrono::milliseconds span) {
    const auto start = std::chrono::steady_clock::now();
    std::set<long> halves;
    for (auto at = start; at - start < span; at = std::chrono::steady_clock::now()) {
        const int before = panel.textures->created + panel.textures->updated;
        panel.draw();
        if (panel.textures->created + panel.textures->updated != before) halves.insert((at - start) / 500ms);
        std::this_thread::sleep_for(33ms);
    }
    return static_cast<int>(halves.size());
}

// Draws the panel every 33 ms until its attempt has ended by itself; in how many half-seconds
// the picture changed meanwhile.
int play_to_the_end(LivePanel& panel) {
    const auto start = std::chrono::steady_clock::now();
    std::set<long> halves;
    panel.draw();  // a retry that is due starts here
    for (auto at = start; at - start < 60s && !panel.state.retry_at; at = std::chrono::steady_clock::now()) {
        const int before = panel.textures->created + panel.textures->updated;
        panel.draw();
        if (panel.textures->created + panel.textures->updated != before) halves.insert((at - start) / 500ms);
        std::this_thread::sleep_for(33ms);
    }
    return static_cast<int>(halves.size());
}

// Distinct colours among every 16th pixel: the test picture has bars, a gradient and a counter.
std::size_t colours(const InlineVideoFrame& frame) {
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 64)
        seen.insert(std::uint32_t{frame.rgba[i]} << 16 | std::uint32_t{frame.rgba[i + 1]} << 8 | frame.rgba[i + 2]);
    return seen.size();
}

TEST(LiveStream, DecodedFramesOfAServedStreamReachThePanel) {
    // Plain and with encrypted segments: the decoder's protocols are enough for both.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        TestHlsStream stream(12, encrypted);
        ASSERT_EQ(stream.error(), "");
        LivePanel panel(stream.playlist_url());
        ASSERT_TRUE(panel.draw_until([&] { return panel.state.texture.has_value(); }))
            << panel.state.last_error.value_or("");
        // Scaled to the default width of 960, the height following the 16:9 picture.
        EXPECT_EQ(panel.state.texture->width, 960u);
        EXPECT_EQ(panel.state.texture->height, 540u);
        EXPECT_EQ(panel.textures->last_frame.rgba.size(), 960u * 540 * 4);
        EXPECT_GT(colours(panel.textures->last_frame), 20u);
        EXPECT_EQ(panel.state.status, "Inline stream: live");
        EXPECT_EQ(panel.state.last_error, std::nullopt);
    }
}

TEST(LiveStream, AStreamOnLocalFilesIsRefusedByTheDecoder) {
    // The same stream named by its file: the decoder reads network streams only.
    TestHlsStream stream;
    ASSERT_EQ(stream.error(), "");
    LivePanel panel("file://" + (stream.dir() / "index.m3u8").string());
    ASSERT_TRUE(panel.draw_until([&] { return panel.state.retry_at.has_value(); }));
    // Refused on opening; the status it ends with is the decoder's own (1, or 234 from ffmpeg 7).
    EXPECT_TRUE(panel.state.last_error.value_or("").starts_with("ffmpeg exited with status exit status: "))
        << panel.state.last_error.value_or("");
    EXPECT_EQ(panel.textures->created, 0);
}

TEST(LiveStream, AServerThatStallsGivesTheNoPictureTextAndARetry) {
    // The decoder shows pictures of the segments before the held ones.
    TestHlsStream stream;
    ASSERT_EQ(stream.error(), "");
    stream.hold_segments_from(9);
    LivePanel panel(stream.playlist_url());
    ASSERT_TRUE(panel.draw_until([&] { return panel.state.texture.has_value(); }))
        << panel.state.last_error.value_or("");
    ASSERT_TRUE(stream.wait_for_held(1));
    panel.draw();
    ASSERT_TRUE(panel.state.playing);

    // On a loaded machine pictures of the segments before the held one may still be on their way,
    // each bringing a fresh 20 s: the clock moves on until they have all come.
    for (int i = 0; i < 4000 && panel.state.playing; ++i) {
        panel.clock.advance(kNoPictureLimit);
        panel.draw();
        if (panel.state.playing) std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(panel.state.playing);
    EXPECT_EQ(panel.state.last_error, "Inline stream: no picture for 20 s");
    EXPECT_EQ(panel.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_FALSE(panel.state.texture);
    EXPECT_TRUE(eventually([&] { return panel.state.children->running() == 0; }));

    // The retry asks the server again and shows pictures again.
    panel.clock.advance(10s);
    panel.draw();
    EXPECT_EQ(panel.state.status, "Inline stream: resolving\u2026");
    ASSERT_TRUE(panel.draw_until([&] { return panel.state.texture.has_value(); }));
    EXPECT_GE(stream.playlist_requests(), 2);
}

TEST(LiveStream, ALiveStreamPlaysAtItsOwnPaceNotInBursts) {
    // Six-second segments, three in the window: a decoder that is not held to the stream's time
    // shows each new segment as a burst of a fraction of a second and then a still picture.
    LiveHlsStream stream(6, 3, 10);
    ASSERT_EQ(stream.error(), "");
    LivePanel panel(stream.playlist_url());
    panel.e.native_inline_max_width = 320;
    ASSERT_TRUE(panel.draw_until([&] { return panel.state.texture.has_value(); }))
        << panel.state.last_error.value_or("");
    // The window behind the live edge is taken in first; a burst of it would be over by now.
    half_seconds_with_a_new_picture(panel, 2s);
    // At 12 pictures a second every half-second has new ones; in bursts two or three of 20 do. A
    // loaded machine holds the decoder back now and then, so the bound lies well between the two.
    EXPECT_GE(half_seconds_with_a_new_picture(panel, 10s), 8);
    EXPECT_TRUE(panel.state.playing);
    EXPECT_EQ(panel.state.last_error, std::nullopt);
}

TEST(LiveStream, TheFirstPictureComesWithTheFirstSegment) {
    // Six-second segments, each with one key picture: a decoder that throws away what it reads
    // while it looks at the stream can start only at the second segment.
    LiveHlsStream stream(6, 3, 10, true);
    ASSERT_EQ(stream.error(), "");
    LivePanel panel(stream.playlist_url());
    panel.e.native_inline_max_width = 320;
    ASSERT_TRUE(panel.draw_until([&] { return panel.state.texture.has_value(); }))
        << panel.state.last_error.value_or("");
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(stream.first_segment_at());
    const auto waited = std::chrono::duration<double>(shown - *stream.first_segment_at()).count();
    RecordProperty("seconds_from_first_segment_to_first_picture", std::to_string(waited));
    EXPECT_LT(waited, 6.0);
}

// The colour at the centre of a picture: 'r', 'g', 'b' or '?'.
char centre_colour(const InlineVideoFrame& frame);

TEST(LiveStream, ARecordingStartsAtItsBeginning) {
    // The first segment red, the rest blue, one key picture a segment: every play shows red first.
    HlsFolder recording;
    ASSERT_EQ(testing::make_hls_segments(recording.dir(), "color=c=red:size=320x180:rate=12", 6, 6, "seg", 0, 0, 72),
              "");
    ASSERT_EQ(testing::make_hls_segments(recording.dir(), "color=c=blue:size=320x180:rate=12", 12, 6, "seg", 1, 6, 72),
              "");
    recording.set_playlist(
        [playlist = testing::hls_playlist({"seg0.ts", "seg1.ts", "seg2.ts"}, 6, 0, true)] { return playlist; });
    LivePanel panel(recording.playlist_url());
    panel.e.native_inline_max_width = 320;
    ASSERT_TRUE(panel.draw_until([&] { return panel.state.texture.has_value(); }))
        << panel.state.last_error.value_or("");
    EXPECT_EQ(centre_colour(panel.textures->last_frame), 'r');
}

TEST(LiveStream, WhetherAPlaylistIsClosed) {
    fakes::FakeServer server;
    const std::map<std::string, std::string> files{
        {"live.m3u8", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:4\n#EXTINF:6,\nseg4.ts\n"},
        {"over.m3u8", "#EXTM3U\n#EXTINF:6,\nseg4.ts\n#EXT-X-ENDLIST\n"},
        {"main.m3u8",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\n  v/over.m3u8?t=1\r\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=2\nlive.m3u8\n"},
        {"rooted.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n/live.m3u8\n"},
        {"loop.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nloop.m3u8\n"},
        {"page.m3u8", "<html></html>"},
    };
    server.get(R"(/(v/)?([a-z]+\.m3u8))", [&](const httplib::Request& req, httplib::Response& res) {
        const auto found = files.find(req.matches[2]);
        if (found == files.end()) {
            res.status = 404;
            return;
        }
        res.set_content(found->second, "application/vnd.apple.mpegurl");
    });
    server.start();
    const std::pair<std::string, std::optional<bool>> cases[] = {
        {"/live.m3u8", false},        {"/over.m3u8", true},         {"/main.m3u8?a=b", true},
        {"/rooted.m3u8", false},      {"/loop.m3u8", std::nullopt}, {"/page.m3u8", std::nullopt},
        {"/gone.m3u8", std::nullopt},
    };
    for (const auto& [path, closed] : cases)
        EXPECT_EQ(hls_playlist_closed(server.base_url() + path, {}), closed) << path;
}

// What an attempt that has come to the stream's end leaves: the last picture and the ended text,
// with the back-off's next retry.
void expect_ended(const LivePanel& panel, std::string_view reconnecting) {
    EXPECT_FALSE(panel.state.playing);
    EXPECT_TRUE(panel.state.texture);
    EXPECT_EQ(panel.state.last_error, "Inline stream ended");
    EXPECT_EQ(panel.state.status, reconnecting);
}

TEST(LiveStream, ARecordingPlaysOnceAtItsOwnSpeedAndItsReplaysBackOff) {
    HlsFolder recording;
    ASSERT_EQ(testing::make_hls_segments(recording.dir(), "testsrc=size=320x180:rate=12", 7, 1, "seg"), "");
    std::vector<std::string> names;
    names.reserve(7);
    for (int i = 0; i < 7; ++i) names.push_back("seg" + std::to_string(i) + ".ts");
    recording.set_playlist([playlist = testing::hls_playlist(names, 1, 0, true)] { return playlist; });
    LivePanel panel(recording.playlist_url());
    panel.e.native_inline_max_width = 320;

    // Its seconds take as long as they last: played at many times its speed they would pass
    // within a second. The playlist is read once by the decoder and once by the worker, which
    // asks whether it is closed.
    EXPECT_GE(play_to_the_end(panel), 5);
    expect_ended(panel, "Inline stream: reconnecting in 10s");
    EXPECT_EQ(panel.state.retry_attempts, 1u);
    EXPECT_EQ(recording.playlist_requests(), 2);

    // A recording was never live: the replay shows pictures again, and its end counts as a
    // failure does.
    panel.clock.advance(10s);
    EXPECT_GE(play_to_the_end(panel), 1);
    expect_ended(panel, "Inline stream: reconnecting in 20s");
    EXPECT_EQ(panel.state.retry_attempts, 2u);
    EXPECT_EQ(recording.playlist_requests(), 4);
}

TEST(LiveStream, ABroadcastThatHasEndedBacksOffAsAFailingOneDoes) {
    LiveHlsStream stream(1, 6, 40);
    ASSERT_EQ(stream.error(), "");
    LivePanel panel(stream.playlist_url());
    panel.e.native_inline_max_width = 320;
    ASSERT_TRUE(panel.draw_until([&] { return panel.state.texture.has_value(); }))
        << panel.state.last_error.value_or("");
    stream.end_broadcast();
    EXPECT_GE(play_to_the_end(panel), 1);
    expect_ended(panel, "Inline stream: reconnecting in 10s");

    // The retries find the broadcast still over: its last seconds are not shown again as if it
    // were live, the last picture stays, and the waits grow.
    for (const auto* reconnecting : {"Inline stream: reconnecting in 20s", "Inline stream: reconnecting in 40s"}) {
        panel.clock.advance(inline_video_retry_delay(panel.state.retry_attempts));
        EXPECT_EQ(play_to_the_end(panel), 0);
        expect_ended(panel, reconnecting);
    }
    EXPECT_EQ(panel.state.retry_attempts, 3u);
}

// The width to height of the part of the picture in the colour at its centre, and that colour.
struct Shape {
    char colour = '?';
    double aspect = 0;
};
char colour_at(const InlineVideoFrame& frame, std::size_t x, std::size_t y) {
    const std::uint8_t* p = &frame.rgba[(y * frame.width + x) * 4];
    if (p[0] > 150 && p[1] < 100 && p[2] < 100) return 'r';
    if (p[0] < 100 && p[1] > 150 && p[2] < 100) return 'g';
    if (p[0] < 100 && p[1] < 100 && p[2] > 150) return 'b';
    return '?';
}
char centre_colour(const InlineVideoFrame& frame) {
    if (frame.width == 0 || frame.height == 0) return '?';
    return colour_at(frame, frame.width / 2, frame.height / 2);
}
Shape centre_shape(const InlineVideoFrame& frame) {
    const char colour = centre_colour(frame);
    std::size_t left = frame.width, right = 0, top = frame.height, bottom = 0;
    for (std::size_t y = 0; y < frame.height; ++y)
        for (std::size_t x = 0; x < frame.width; ++x)
            if (colour_at(frame, x, y) == colour) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < left || bottom < top) return {};
    return {colour, static_cast<double>(right - left + 1) / static_cast<double>(bottom - top + 1)};
}

// Writes build/video-pictures/size-change-COLOUR.png: a picture as the panel receives it.
void write_frame(const InlineVideoFrame& frame, char colour) {
    const auto dir = std::filesystem::path(KORVANE_BINARY_DIR) / "video-pictures";
    std::filesystem::create_directories(dir);
    auto png = platform::encode_png(
        {static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height), frame.rgba});
    ASSERT_TRUE(png) << png.error();
    ASSERT_TRUE(replace_file(dir / ("size-change-" + std::string(1, colour) + ".png"), *png, 0644));
}

TEST(LiveStream, AChangeOfPictureSizeMidStreamKeepsTheFirstPicturesSize) {
    // 16:9, then 4:3, then 16:9 again at twice the size. The decoder's encoder keeps the size of
    // its first picture: every part is shown, in the first part's shape, and the stream plays on.
    HlsFolder stream;
    struct Part {
        const char* source;
        int seconds;
    };
    const Part parts[] = {{"color=c=blue:size=640x360:rate=12", 5},
                          {"color=c=red:size=640x480:rate=12", 2},
                          {"color=c=lime:size=1280x720:rate=12", 2}};
    std::vector<std::string> names;
    int at = 0;
    for (const auto& part : parts) {
        ASSERT_EQ(testing::make_hls_segments(stream.dir(), part.source, part.seconds, 1, "seg", at, at), "");
        for (int i = 0; i < part.seconds; ++i) names.push_back("seg" + std::to_string(at + i) + ".ts");
        at += part.seconds;
    }
    stream.set_playlist([playlist = testing::hls_playlist(names, 1, 0, true)] { return playlist; });
    LivePanel panel(stream.playlist_url());
    panel.e.native_inline_max_width = 320;

    std::map<char, std::vector<double>> seen;
    panel.draw();
    for (int i = 0; i < 2000 && !panel.state.retry_at; ++i) {
        const int before = panel.textures->created + panel.textures->updated;
        panel.draw();
        if (panel.textures->created + panel.textures->updated != before) {
            const Shape shape = centre_shape(panel.textures->last_frame);
            if (seen[shape.colour].empty()) write_frame(panel.textures->last_frame, shape.colour);
            seen[shape.colour].push_back(shape.aspect);
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(panel.state.last_error, "Inline stream ended");
    EXPECT_EQ(panel.state.texture->width, 320u);
    EXPECT_EQ(panel.state.texture->height, 180u);
    const std::pair<char, double> expected[] = {{'b', 16.0 / 9}, {'r', 16.0 / 9}, {'g', 16.0 / 9}};
    for (const auto& [colour, aspect] : expected) {
        SCOPED_TRACE(std::string(1, colour));
        ASSERT_FALSE(seen[colour].empty());
        const auto [narrowest, widest] = std::minmax_element(seen[colour].begin(), seen[colour].end());
        EXPECT_NEAR(*narrowest, aspect, 0.05 * aspect);
        EXPECT_NEAR(*widest, aspect, 0.05 * aspect);
    }
}

}  // namespace
}  // namespace korvane::ui
