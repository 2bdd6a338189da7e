/*
 * Measures text::visual on single lines and the drawing of fifty labels in a headless frame. The
 * line benchmarks call it on a constant string, while the label benchmark draws once untimed to
 * fill the layout cache and then reports cache misses and hits as differences over the timed
 * frames.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "text/visual.h"
#include "ui/headless.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"

namespace {

using namespace korvane;

void BM_VisualMixedLine(benchmark::State& state) {
    const std::string line = "מנחה גדולה (קיץ) 13:45 - Mincha Gedolah, ראה הערה [2]";
    for (auto _ : state) benchmark::DoNotOptimize(text::visual(line));
    // The size is in UTF-8 bytes, so a Hebrew letter counts as two.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_VisualMixedLine);

// The line has no right-to-left letter, though its degree sign keeps it from being pure ASCII.
void BM_VisualEnglishFastPath(benchmark::State& state) {
    const std::string line = "Sof Zman Krias Shema 9:41 am | Sunset 4:32 pm | 43°F Partly cloudy";
    for (auto _ : state) benchmark::DoNotOptimize(text::visual(line));
}
BENCHMARK(BM_VisualEnglishFastPath);

// A board-like frame of 50 labels, half Hebrew, every fifth in a narrow cell: after the first frame every
// layout (the cut ones too) is a cache hit, which the counters show (misses per frame 0).
void BM_HeadlessFrameFiftyLabels(benchmark::State& state) {
    ui::HeadlessContext headless;
    const ui::ThemePalette p = ui::palette(config::ThemePreset::heritage);
    std::vector<std::string> texts;
    texts.reserve(50);
    // The index in each text makes all fifty different, so no label can hit the cache through
    // another's text.
    for (int i = 0; i < 50; ++i)
        texts.push_back(i % 2 ? fmt::format("שחרית מניין {} בשעה 7:{:02}", i, i)
                              : fmt::format("Class {} at 8:{:02} pm", i, i));
    auto draw = [&](ui::Rect screen) {
        for (int i = 0; i < 50; ++i) {
            const float y = screen.min.y + 14.0f * static_cast<float>(i);
            // Labels 0, 5, 10 and so on to 45 get a cell 90 wide. Both odd and even indexes are
            // among them, so Hebrew and English are both laid out narrow.
            const float right = i % 5 == 0 ? screen.min.x + 90 : screen.max.x;  // may be cut with "…"
            ui::label({{screen.min.x, y}, {right, y + 14}}, texts[i],
                      {.font = {ui::FontFamily::proportional, 13},
                       .colour = p[7],
                       .align = i % 2 ? ui::HAlign::right : ui::HAlign::left,
                       .overflow = ui::Overflow::elide});
        }
    };
    headless.frame(draw);  // lays everything out once
    const ui::LayoutStats before = ui::layout_stats();
    for (auto _ : state) headless.frame(draw);
    const ui::LayoutStats after = ui::layout_stats();
    const double frames = static_cast<double>(state.iterations());
    state.counters["misses_per_frame"] = static_cast<double>(after.misses - before.misses) / frames;
    state.counters["hits_per_frame"] = static_cast<double>(after.hits - before.hits) / frames;
    // The number of entries at the end, not a difference like the two counters above.
    state.counters["cached_layouts"] = static_cast<double>(after.entries);
}
BENCHMARK(BM_HeadlessFrameFiftyLabels)->Unit(benchmark::kMicrosecond);

}  // namespace
