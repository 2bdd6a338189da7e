/*
 * Times the processor's work of building Dear ImGui frames, with no renderer behind them. Each
 * benchmark sets up a Context for its theme, then gets the display data once for a fixed moment,
 * so neither is part of the timing. A lambda builds one frame from NewFrame to Render; it runs
 * twice untimed and then once per iteration. One benchmark renders the whole board and the other
 * calls the date, clock and list panels directly.
 */
#include <benchmark/benchmark.h>

#include <chrono>

#include "data/config_provider.h"
#include "data/sample_provider.h"
#include "ui/board.h"
#include "ui/fonts.h"
#include "ui/panels/clock_date.h"
#include "ui/panels/time_lists.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/toolkit.h"

namespace {

using namespace korvane;

// 2026-12-16 09:30 in New York: every list of the configured board has a next row.
constexpr data::Moment kMorning{std::chrono::seconds(1'797'431'400)};

// Owns the ImGui context for one benchmark run. The member's initialiser runs before the
// constructor's body, so GetIO there already has a context to work on.
struct Context {
    ImGuiContext* context = ImGui::CreateContext();
    explicit Context(config::ThemePreset theme) {
        ImGuiIO& io = ImGui::GetIO();
        // With no ini file ImGui neither reads nor saves window settings, so one run cannot affect
        // the next.
        io.IniFilename = nullptr;
        io.DisplaySize = {1920, 1080};
        io.DeltaTime = 1.0f / 60.0f;
        ui::install_fonts(context, {});
        ui::install_style(context, theme);
        ui::prepare_frame();
        // Nothing is uploaded here: the id is just a non-null value for the draw commands to
        // carry.
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    }
    // The toolkit is told while the context still exists, so this order matters.
    ~Context() {
        ui::forget_toolkit(context);
        ImGui::DestroyContext(context);
    }
};

data::DisplayData configured_data(config::DisplayLanguage language) {
    config::AppConfig cfg;
    cfg.timezone = "America/New_York";
    cfg.location.name = "New York, NY";
    cfg.location.latitude = 40.75;
    cfg.location.longitude = -74.0;
    cfg.ui.language = language;
    data::ConfigProvider provider(cfg);
    return provider.get(kMorning, "Welcome");
}

// One whole frame of the configured board, these panels included, at 1920 x 1080 without a GPU.
void BM_BoardWithPanels(benchmark::State& state) {
    // Benchmark arguments are integers, so the theme travels as its enum value and is cast back
    // here.
    const auto theme = static_cast<config::ThemePreset>(state.range(0));
    Context ctx(theme);
    const data::DisplayData data = configured_data(config::DisplayLanguage::hebrew);
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    const ui::BoardInputs inputs{
        .branding = branding, .payments = payments, .alerts = alerts, .experimental = experimental, .theme = theme};
    ui::UiState ui_state;
    const ui::BoardTextures textures;
    auto one_frame = [&] {
        ImGui::NewFrame();
        ui::render(ctx.context, data, ui_state, textures, inputs, 1.0f / 60.0f);
        ImGui::Render();
    };
    // These frames keep the work of first use, such as ImGui creating its windows, out of the
    // timing.
    one_frame();
    one_frame();
    for (auto _ : state) one_frame();
}
BENCHMARK(BM_BoardWithPanels)
    ->Arg(static_cast<int>(config::ThemePreset::heritage))
    ->Arg(static_cast<int>(config::ThemePreset::classic_dark))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The clock, date and list panels alone, with the list fitting's measurements every frame.
void BM_ClockDateAndLists(benchmark::State& state) {
    const auto theme = static_cast<config::ThemePreset>(state.range(0));
    Context ctx(theme);
    const data::DisplayData data = configured_data(config::DisplayLanguage::english);
    const ui::ThemePalette p = ui::palette(theme);
    // Both scroll states live outside the lambda, so they carry over from frame to frame.
    ui::AutoScrollState details;
    ui::ListScrolls lists;
    auto one_frame = [&] {
        ImGui::NewFrame();
        // Position and size apply to the next Begin, so they are set before it.
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1920, 1080});
        ImGui::Begin("panels", nullptr, ImGuiWindowFlags_NoDecoration);
        // The first three panels share a row 260 high, from x = 0 to 1600; the lists start below
        // it at y = 270.
        ui::heritage_date_panel({{0, 0}, {600, 260}}, p, data, 1.45f);
        ui::heritage_clock_panel({{600, 0}, {1100, 260}}, p, data, 1.45f, details, {1.0f / 60, 1});
        ui::masthead_date_body({{1100, 0}, {1600, 260}}, p, data, 1.45f);
        ui::center_lists_panel({{600, 270}, {1400, 800}}, p, data, config::DisplayLanguage::english, 1.45f, lists,
                               {1.0f / 60, 1});
        ImGui::End();
        ImGui::Render();
    };
    one_frame();
    one_frame();
    for (auto _ : state) one_frame();
}
BENCHMARK(BM_ClockDateAndLists)
    ->Arg(static_cast<int>(config::ThemePreset::heritage))
    ->Arg(static_cast<int>(config::ThemePreset::paper_light))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
