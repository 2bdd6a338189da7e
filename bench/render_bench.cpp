#include <benchmark/benchmark.h>

#include <chrono>

#include "data/sample_provider.h"
#include "ui/board.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/toolkit/headless.h"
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
