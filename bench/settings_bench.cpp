#include <benchmark/benchmark.h>

#include "app/settings/config_ui.h"
#include "app/settings/owner_actions.h"

namespace {

using namespace korvane;

// What an open settings window recomputes every frame from its state alone: the effective
// configuration, its issues and the dirty test against the baseline. It must stay well inside a
// frame of the board (16 ms).
void BM_SettingsWindowPerFrameState(benchmark::State& state) {
    config::AppConfig running;
    running.onboarding_completed = true;
    running.timezone = "America/New_York";
    for (int i = 0; i < 20; ++i) running.classes.items.push_back({"20:00", "שיעור בתניא"});
    app::ConfigUi ui = app::ConfigUi::create(running, "/nonexistent/config.toml");
    ui.toggle(running);
    ui.working_config.ticker_text = "An edit";
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::save_state(ui.issues().size(), ui.dirty()));
    }
}
BENCHMARK(BM_SettingsWindowPerFrameState)->Unit(benchmark::kMicrosecond);

}  // namespace
