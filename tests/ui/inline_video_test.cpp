#include "ui/video/inline_video.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <thread>

#include "ui/toolkit/headless.h"
#include "ui/video_fakes.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;
using config::WebEmbedKind;
using testing::eventually;
using testing::FakePrograms;
using testing::make_jpeg;

// Records what the panel does with textures instead of talking to a GPU.
struct FakeTextures : VideoTextureStore {
    int created = 0, updated = 0, freed = 0;
    std::string last_name;
    std::optional<VideoTexture> create(std::string_view name, const InlineVideoFrame& f) override {
        ++created;
        last_name = name;
        return VideoTexture{reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(100 + created)), f.width,
                            f.height};
    }
    void update(VideoTexture& t, const InlineVideoFrame& f) override {
        ++updated;
        t.width = f.width;
        t.height = f.height;
    }
    void free(const VideoTexture&) override { ++freed; }
};

struct Player {
    std::shared_ptr<FakeTextures> textures = std::make_shared<FakeTextures>();
    NativeInlineVideoState state;
    Player() { state.textures = textures; }
};

InlineVideoFrame frame(std::size_t w, std::size_t h) {
    return {std::vector<std::uint8_t>(w * h * 4, 255), w, h};
}

TEST(InlineVideoState, SettingsAreClampedAndMakeTheKey) {
    struct Case {
        std::uint64_t fps, width, quality, queue, repaint;
        InlineVideoSettings expected;
    };
    const Case cases[] = {
        {12, 960, 6, 2, 33, {12, 960, 6, 2, 33}},
        {0, 100, 0, 0, 5, {1, 320, 2, 1, 16}},
        {31, 4000, 40, 20, 10000, {30, 1920, 31, 8, 500}},
    };
    for (const auto& c : cases) {
        config::ExperimentalConfig e;
        e.native_inline_fps = static_cast<std::uint32_t>(c.fps);
        e.native_inline_max_width = static_cast<std::uint32_t>(c.width);
        e.native_inline_jpeg_quality = static_cast<std::uint8_t>(c.quality);
        e.native_inline_queue = c.queue;
        e.native_inline_repaint_ms = c.repaint;
        EXPECT_EQ(inline_video_settings(e), c.expected) << c.fps;
    }
    EXPECT_EQ(inline_video_key("https://a.test/x", WebEmbedKind::streamvu_direct_hls, true, {12, 960, 6, 2, 33}),
              "https://a.test/x|streamvu_direct_hls|muted|fps:12|w:960|q:6|qsz:2|rms:33");
    EXPECT_EQ(inline_video_key("u", WebEmbedKind::iframe, false, {1, 320, 2, 1, 16}),
              "u|iframe|unmuted|fps:1|w:320|q:2|qsz:1|rms:16");

    Player p;
    native_inline_video_reset_if_changed(p.state, "k1");
    const std::string name = p.state.texture_name;
    EXPECT_EQ(name, fmt::format("native_inline_video_{:x}", inline_video_key_hash("k1")));
    // SipHash-1-3, zero keys, over the bytes and 0xFF: the values of a reference implementation.
    EXPECT_EQ(inline_video_key_hash("k1"), 0xe152438f776c599bULL);
    EXPECT_EQ(inline_video_key_hash(""), 0x30406ea523c53defULL);
    EXPECT_EQ(inline_video_key_hash("https://a.test/x|streamvu_direct_hls|muted|fps:12|w:960|q:6|qsz:2|rms:33"),
              0xb7f4423311b4efb4ULL);
}

TEST(InlineVideoState, BackOffGrowsToFiveMinutesAndTheCountSaturates) {
    Player p;
    const std::uint64_t delays[] = {10, 20, 40, 80, 160, 300, 300, 300};
    for (std::uint64_t d : delays) {
        const auto before = VideoClock::now();
        native_inline_video_schedule_retry(p.state, "boom");
        EXPECT_EQ(p.state.status, fmt::format("Inline stream: reconnecting in {}s", d));
        EXPECT_EQ(p.state.last_error, "boom");
        ASSERT_TRUE(p.state.retry_at);
        EXPECT_GE(*p.state.retry_at - before, std::chrono::seconds(d));
        EXPECT_LT(*p.state.retry_at - before, std::chrono::seconds(d + 5));
        EXPECT_FALSE(p.state.playing);
    }
    p.state.retry_attempts = 4294967294u;
    native_inline_video_schedule_retry(p.state, "x");
    native_inline_video_schedule_retry(p.state, "x");
    EXPECT_EQ(p.state.retry_attempts, 4294967295u);
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 300s");
}

