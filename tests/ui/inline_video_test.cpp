#include "ui/video/inline_video.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <signal.h>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/log.h"
#include "core/unicode.h"
#include "ui/headless.h"
#include "ui/toolkit/text.h"
#include "ui/video_fakes.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;
using config::WebEmbedKind;
using testing::eventually;
using testing::FakePrograms;
using testing::make_jpeg;
using testing::ManualVideoClock;
using testing::process_gone;
using testing::read_pids;
using testing::wait_for_file;

const std::string kYtDlpMissing = "yt-dlp not found. Install with: sudo apt-get install -y yt-dlp";

using FakeTextures = testing::RecordingTextures;

struct Player {
    ManualVideoClock clock;
    std::shared_ptr<FakeTextures> textures = std::make_shared<FakeTextures>();
    NativeInlineVideoState state;
    Player() {
        state.textures = textures;
        state.now = clock.now();
    }
    VideoClock::time_point now() const { return clock.now()(); }
    // Pumps until the attempt's worker has ended and its retry is scheduled.
    bool pump_until_ended() {
        return eventually([&] {
            native_inline_video_pump({}, state);
            return !state.frames_rx.has_value();
        });
    }
};

// The panel drawn as the board draws it, once a frame, with the board's end of frame after it.
struct Panel {
    HeadlessContext ui;
    Player p;
    config::ExperimentalConfig e;
    WebEmbedRequest request{
        .title = "LIVE STREAM", .address = "https://a.test/live.m3u8", .autoplay = true, .english = true};
    float scale = 1;
    Rect last_item;  // the last item the panel drew: "Open external" while it shows its buttons

    void draw() {
        ui.frame([&](Rect area) {
            web_embed_panel(area, palette(config::ThemePreset::heritage), scale, p.state, request, e);
            last_item = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        });
        native_inline_video_end_board_frame(p.state);
    }
    // A board frame whose cells no longer include the stream.
    void draw_board_without_panel() {
        ui.frame([](Rect) {});
        native_inline_video_end_board_frame(p.state);
    }
    bool draw_until(const std::function<bool()>& done) {
        return eventually([&] {
            draw();
            return done();
        });
    }
};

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

// A fake decoder: it answers the probe, and a run appends its pid to `pids` and goes on with `body`.
void install_ffmpeg(const FakePrograms& programs, const std::string& body) {
    programs.install("ffmpeg", "[ \"$1\" = -version ] && exit 0\necho $$ >> '" + programs.file("pids").string() +
                                   "'\n" + body + "\n");
}
void install_yt_dlp(const FakePrograms& programs, const std::string& body) {
    programs.install("yt-dlp", "[ \"$1\" = --version ] && exit 0\necho $$ >> '" + programs.file("pids").string() +
                                   "'\n" + body + "\n");
}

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
        p.clock.advance(1s);
        native_inline_video_schedule_retry(p.state, "boom");
        EXPECT_EQ(p.state.status, fmt::format("Inline stream: reconnecting in {}s", d));
        EXPECT_EQ(p.state.last_error, "boom");
        EXPECT_EQ(p.state.retry_at, p.now() + std::chrono::seconds(d));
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
        auto [tx, rx] = bounded_channel<InlineVideoMsg>(8);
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
        EXPECT_EQ(p.state.retry_attempts, 3u);  // pictures alone do not end the back-off
        EXPECT_EQ(p.state.status, "Inline stream: live");
        EXPECT_TRUE(p.state.frames_rx);

        tx.reset();  // the worker ended
        native_inline_video_pump({}, p.state);
        EXPECT_EQ(p.state.last_error, "Inline stream ended");
        EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 80s");
        EXPECT_FALSE(p.state.frames_rx);
        EXPECT_TRUE(p.state.texture);  // the last frame stays
    }
    // A worker error with no frame after it is the retry's error.
    Player p;
    auto [tx, rx] = bounded_channel<InlineVideoMsg>(2);
    p.state.frames_rx = std::move(rx);
    (void)tx.try_send(InlineVideoError{"ffmpeg exited with status exit status: 1"});
    tx.reset();
    native_inline_video_pump({}, p.state);
    EXPECT_EQ(p.state.last_error, "ffmpeg exited with status exit status: 1");
    EXPECT_EQ(p.state.retry_attempts, 1u);
}

