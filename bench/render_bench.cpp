#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <utility>

#include "app/korvane_app.h"
#include "app/window.h"
#include "data/sample_provider.h"
#include "ui/board.h"
#include "ui/fonts.h"
#include "ui/headless.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/toolkit.h"

namespace {

using namespace korvane;

// One frame of the sample board at 1920 x 1080 in a context without a window: layout and draw
// lists, no GPU. The data stays the same, as within one displayed second.
void BM_RenderSampleBoard(benchmark::State& state) {
    ui::HeadlessContext headless({1920, 1080});
    ImGuiContext* context = headless.context();
    const auto theme = static_cast<config::ThemePreset>(state.range(0));
    ui::install_style(context, theme);

    data::SampleProvider provider;
    const data::DisplayData data =
        provider.get(data::Moment{std::chrono::seconds(1'770'000'000)}, "הודעה: שיעור מיוחד הערב • Weather 5°");
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    const ui::BoardInputs inputs{
        .branding = branding, .payments = payments, .alerts = alerts, .experimental = experimental, .theme = theme};
    ui::UiState ui_state;
    const ui::BoardTextures textures;
    auto one_frame = [&] {
        headless.bare_frame([&] { ui::render(context, data, ui_state, textures, inputs, 1.0f / 60.0f); });
    };
    one_frame();
    one_frame();
    const auto misses = ui::layout_stats().misses;
    for (auto _ : state) one_frame();
    // A steady frame lays out no text again.
    state.counters["layout_misses_per_frame"] = benchmark::Counter(
        static_cast<double>(ui::layout_stats().misses - misses) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RenderSampleBoard)
    ->Arg(static_cast<int>(config::ThemePreset::heritage))
    ->Arg(static_cast<int>(config::ThemePreset::paper_light))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

namespace {

using namespace korvane;

// The sample board in a real window on the renderer the machine has (run under an X server of
// the size: xvfb-run -s "-screen 0 3840x2160x24" for 4K): the time of drawing a whole frame,
// read back, and of the read-back alone, so that a full redraw's time is their difference. A
// software renderer's threads come from LP_NUM_THREADS, or the board's own choice.
void BM_FullRedrawInWindow(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    static std::map<std::pair<int, int>, app::Window*> windows;  // never closed: Mesa stays loaded
    app::Window*& window = windows[{width, height}];
    if (window == nullptr) {
        auto opened = app::Window::open(
            {.title = "korvane bench", .fullscreen = false, .hidden = true, .width = width, .height = height});
        if (!opened) {
            state.SkipWithError(("no window: " + opened.error()).c_str());
            return;
        }
        window = opened->release();
    }
    config::AppConfig config;
    config.onboarding_completed = true;
    config.sample_mode = true;
    app::KorvaneApp board(window->context(), config, "/nonexistent/config.toml");
    for (int i = 0; i < 40; ++i) window->frame(board);  // fonts baked, pictures in
    double whole_ms = 0, readback_ms = 0;
    for (auto _ : state) {
        window->frame(board);
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(window->full_redraw_picture());
        whole_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        window->request_capture();
        window->frame(board);
        readback_ms += window->last_frame_times().capture;
        // The frame only reads; the picture is put upright when first asked for.
        const auto read = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(window->last_capture());
        readback_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - read).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["whole_and_readback_ms"] = whole_ms / n;
    state.counters["readback_ms"] = readback_ms / n;
    state.counters["full_redraw_ms"] = (whole_ms - readback_ms) / n;
}
BENCHMARK(BM_FullRedrawInWindow)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a screenshot costs the frames: the read of the window, which the frame that asks for it
// starts and a later one takes once the GPU has done it (the sum of both), and the row flip and
// alpha fill that make the read a picture, which the encoding worker does. The frames come at the
// board's pace while anything moves. The third argument 1 reads through a pixel-pack buffer also
// on a software renderer, which picks memory (0: as the context reads).
void BM_ScreenshotInFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto opened = app::Window::open({.title = "korvane bench",
                                     .fullscreen = false,
                                     .hidden = true,
                                     .width = width,
                                     .height = height,
                                     .reads_through_buffer = state.range(2) != 0});
    if (!opened) {
        state.SkipWithError(("no window: " + opened.error()).c_str());
        return;
    }
    app::Window* window = opened->release();  // never closed: Mesa stays loaded
    config::AppConfig config;
    config.onboarding_completed = true;
    config.sample_mode = true;
    app::KorvaneApp board(window->context(), config, "/nonexistent/config.toml");
    for (int i = 0; i < 40; ++i) window->frame(board);
    bool handed = false;
    const auto update = [&](ImGuiContext* context, const app::FrameInput& input) {
        board.update(context, input);
        if (!input.screenshots.empty()) handed = true;
    };
    double start_ms = 0, take_ms = 0, most_ms = 0, upright_ms = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        window->request_capture("shot");
        handed = false;
        for (int i = 0; i < 1000 && !handed; ++i) {
            const auto started = std::chrono::steady_clock::now();
            window->frame(update);
            const double ms = window->last_frame_times().capture;
            (i == 0 ? start_ms : take_ms) += ms;
            most_ms = std::max(most_ms, ms);
            ++frames;
            std::this_thread::sleep_until(started + app::kFramePeriod);
        }
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(window->last_capture());
        upright_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["in_frame_read_ms"] = (start_ms + take_ms) / n;
    state.counters["read_start_ms"] = start_ms / n;
    state.counters["read_take_ms"] = take_ms / n;
    state.counters["most_in_one_frame_ms"] = most_ms;
    state.counters["frames_to_hand_on"] = static_cast<double>(frames) / n;
    state.counters["flip_and_alpha_ms"] = upright_ms / n;
    state.counters["read_flip_and_alpha_ms"] = (start_ms + take_ms + upright_ms) / n;
}
BENCHMARK(BM_ScreenshotInFrame)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