TEST(InlineVideoState, RepaintRequests) {
    Player p;
    const InlineVideoSettings s{.repaint_ms = 40};
    const auto now = VideoClock::now();
    EXPECT_EQ(inline_video_repaint_after(p.state, s, now), std::nullopt);
    p.state.retry_at = now + 45s;
    EXPECT_EQ(inline_video_repaint_after(p.state, s, now), 1000ms);
    p.state.retry_at = now + 300ms;
    EXPECT_EQ(inline_video_repaint_after(p.state, s, now), 300ms);
    p.state.retry_at = now - 2s;
    EXPECT_EQ(inline_video_repaint_after(p.state, s, now), 0ms);
    p.state.playing = true;
    EXPECT_EQ(inline_video_repaint_after(p.state, s, now), 40ms);
}

TEST(InlineVideoState, PumpAppliesTheNewestFrameAfterAllMessages) {
    for (bool error_first : {true, false}) {
        Player p;
        native_inline_video_reset_if_changed(p.state, "key");
        auto [tx, rx] = stream_channel<InlineVideoMsg>(8);
        p.state.frames_rx = std::move(rx);
        p.state.playing = true;
        p.state.retry_attempts = 3;
        if (error_first) (void)tx.try_send(InlineVideoError{"decoder hiccup"});
        (void)tx.try_send(InlineVideoStatus{"Inline stream: live"});
        (void)tx.try_send(frame(4, 2));
        (void)tx.try_send(frame(640, 360));  // the older one is dropped unseen
        if (!error_first) (void)tx.try_send(InlineVideoError{"decoder hiccup"});
        native_inline_video_pump({}, p.state);
        ASSERT_TRUE(p.state.texture) << error_first;
        EXPECT_EQ(p.textures->created, 1);
        EXPECT_EQ(p.textures->updated, 0);
        EXPECT_EQ(p.textures->last_name, p.state.texture_name);
        EXPECT_EQ(p.state.texture->width, 640u);
        EXPECT_EQ(p.state.last_error, std::nullopt);
        EXPECT_EQ(p.state.retry_attempts, 0u);
        EXPECT_EQ(p.state.status, "Inline stream: live");
        EXPECT_TRUE(p.state.frames_rx);

        tx.reset();  // the worker ended
        native_inline_video_pump({}, p.state);
        EXPECT_EQ(p.state.last_error, "Inline stream ended");
        EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
        EXPECT_FALSE(p.state.frames_rx);
        EXPECT_TRUE(p.state.texture);  // the last frame stays
    }
    // A worker error with no frame after it is the retry's error.
    Player p;
    auto [tx, rx] = stream_channel<InlineVideoMsg>(2);
    p.state.frames_rx = std::move(rx);
    (void)tx.try_send(InlineVideoError{"ffmpeg exited with status exit status: 1"});
    tx.reset();
    native_inline_video_pump({}, p.state);
    EXPECT_EQ(p.state.last_error, "ffmpeg exited with status exit status: 1");
    EXPECT_EQ(p.state.retry_attempts, 1u);
}

