#include <benchmark/benchmark.h>

#include <string>

#include "ui/headless.h"
#include "ui/theme.h"
#include "ui/video/inline_video.h"
#include "ui/video/resolve.h"
#include "ui/video/worker.h"

namespace {

using namespace korvane;
using namespace korvane::ui;

// The reader's cutting of decoder output, 16 KiB reads of 40 KB images: bytes a second.
void BM_MjpegCutting(benchmark::State& state) {
    const std::string image = "\xFF\xD8" + std::string(40000, '\x11') + "\xFF\xD9";
    std::string stream;
    for (int i = 0; i < 24; ++i) stream += image;
    std::size_t images = 0;
    for (auto _ : state) {
        MjpegCutter cutter;
        for (std::size_t at = 0; at < stream.size(); at += kMjpegReadBlock)
            cutter.feed(std::string_view(stream).substr(at, kMjpegReadBlock), [&](std::string cut) {
                benchmark::DoNotOptimize(cut.data());
                ++images;
                return true;
            });
    }
    benchmark::DoNotOptimize(images);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_MjpegCutting);

struct NoTextures : VideoTextureStore {
    std::optional<VideoTexture> create(std::string_view, const InlineVideoFrame& f) override {
        return VideoTexture{nullptr, f.width, f.height};
    }
    void update(VideoTexture&, const InlineVideoFrame& f) override { benchmark::DoNotOptimize(f.rgba.data()); }
    void free(const VideoTexture&) override {}
};

// One panel frame draining a full queue of eight 960 × 540 frames: one upload, the rest dropped.
void BM_PumpFullQueue(benchmark::State& state) {
    NativeInlineVideoState player;
    player.textures = std::make_shared<NoTextures>();
    const InlineVideoFrame frame{std::vector<std::uint8_t>(960 * 540 * 4, 200), 960, 540};
    auto [tx, rx] = bounded_channel<InlineVideoMsg>(8);
    player.frames_rx = std::move(rx);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 8; ++i) (void)tx.try_send(frame);
        state.ResumeTiming();
        native_inline_video_pump({}, player);
    }
}
BENCHMARK(BM_PumpFullQueue);

// One frame of the panel without a picture, its red line holding an error of the given size: the
// kept tail of a resolver's error output, and for comparison 64 KiB of it.
void BM_PanelWithAResolverError(benchmark::State& state) {
    HeadlessContext ui;
    NativeInlineVideoState player;
    player.textures = std::make_shared<NoTextures>();
    config::ExperimentalConfig e;
    const WebEmbedRequest request{.address = "https://youtu.be/abc", .english = true};
    ui.frame([&](Rect area) { web_embed_panel(area, palette(config::ThemePreset::heritage), 1, player, request, e); });
    std::string error = "yt-dlp error: \u2026";
    while (error.size() < static_cast<std::size_t>(state.range(0))) error += 'x';
    player.last_error = error;
    for (auto _ : state)
        ui.frame(
            [&](Rect area) { web_embed_panel(area, palette(config::ThemePreset::heritage), 1, player, request, e); });
}
BENCHMARK(BM_PanelWithAResolverError)->Arg(kResolverErrorTail + 20)->Arg(1 << 16)->Unit(benchmark::kMicrosecond);

}  // namespace
