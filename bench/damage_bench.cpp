#include <benchmark/benchmark.h>

#include <chrono>

#include "data/sample_provider.h"
#include "ui/board.h"
#include "ui/gl/frame_damage.h"
#include "ui/headless.h"
#include "ui/theme.h"
#include "ui/toolkit/toolkit.h"

namespace {

using namespace korvane;

// What finding a frame's changes costs on top of building it: the sample board at 1920 x 1080,
// its ticker moving, compared with the frame before. The counters give the share of the frame
// drawn again and the font atlas that the fonts baked at the drawn sizes need.
void BM_FrameDamageOfTheSampleBoard(benchmark::State& state) {
    ui::HeadlessContext headless({1920, 1080});
    ImGuiContext* context = headless.context();
    ui::install_style(context, config::ThemePreset::heritage);
    data::SampleProvider provider;
    const data::DisplayData data =
        provider.get(data::Moment{std::chrono::seconds(1'770'000'000)}, "הודעה: שיעור מיוחד הערב • Weather 5°");
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    const ui::BoardInputs inputs{
        .branding = branding, .payments = payments, .alerts = alerts, .experimental = experimental};
    ui::UiState ui_state;
    const ui::BoardTextures textures;
    auto one_frame = [&] {
        headless.bare_frame([&] { ui::render(context, data, ui_state, textures, inputs, 1.0f / 60.0f); });
    };
    for (int i = 0; i < 5; ++i) one_frame();

    ui::FrameDamage damage;
    const std::vector<ImVec4> colours(ImGui::GetStyle().Colors, ImGui::GetStyle().Colors + ImGuiCol_COUNT);
    const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    ui::FrameFacts facts{.style_colours = colours, .now = now};
    damage.compare(*headless.draw_data(), facts);
    double redrawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        one_frame();
        state.ResumeTiming();
        const auto& regions = damage.compare(*headless.draw_data(), facts);
        for (const auto& r : regions) redrawn += static_cast<double>(r.area());
    }
    state.counters["redrawn_share"] =
        benchmark::Counter(redrawn / (1920.0 * 1080.0) / static_cast<double>(state.iterations()));
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    state.counters["atlas_kpixels"] = benchmark::Counter(atlas.TexWidth * atlas.TexHeight / 1000.0);
    state.counters["draw_vertices"] = benchmark::Counter(headless.draw_data()->TotalVtxCount);
}
BENCHMARK(BM_FrameDamageOfTheSampleBoard)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