TEST(InlineVideoState, MissingDecoderSchedulesRetriesThatOnlyAutoplayCarriesOut) {
    FakePrograms no_ffmpeg;
    Player p;
    const std::string missing = "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg";
    const InlineVideoSettings s;
    native_inline_video_reset_if_changed(p.state, "k");
    EXPECT_EQ(
        native_inline_video_start_if_needed(p.state, "https://a.test/x.m3u8", WebEmbedKind::iframe, true, s, false),
        missing);
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_EQ(p.state.last_error, missing);
    EXPECT_TRUE(p.state.started);

    // Not due yet: nothing happens, the error is answered again.
    EXPECT_EQ(
        native_inline_video_start_if_needed(p.state, "https://a.test/x.m3u8", WebEmbedKind::iframe, true, s, false),
        missing);
    EXPECT_EQ(p.state.retry_attempts, 1u);
    // Due: a new attempt that keeps the count.
    p.state.retry_at = VideoClock::now() - 1s;
    native_inline_video_start_if_needed(p.state, "https://a.test/x.m3u8", WebEmbedKind::iframe, true, s, false);
    EXPECT_EQ(p.state.retry_attempts, 2u);
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 20s");
    // Retry inline starts over.
    native_inline_video_start_if_needed(p.state, "https://a.test/x.m3u8", WebEmbedKind::iframe, true, s, true);
    EXPECT_EQ(p.state.retry_attempts, 1u);

    // Drawn with autoplay off, a due retry is never carried out by itself.
    HeadlessContext ui;
    config::ExperimentalConfig e;
    const WebEmbedRequest request{
        .title = "LIVE STREAM", .address = " https://a.test/x.m3u8 ", .autoplay = false, .english = true};
    Player idle;
    for (int i = 0; i < 3; ++i)
        ui.frame([&](Rect area) {
            web_embed_panel(area, palette(config::ThemePreset::heritage), 1, idle.state, request, e);
        });
    EXPECT_FALSE(idle.state.started);
    EXPECT_EQ(idle.state.status, std::nullopt);
    native_inline_video_schedule_retry(idle.state, "x");
    idle.state.retry_at = VideoClock::now() - 1s;
    ui.frame(
        [&](Rect area) { web_embed_panel(area, palette(config::ThemePreset::heritage), 1, idle.state, request, e); });
    EXPECT_EQ(idle.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_EQ(idle.state.retry_attempts, 1u);
}

TEST(InlineVideoPanel, PlaysFramesAndRestartsWhenASettingChanges) {
    FakePrograms programs;
    programs.write("frame.jpg", make_jpeg(16, 8));
    programs.install("ffmpeg", "[ \"$1\" = -version ] && exit 0\necho $$ >> '" + programs.file("pids").string() +
                                   "'\ncat '" + programs.file("frame.jpg").string() + "'\nexec sleep 600\n");
    HeadlessContext ui;
    Player p;
    config::ExperimentalConfig e;
    WebEmbedRequest request{
        .title = "LIVE STREAM", .address = "https://a.test/live.m3u8 ", .autoplay = true, .english = true};
    auto draw = [&] {
        ui.frame([&](Rect area) {
            web_embed_panel(area, palette(config::ThemePreset::classic_dark), 1, p.state, request, e);
        });
    };
    draw();
    EXPECT_EQ(p.state.status, "Inline stream: resolving\u2026");
    EXPECT_TRUE(p.state.playing);
    EXPECT_EQ(p.state.repaint_after, 33ms);
    ASSERT_TRUE(eventually([&] {
        draw();
        return p.state.texture.has_value();
    }));
    EXPECT_EQ(p.state.status, "Inline stream: live");
    EXPECT_EQ(p.state.texture->width, 16u);
    EXPECT_EQ(p.state.texture->height, 8u);
    EXPECT_EQ(p.state.settings_key, "https://a.test/live.m3u8|iframe|muted|fps:12|w:960|q:6|qsz:2|rms:33");

    // A blank address shows its sentence and leaves the stream running.
    request.address = "  ";
    draw();
    EXPECT_TRUE(p.state.playing);
    EXPECT_TRUE(p.state.texture);

    // fps 0 is 1: a new key, so the old worker is stopped and a new one starts in the same frame.
    request.address = "https://a.test/live.m3u8";
    e.native_inline_fps = 0;
    draw();
    EXPECT_EQ(p.textures->freed, 1);
    EXPECT_FALSE(p.state.texture);
    EXPECT_TRUE(p.state.playing);
    EXPECT_EQ(p.state.status, "Inline stream: resolving\u2026");
    EXPECT_NE(p.state.settings_key.find("|fps:1|"), std::string::npos);

    // The first decoder is killed and reaped once stopped.
    ASSERT_TRUE(eventually([&] { return programs.read("pids").find('\n') != programs.read("pids").rfind('\n'); }));
    const pid_t first = std::stoi(programs.read("pids"));
    auto gone = [](pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; };
    EXPECT_TRUE(eventually([&] { return gone(first); }));
    // And so is the second, once the panel stops; nothing outlives the test.
    native_inline_video_stop(p.state);
    const std::string pids = programs.read("pids");
    const pid_t second = std::stoi(pids.substr(pids.find('\n') + 1));
    EXPECT_TRUE(eventually([&] { return gone(second); }));
}

// Clicks at `at`: pressed in one frame, released in the next (when an ImGui button fires).
void click(HeadlessContext& ui, ImVec2 at, const std::function<void(Rect)>& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    ui.frame(draw);
    io.MouseDown[0] = true;
    ui.frame(draw);
    io.MouseDown[0] = false;
    ui.frame(draw);
}

TEST(InlineVideoPanel, RetryAndOpenButtons) {
    FakePrograms programs;  // no ffmpeg; xdg-open records its arguments
    programs.install_recorder("xdg-open");
    HeadlessContext ui;
    Player p;
    config::ExperimentalConfig e;
    const WebEmbedRequest request{.title = "LIVE STREAM", .address = "https://example.test/page", .english = true};
    Rect open_button;
    auto draw = [&](Rect area) {
        web_embed_panel(area, palette(config::ThemePreset::heritage), 1, p.state, request, e);
        open_button = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};  // the last item drawn
    };
    ui.frame(draw);
    ASSERT_GT(open_button.width(), 10);
    p.state.retry_attempts = 3;
    p.state.started = true;

    // Retry inline sits left of Open external on the same row.
    click(ui, {open_button.min.x - 12, (open_button.min.y + open_button.max.y) / 2}, draw);
    EXPECT_EQ(p.state.retry_attempts, 1u);  // reset, then this failure
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_EQ(p.state.last_error, "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg");

    click(ui, {(open_button.min.x + open_button.max.x) / 2, (open_button.min.y + open_button.max.y) / 2}, draw);
    // The opener runs on a worker; its outcome shows in a frame after it answered.
    for (int i = 0; i < 500 && p.state.status != "Opened in system browser"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ui.frame(draw);
    }
    EXPECT_EQ(p.state.status, "Opened in system browser");
    EXPECT_EQ(p.state.last_error, std::nullopt);
    EXPECT_EQ(programs.recorded_args("xdg-open"), std::vector<std::string>{"https://example.test/page"});
}