TEST(InlineVideoState, OnlyAStreamThatWorkedForAWhileAndThenFailedStartsTheBackOffOver) {
    enum class Ending { reached_end, error, stall };
    struct Case {
        const char* name;
        std::chrono::seconds playing;  // from the first picture to the last
        Ending ending;
        std::uint32_t attempts;  // after the ending, with 3 before the attempt
    };
    const Case cases[] = {
        {"ends after a minute of pictures", 60s, Ending::reached_end, 4},
        {"fails after a minute of pictures", 60s, Ending::error, 1},
        {"fails after less than a minute", 59s, Ending::error, 4},
        {"stalls after a minute of pictures", 60s, Ending::stall, 1},
        {"stalls after less than a minute", 59s, Ending::stall, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player p;
        native_inline_video_reset_if_changed(p.state, "key");
        p.state.retry_attempts = 3;
        auto [tx, rx] = bounded_channel<InlineVideoMsg>(8);
        p.state.frames_rx = std::move(rx);
        p.state.playing = true;
        p.state.picture_due = p.now() + kNoPictureLimit;
        // A picture now and one `playing` later (the second refreshes the no-picture limit first).
        (void)tx.try_send(frame(4, 2));
        native_inline_video_pump({}, p.state);
        p.clock.advance(c.playing);
        (void)tx.try_send(frame(4, 2));
        native_inline_video_pump({}, p.state);
        EXPECT_EQ(p.state.retry_attempts, 3u);
        if (c.ending == Ending::stall) {
            p.clock.advance(kNoPictureLimit);
        } else {
            if (c.ending == Ending::error) (void)tx.try_send(InlineVideoError{"ffmpeg exited with status x"});
            tx.reset();
        }
        native_inline_video_pump({}, p.state);
        EXPECT_FALSE(p.state.playing);
        EXPECT_EQ(p.state.retry_attempts, c.attempts);
    }
}

TEST(InlineVideoState, MissingDecoderSchedulesRetriesThatOnlyAutoplayCarriesOut) {
    FakePrograms no_ffmpeg;
    Player p;
    const std::string missing = "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg";
    const InlineVideoSettings s;
    const std::string address = "https://a.test/x.m3u8";
    native_inline_video_reset_if_changed(p.state, "k");
    // The probe runs on the worker: the start itself succeeds and the failure comes back from it.
    EXPECT_EQ(native_inline_video_start_if_needed(p.state, address, WebEmbedKind::iframe, true, s, false),
              std::nullopt);
    EXPECT_EQ(p.state.status, "Inline stream: resolving\u2026");
    ASSERT_TRUE(p.pump_until_ended());
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_EQ(p.state.last_error, missing);
    EXPECT_TRUE(p.state.started);

    // Not due yet: nothing happens, the error is answered again.
    p.clock.advance(10s - 1ms);
    EXPECT_EQ(native_inline_video_start_if_needed(p.state, address, WebEmbedKind::iframe, true, s, false), missing);
    EXPECT_EQ(p.state.retry_attempts, 1u);
    EXPECT_FALSE(p.state.playing);
    // Due: a new attempt that keeps the count.
    p.clock.advance(1ms);
    EXPECT_EQ(native_inline_video_start_if_needed(p.state, address, WebEmbedKind::iframe, true, s, false),
              std::nullopt);
    ASSERT_TRUE(p.pump_until_ended());
    EXPECT_EQ(p.state.retry_attempts, 2u);
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 20s");
    // Retry inline starts over.
    native_inline_video_start_if_needed(p.state, address, WebEmbedKind::iframe, true, s, true);
    ASSERT_TRUE(p.pump_until_ended());
    EXPECT_EQ(p.state.retry_attempts, 1u);

    // Drawn with autoplay off, a due retry is never carried out by itself.
    Panel idle;
    idle.request.autoplay = false;
    for (int i = 0; i < 3; ++i) idle.draw();
    EXPECT_FALSE(idle.p.state.started);
    EXPECT_EQ(idle.p.state.status, std::nullopt);
    native_inline_video_schedule_retry(idle.p.state, "x");
    idle.p.clock.advance(10s);
    idle.draw();
    EXPECT_EQ(idle.p.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_EQ(idle.p.state.retry_attempts, 1u);
}

TEST(InlineVideoPanel, PlaysFramesAndRestartsWhenASettingChanges) {
    FakePrograms programs;
    programs.write("frame.jpg", make_jpeg(16, 8));
    // Each decoder holds its picture back until the test lets that attempt's one out, so what the
    // panel shows before it does not depend on how quickly the worker gets there.
    install_ffmpeg(programs, "n=$(wc -l < '" + programs.file("pids").string() + "')\nwhile [ ! -e '" +
                                 programs.dir().string() + "/go.'$n ]; do sleep 0.01; done\ncat '" +
                                 programs.file("frame.jpg").string() + "'\nexec sleep 600");
    Panel panel;
    Player& p = panel.p;
    panel.request.address = "https://a.test/live.m3u8 ";
    panel.draw();
    EXPECT_EQ(p.state.status, "Inline stream: resolving\u2026");
    EXPECT_TRUE(p.state.playing);
    EXPECT_EQ(p.state.repaint_after, 33ms);
    // The channel holds as many messages as frames may wait. The decoder has started once its pid
    // is written, so the worker's word that decoding began is waiting: a frame takes it in before
    // the picture is let out, or the picture could find the channel full and be dropped.
    ASSERT_TRUE(eventually([&] { return read_pids(programs, "pids").size() == 1; }));
    panel.draw();
    programs.write("go.1", "");
    ASSERT_TRUE(panel.draw_until([&] { return p.state.texture.has_value(); }));
    EXPECT_EQ(p.state.status, "Inline stream: live");
    EXPECT_EQ(p.state.texture->width, 16u);
    EXPECT_EQ(p.state.texture->height, 8u);
    EXPECT_EQ(p.state.settings_key, "https://a.test/live.m3u8|iframe|muted|fps:12|w:960|q:6|qsz:2|rms:33");

    // A blank address shows its sentence and leaves the stream running.
    panel.request.address = "  ";
    panel.draw();
    EXPECT_TRUE(p.state.playing);
    EXPECT_TRUE(p.state.texture);

    // fps 0 is 1: a new key, so the old worker is stopped and a new one starts in the same frame.
    panel.request.address = "https://a.test/live.m3u8";
    panel.e.native_inline_fps = 0;
    panel.draw();
    EXPECT_EQ(p.textures->freed, 1);
    EXPECT_FALSE(p.state.texture);
    EXPECT_TRUE(p.state.playing);
    EXPECT_EQ(p.state.status, "Inline stream: resolving\u2026");
    EXPECT_NE(p.state.settings_key.find("|fps:1|"), std::string::npos);

    // The first decoder is killed and reaped once stopped; the second one's picture arrives.
    ASSERT_TRUE(eventually([&] { return read_pids(programs, "pids").size() == 2; }));
    const auto pids = read_pids(programs, "pids");
    EXPECT_TRUE(eventually([&] { return process_gone(pids[0]); }));
    panel.draw();
    programs.write("go.2", "");
    ASSERT_TRUE(panel.draw_until([&] { return p.state.texture.has_value(); }));
    // And the second is killed and reaped once the panel stops; nothing outlives the test.
    native_inline_video_stop(p.state);
    EXPECT_TRUE(eventually([&] { return process_gone(pids[1]); }));
}

TEST(InlineVideoPanel, NoPictureFor20SecondsEndsTheAttemptAndRetries) {
    struct Case {
        const char* name;
        std::string address;
        std::string ffmpeg;                     // after the decoder's pid is written
        std::optional<std::string> yt_dlp;      // after the resolver's pid is written
        bool picture_first = false;             // one picture arrives before the stall
        std::chrono::seconds resolving_for{0};  // the resolver answers after this long
    };
    const std::string gate = "while [ ! -e \"$(dirname \"$0\")/resolved\" ]; do sleep 0.01; done\n";
    const Case cases[] = {
        {"silent decoder", "https://a.test/live.m3u8", "exec sleep 600"},
        {"decoder that stalls after a picture", "https://a.test/live.m3u8",
         "while [ ! -e \"$(dirname \"$0\")/go\" ]; do sleep 0.01; done\ncat \"$(dirname \"$0\")/frame.jpg\"\n"
         "exec sleep 600",
         std::nullopt, true},
        {"resolver that never answers", "https://youtu.be/abc", "exec sleep 600", "exec sleep 600"},
        // The decoder's own 20 s begin once resolution is done.
        {"slow resolver, then a silent decoder", "https://youtu.be/abc", "exec sleep 600",
         gate + "echo https://cdn.test/a.m3u8", false, 15s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrograms programs;
        programs.write("frame.jpg", make_jpeg(16, 8));
        install_ffmpeg(programs, c.ffmpeg);
        if (c.yt_dlp) install_yt_dlp(programs, *c.yt_dlp);
        Panel panel;
        Player& p = panel.p;
        panel.request.address = c.address;
        panel.draw();
        ASSERT_TRUE(eventually([&] { return read_pids(programs, "pids").size() == 1; }));
        if (c.resolving_for.count() > 0) {
            p.clock.advance(c.resolving_for);
            panel.draw();
            EXPECT_TRUE(p.state.playing);
            programs.write("resolved", "");
            ASSERT_TRUE(eventually([&] { return read_pids(programs, "pids").size() == 2; }));
        }
        if (c.picture_first) {
            panel.draw();  // as above: the channel has room for the picture before it is let out
            programs.write("go", "");
            ASSERT_TRUE(panel.draw_until([&] { return p.state.texture.has_value(); }));
        }
        panel.draw();  // takes in everything the worker sent before its child started

        p.clock.advance(kNoPictureLimit - 1ms);
        panel.draw();
        EXPECT_TRUE(p.state.playing);
        EXPECT_EQ(p.state.last_error, std::nullopt);
        p.clock.advance(1ms);
        panel.draw();
        EXPECT_FALSE(p.state.playing);
        EXPECT_FALSE(p.state.frames_rx);
        EXPECT_EQ(p.state.last_error, "Inline stream: no picture for 20 s");
        EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
        // The frozen picture gives way to the text and the buttons.
        EXPECT_FALSE(p.state.texture);
        const pid_t stalled = read_pids(programs, "pids").back();
        EXPECT_TRUE(eventually([&] { return process_gone(stalled); }));
        EXPECT_TRUE(eventually([&] { return p.state.children->running() == 0; }));

        // The back-off's retry starts a new attempt, counted as the second.
        const std::size_t runs = read_pids(programs, "pids").size();
        p.clock.advance(10s);
        panel.draw();
        EXPECT_TRUE(p.state.playing);
        EXPECT_EQ(p.state.status, "Inline stream: resolving\u2026");
        EXPECT_EQ(p.state.retry_attempts, 1u);
        EXPECT_TRUE(eventually([&] { return read_pids(programs, "pids").size() > runs; }));
    }
}

TEST(InlineVideoPanel, APanelTheBoardNoLongerDrawsStopsItsDecoderAtOnce) {
    FakePrograms programs;
    install_ffmpeg(programs, "exec sleep 600");
    Panel panel;
    Player& p = panel.p;
    panel.draw();
    ASSERT_TRUE(eventually([&] { return read_pids(programs, "pids").size() == 1; }));
    const std::string key = p.state.settings_key;

    // The embed switched off, or its cell given to another panel: the next board frame has no
    // stream panel, and the decoder is stopped in that frame.
    panel.draw_board_without_panel();
    EXPECT_FALSE(p.state.playing);
    EXPECT_FALSE(p.state.frames_rx);
    EXPECT_FALSE(p.state.stop_tx);
    EXPECT_EQ(p.state.retry_at, std::nullopt);
    EXPECT_TRUE(eventually([&] { return process_gone(read_pids(programs, "pids")[0]); }));

    // Shown again, it starts afresh: no retry to wait for.
    panel.draw();
    EXPECT_TRUE(p.state.playing);
    EXPECT_EQ(p.state.settings_key, key);
    EXPECT_EQ(p.state.retry_attempts, 0u);
    EXPECT_TRUE(eventually([&] { return read_pids(programs, "pids").size() == 2; }));
}

TEST(InlineVideoPanel, ProbesRunOnTheWorkerAndGiveUpAfterTenSeconds) {
    struct Case {
        const char* name;
        std::string address;
        std::string program, argument, error;
    };
    const Case cases[] = {
        {"decoder", "https://a.test/live.m3u8", "ffmpeg", "-version",
         "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg"},
        {"resolver", "https://youtu.be/abc", "yt-dlp", "--version", kYtDlpMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrograms programs;
        install_ffmpeg(programs, "exec sleep 600");
        // The probe under test hangs until a gate that the test never opens; it gives up by itself
        // after half a minute only so that a broken build cannot hang the run.
        programs.install(c.program, "[ \"$1\" = " + c.argument + " ] || exit 1\necho $$ > '" +
                                        programs.file("probe").string() + "'\ni=0\nwhile [ ! -e '" +
                                        programs.file("gate").string() +
                                        "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\ntouch '" +
                                        programs.file("probe-ended").string() + "'\n");
        Player p;
        native_inline_video_reset_if_changed(p.state, "k");
        EXPECT_EQ(native_inline_video_start_if_needed(p.state, c.address, WebEmbedKind::iframe, true, {}, false),
                  std::nullopt);
        EXPECT_EQ(p.state.status, "Inline stream: resolving\u2026");
        // The start has returned while the probe still runs: it did not wait for it.
        ASSERT_TRUE(eventually([&] { return read_pids(programs, "probe").size() == 1; }));
        EXPECT_FALSE(std::filesystem::exists(programs.file("probe-ended")));
        const pid_t probe = read_pids(programs, "probe")[0];

        p.clock.advance(kProbeLimit);
        ASSERT_TRUE(p.pump_until_ended());
        EXPECT_EQ(p.state.last_error, c.error);
        EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
        EXPECT_TRUE(process_gone(probe));  // reaped before the worker ended
        EXPECT_FALSE(std::filesystem::exists(programs.file("probe-ended")));
    }
}

// The WARN lines of korvane::ui while alive.
class UiWarnings {
public:
    UiWarnings() { log::attach("korvane::ui", sink_); }
    ~UiWarnings() { log::detach(sink_); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& m : sink_->last_raw())
            if (m.level == spdlog::level::warn) out.emplace_back(m.payload.data(), m.payload.size());
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
};

TEST(InlineVideoPanel, AResolverThatWritesMegabytesIsShownAndLoggedByItsTail) {
    FakePrograms programs;
    install_ffmpeg(programs, "exec sleep 600");
    install_yt_dlp(programs, "head -c 10000000 /dev/zero | tr '\\0' x >&2\necho 'ERROR: gone' >&2\nexit 1");
    UiWarnings warnings;
    Panel panel;
    panel.request.address = "https://youtu.be/abc";
    ASSERT_TRUE(panel.draw_until([&] { return panel.p.state.retry_at.has_value(); }));
    panel.draw();  // the error line is drawn
    const std::string& error = panel.p.state.last_error.value();
    EXPECT_TRUE(error.starts_with("yt-dlp error: \u2026xxx")) << error.substr(0, 40);
    EXPECT_TRUE(error.ends_with("xxERROR: gone"));
    EXPECT_LE(error.size(), kResolverErrorTail + 20);
    const auto lines = warnings.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("inline video unavailable; retry scheduled retry_seconds=10 error=yt-dlp error: "));
    EXPECT_LE(lines[0].size(), kResolverErrorTail + 100);
}

TEST(InlineVideoPanel, AResolversErrorOfManyLinesIsLoggedOnOneLine) {
    FakePrograms programs;
    install_ffmpeg(programs, "exec sleep 600");
    install_yt_dlp(programs, "printf 'WARNING: slow\\nERROR: gone\\n' >&2\nexit 1");
    UiWarnings warnings;
    Panel panel;
    panel.request.address = "https://youtu.be/abc";
    ASSERT_TRUE(panel.draw_until([&] { return panel.p.state.retry_at.has_value(); }));
    EXPECT_EQ(panel.p.state.last_error, "yt-dlp error: WARNING: slow ERROR: gone");
    const auto lines = warnings.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "inline video unavailable; retry scheduled retry_seconds=10 error=yt-dlp error: WARNING: slow "
              "ERROR: gone");
}

std::string repeated_text(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(InlineVideoPanel, AnErrorLineTooLongForThePanelShowsItsEnd) {
    HeadlessContext ui;
    const FontRef font{FontFamily::proportional, 14};
    const std::string error = "yt-dlp error: " + std::string(3000, 'x') + " ERROR: the reason";
    ui.frame([&](Rect) {
        const float width = 400, row = layout_text("x", font)->line_height;
        struct Case {
            const char* name;
            std::string error;
            float height;
            std::string expected_start;
        };
        const Case cases[] = {
            {"fits", "ffmpeg exited with status exit status: 1", 3 * row,
             "Open failed: ffmpeg exited with status exit status: 1"},
            {"three rows", error, 3 * row, "Open failed: \u2026x"},
            {"less than a row", error, row / 2, "Open failed: \u2026x"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string shown = error_line_that_fits("Open failed: ", c.error, font, width, c.height);
            EXPECT_TRUE(shown.starts_with(c.expected_start)) << shown.substr(0, 40);
            EXPECT_TRUE(shown.ends_with(c.error.substr(c.error.size() - 20)));
            const float rows = std::max(1.0f, std::floor(c.height / row));
            EXPECT_LE(layout_text(shown, font, TextOrder::logical, width)->rows.size(), rows);
        }
        // A cut never splits a character.
        const std::string hebrew = "yt-dlp error: " + repeated_text("\u05d0", 2000);
        const std::string shown = error_line_that_fits("Open failed: ", hebrew, font, width, 2 * row);
        EXPECT_EQ(valid_utf8(shown), shown);
    });
}

TEST(InlineVideoPanel, AnExceptionInAWorkerEndsOnlyItsAttempt) {
    FakePrograms programs;
    install_ffmpeg(programs, "exec sleep 600");
    install_yt_dlp(programs, "exec sleep 600");
    Player p;
    native_inline_video_reset_if_changed(p.state, "k");
    native_inline_video_start_if_needed(p.state, "https://youtu.be/abc", WebEmbedKind::iframe, true, {}, false);
    ASSERT_TRUE(eventually([&] { return read_pids(programs, "pids").size() == 1; }));
    // The worker waiting for the resolver reads the clock, which now throws there.
    p.clock.throw_off_thread();
    ASSERT_TRUE(p.pump_until_ended());
    EXPECT_EQ(p.state.last_error, "Inline stream failed: clock stopped");
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_TRUE(process_gone(read_pids(programs, "pids")[0]));
}

TEST(InlineVideoPanel, DroppingThePlayerKillsAndReapsEveryChildFirst) {
    FakePrograms programs;
    programs.install("ffmpeg", "[ \"$1\" = -version ] && exit 0\necho $$ >> '" + programs.file("ffmpeg-pids").string() +
                                   "'\nexec sleep 600\n");
    programs.install("yt-dlp", "[ \"$1\" = --version ] && exit 0\necho $$ >> '" +
                                   programs.file("yt-dlp-pids").string() + "'\nexec sleep 600\n");
    programs.install_recorder("xdg-open");
    HeadlessContext ui;
    config::ExperimentalConfig e;
    // One board decoding a playlist, another resolving a video-site address inline and for
    // "Open external" at the same time.
    auto decoding = std::make_unique<Player>(), resolving = std::make_unique<Player>();
    const WebEmbedRequest playlist{.address = "https://a.test/live.m3u8", .autoplay = true, .english = true};
    const WebEmbedRequest site{.address = "https://youtu.be/abc", .autoplay = true, .english = true};
    Rect open_button;
    auto draw = [&](Rect area) {
        const float half = area.width() / 2;
        ImGui::PushID("decoding");
        web_embed_panel({area.min, {area.min.x + half, area.max.y}}, palette(config::ThemePreset::heritage), 1,
                        decoding->state, playlist, e);
        ImGui::PopID();
        ImGui::PushID("resolving");
        web_embed_panel({{area.min.x + half, area.min.y}, area.max}, palette(config::ThemePreset::heritage), 1,
                        resolving->state, site, e);
        ImGui::PopID();
        open_button = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    };
    ui.frame(draw);
    ASSERT_TRUE(eventually([&] { return read_pids(programs, "ffmpeg-pids").size() == 1; }));
    ASSERT_TRUE(eventually([&] { return read_pids(programs, "yt-dlp-pids").size() == 1; }));
    click(ui, {(open_button.min.x + open_button.max.x) / 2, (open_button.min.y + open_button.max.y) / 2}, draw);
    ASSERT_TRUE(eventually([&] { return read_pids(programs, "yt-dlp-pids").size() == 2; }));

    // What the board's exit does: its state goes, and with it every child, before this returns.
    decoding.reset();
    resolving.reset();
    for (const char* name : {"ffmpeg-pids", "yt-dlp-pids"})
        for (pid_t pid : read_pids(programs, name)) EXPECT_TRUE(process_gone(pid)) << name << " " << pid;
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

    // Retry inline sits left of Open external on the same row; its attempt fails on the worker.
    click(ui, {open_button.min.x - 12, (open_button.min.y + open_button.max.y) / 2}, draw);
    EXPECT_TRUE(eventually([&] {
        ui.frame(draw);
        return !p.state.frames_rx.has_value();
    }));
    EXPECT_EQ(p.state.retry_attempts, 1u);  // reset, then this failure
    EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
    EXPECT_EQ(p.state.last_error, "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg");

    click(ui, {(open_button.min.x + open_button.max.x) / 2, (open_button.min.y + open_button.max.y) / 2}, draw);
    // The opener runs on a worker; its outcome shows in a frame after it answered.
    EXPECT_TRUE(eventually([&] {
        ui.frame(draw);
        return p.state.status == "Opened in system browser";
    }));
    EXPECT_EQ(p.state.last_error, std::nullopt);
    EXPECT_EQ(programs.recorded_args("xdg-open"), std::vector<std::string>{"https://example.test/page"});
}

TEST(InlineVideoPanel, OnAHebrewBoardTheButtonsStandAtTheRightFromRightToLeft) {
    FakePrograms programs;  // no ffmpeg: a pressed Retry fails on its worker
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "Hebrew");
        Panel panel;
        panel.request.english = english;
        panel.request.autoplay = false;
        panel.draw();
        const Rect open = panel.last_item;  // "Open external" / "פתח חיצוני"
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        // Retry inline comes first in reading order: left of Open external in English, right of it
        // in Hebrew, with the pair at the body's reading start.
        if (english)
            EXPECT_LT(open.max.x, size.x / 2);
        else
            EXPECT_GT(open.min.x, size.x / 2);
        const float retry_x = english ? open.min.x - 12 : open.max.x + 12;
        click(panel.ui, {retry_x, (open.min.y + open.max.y) / 2}, [&](Rect area) {
            web_embed_panel(area, palette(config::ThemePreset::heritage), panel.scale, panel.p.state, panel.request,
                            panel.e);
        });
        EXPECT_TRUE(panel.p.state.started);
        EXPECT_EQ(panel.p.state.status, "Inline stream: resolving\u2026");
    }
}

TEST(InlineVideoPanel, ButtonsUseThePanelsFontAtTheBoardScale) {
    FakePrograms programs;
    for (const bool english : {true, false}) {
        Panel panel;
        panel.scale = 1.45f;
        panel.request.english = english;
        panel.request.autoplay = false;
        panel.draw();
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImVec2 text = measure_text(english ? "Open external" : "פתח חיצוני",
                                         {FontFamily::proportional, 14 * 1.45f}, TextOrder::logical);
        EXPECT_FLOAT_EQ(panel.last_item.height(), text.y + 2 * padding.y) << english;
        EXPECT_FLOAT_EQ(panel.last_item.width(), text.x + 2 * padding.x) << english;
    }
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

TEST(InlineVideoPanel, AnExternalOpensOutcomeStaysShownForTwoSeconds) {
    struct Case {
        const char* name;
        Result<std::string> outcome;
        InlineVideoLines held;
    };
    const Case cases[] = {
        {"success", std::string("Opened in system browser"), {"Opened in system browser", std::nullopt}},
        {"failure", fail("open failed: gone"), {"Inline stream: reconnecting in 10s", "open failed: gone"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player p;
        native_inline_video_reset_if_changed(p.state, "k");
        native_inline_video_schedule_retry(p.state, "boom");
        apply_external_open(p.state, c.outcome);
        // The player goes on meanwhile: its retry comes due and says so.
        p.clock.advance(1999ms);
        native_inline_video_schedule_retry(p.state, "bang");
        EXPECT_EQ(inline_video_lines(p.state), c.held);
        p.clock.advance(1ms);
        EXPECT_EQ(inline_video_lines(p.state), (InlineVideoLines{"Inline stream: reconnecting in 20s", "bang"}));
    }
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