TEST(InlineVideoPanel, ExternalOpenOutcomes) {
    Player p;
    p.state.status = "Inline stream: reconnecting in 10s";
    p.state.last_error = "boom";
    apply_external_open(p.state, fail("open failed: No such file or directory (os error 2)"));
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_EQ(p.state.last_error, "open failed: No such file or directory (os error 2)");
    apply_external_open(p.state, std::string("Opened in system browser"));
    EXPECT_EQ(p.state.status, "Opened in system browser");
    EXPECT_EQ(p.state.last_error, std::nullopt);
}

TEST(InlineVideoPanel, FrameIsLetterboxedIntoTheBody) {
    HeadlessContext ui;
    Player p;
    p.state.texture = VideoTexture{reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7)), 640, 360};
    ImVec2 min, max;
    ui.frame([&](Rect) {
        ASSERT_TRUE(native_inline_video_paint({{100, 50}, {500, 450}}, p.state));
        const auto& vtx = ImGui::GetWindowDrawList()->VtxBuffer;
        min = vtx[vtx.Size - 4].pos;  // the image quad is the last thing drawn
        max = vtx[vtx.Size - 2].pos;
    });
    EXPECT_FLOAT_EQ(min.x, 100);
    EXPECT_FLOAT_EQ(max.x, 500);
    EXPECT_FLOAT_EQ(min.y, 250 - 112.5f);
    EXPECT_FLOAT_EQ(max.y, 250 + 112.5f);
    Player none;
    ui.frame([&](Rect) { EXPECT_FALSE(native_inline_video_paint({{0, 0}, {10, 10}}, none.state)); });
}

}  // namespace
}  // namespace korvane::ui
